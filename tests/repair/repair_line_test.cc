#include "repair/repair_line.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(MatchTagAt, ComparesFoldedLettersAndAdvancesOnlyOnAMatch) {
  struct Case {
    const char* line;
    const char* tag;
    std::size_t pos;
    bool matches;
    std::size_t after;
  };
  const Case cases[] = {
      {"1 NAME x", "NAME", 2, true, 6},
      {"1 name x", "NAME", 2, true, 6},
      {"1 NAMR x", "NAME", 2, false, 2},
      {"1 NAMEX", "NAME", 2, true, 6},  // nothing is required behind the tag
      {"1 NAM", "NAME", 2, false, 2},
      {"1 CHAR UTF-8", "1 CHAR", 0, true, 6},
      {"1  CHAR", "1 CHAR", 0, false, 0},
      {"1 fAmC F1", "FAMC", 2, true, 6},
      {"1 NAME", "NAME", 7, false, 7},  // a position beyond the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.tag);
    std::size_t pos = c.pos;
    EXPECT_EQ(MatchTagAt(c.line, c.tag, &pos), c.matches);
    EXPECT_EQ(pos, c.after);
  }
}

TEST(RepairLine, RepairsNamesAndLinks) {
  struct Case {
    const char* line;
    const char* repaired;
  };
  const Case cases[] = {
      {"1 FAMC F12", "1 FAMC @F12@"},
      {"1 CHIL @I7@", "1 CHIL @I7@"},
      {"1 NAME John / Smith/", "1 NAME John /Smith/"},
      {"1 NAME John /Smith/ Jr", "1 NAME John /Smith/Jr"},
      {"1 NAME John /Smith/", "1 NAME John /Smith/"},
      {"2 NAME x / y/", "2 NAME x /y/"},
      {"2 name x / y/", "2 name x /y/"},
      {"1 NAME /  x/", "1 NAME / x/"},  // only the first blank goes
      {"1 FAMS   F3", "1 FAMS   @F3@"},
      {"1 HUSB", "1 HUSB@@"},
      {"1 WIFE I2 ", "1 WIFE @I2 @"},
      {"1 HUSB   @I1@", "1 HUSB   @I1@"},
      {"10 CHIL I3", "10 CHIL @I3@"},
      {"1 CHILD x", "1 CHIL@D x@"},  // tags match as prefixes
      {"1 NOTE / x FAMC y", "1 NOTE / x FAMC y"},
      {"0 @I1@ INDI", "0 @I1@ INDI"},
      {"", ""},
      {" 12 ", " 12 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    RepairLine(line, FindTagPosition(line));
    EXPECT_EQ(line, c.repaired);
  }
}

TEST(FindTagPosition, SkipsBlanksAndDigits) {
  EXPECT_EQ(FindTagPosition("1 NAME"), 2u);
  EXPECT_EQ(FindTagPosition("  12   FAMC"), 7u);
  EXPECT_EQ(FindTagPosition("0 @I1@ INDI"), 2u);
  EXPECT_EQ(FindTagPosition(" 1 2 "), 5u);
  EXPECT_EQ(FindTagPosition(""), 0u);
}

TEST(ReplaceCharset, ReplacesEverythingBehindTheTag) {
  struct Case {
    const char* line;
    const char* repaired;
  };
  const Case cases[] = {
      {"1 CHAR UTF-8", "1 CHAR ANSEL"},
      {"1 CHAR  UTF-8", "1 CHAR ANSEL"},
      {"1 CHAR", "1 CHAR ANSEL"},  // a bare tag keeps a blank before the new value
      {"1 CHARX", "1 CHARXANSEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    ReplaceCharset(line, "ANSEL");
    EXPECT_EQ(line, c.repaired);
  }
}

}  // namespace
