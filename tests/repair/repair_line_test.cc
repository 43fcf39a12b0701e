/*
 * Checks the repair of single GEDCOM lines with tables of a line and its expected result.
 * FindTagPosition supplies the offset at which RepairLine looks for the tag, and both RepairLine
 * and ReplaceCharset change the string in place. Many rows expect no change, since a line that is
 * already right or has another tag must stay as it is.
 */
#include "repair/repair_line.h"

#include <string>

#include <gtest/gtest.h>

namespace {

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
      {"1 fAmC F1", "1 fAmC @F1@"},  // tags match with letters folded
      {"1 NAM x / y", "1 NAM x / y"},
      {"1 NOTE / x FAMC y", "1 NOTE / x FAMC y"},
      {"0 @I1@ INDI", "0 @I1@ INDI"},
      {"", ""},
      {" 12 ", " 12 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    // RepairLine depends on the offset of the tag, 2 for "1 FAMC F12", so it is computed from the
    // same, still unchanged line.
    RepairLine(line, FindTagPosition(line));
    EXPECT_EQ(line, c.repaired);
  }
}

// In the second line two blanks, two digits and three blanks put the tag at 7. A line of only
// blanks and digits gives its own length, 5 for " 1 2 ".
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
