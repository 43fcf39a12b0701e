// GEDCOM 7 files read through the database handle: the character set, the escapes of the values
// and identifiers of every shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gedcom/database.h"
#include "support/data_directory.h"

namespace {

class Gedcom7ReadingTest : public InDataDirectory {};

TEST_F(Gedcom7ReadingTest, VersionSevenIsUtf8AndDecodesOnlyALeadingEscape) {
  GedcomDatabase* seven = Database("seven",
                                   "0 HEAD\n1 GEDC\n2 VERS 7.0\n0 @I1@ INDI\n1 NAME @@Jo /Ng/\n"
                                   "1 NOTE a@@b\n2 CONT @@c\n0 @N1@ NOTE @@x\n0 TRLR\n");
  EXPECT_TRUE(seven->gedcom7);
  EXPECT_TRUE(DeliversUtf8(*seven));
  EXPECT_EQ(GetCharsetName(seven), "UTF-8");
  RecordList person = ReadRecordById(seven, "I1");
  ASSERT_NE(person, nullptr);
  EXPECT_EQ(person->text, "NAME @Jo /Ng/");
  EXPECT_EQ(person->next->text, "NOTE a@@b");
  EXPECT_EQ(person->next->children->text, "CONT @c");
  const RecordList note = LoadRecordById(seven, "N1");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text, "NOTE @x");

  GedcomDatabase* five = Database("five",
                                  "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n1 CHAR UTF-8\n0 @I1@ INDI\n"
                                  "1 NOTE a@@b @@c\n0 TRLR\n");
  EXPECT_FALSE(five->gedcom7);
  std::string id;
  RecordList tree;
  std::uint32_t level = 0;
  std::string line;
  ReadFirstLine(*five, &level, &line);
  ASSERT_TRUE(NextIndividual(*five, &id, &tree, &level, &line));
  EXPECT_EQ(tree->text, "NOTE a@b @c");
}

// Identifiers of every shape GEDCOM 7 allows and some it does not: each is found, and nothing
// breaks. Identifiers are cut to 23 characters, so two that share their first 23 name one record
// (the first in the file): a documented limit.
TEST_F(Gedcom7ReadingTest, IdentifiersOfEveryShape) {
  const std::string longId(90, 'X');
  const std::string shared = "ABCDEFGHIJKLMNOPQRSTUVW";
  GedcomDatabase* db = Database(
      "ids", "\xEF\xBB\xBF" "0 HEAD\n1 GEDC\n2 VERS 7.0\n"
             "0 @1@ INDI\n1 NAME One\n0 @_@ INDI\n1 NAME Underscore\n"
             "0 @" + longId + "@ INDI\n1 NAME Long\n"
             "0 INDI\n1 NAME Without identifier\n"
             "0 @" + shared + "1@ INDI\n1 NAME First shared\n"
             "0 @" + shared + "2@ INDI\n1 NAME Second shared\n"
             "0 @VOID@ INDI\n1 NAME Void record\n0 TRLR\n");
  struct Case {
    std::string id;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"1", "NAME One"},
      {"_", "NAME Underscore"},
      {longId, "NAME Long"},
      {longId.substr(0, 23), "NAME Long"},
      {shared + "1", "NAME First shared"},
      {shared + "2", "NAME First shared"},
      {"I1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const RecordList record = ReadRecordById(db, c.id);
    EXPECT_EQ(record != nullptr ? record->text : std::string(), c.name);
  }
  // The walk through all individuals passes the record without identifier.
  std::vector<std::string> ids;
  std::string id;
  RecordList tree;
  std::uint32_t level = 0;
  std::string line;
  ReadFirstLine(*db, &level, &line);
  while (NextIndividual(*db, &id, &tree, &level, &line)) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "_", longId.substr(0, 23), shared, shared,
                                           "VOID"}));
}

}  // namespace
