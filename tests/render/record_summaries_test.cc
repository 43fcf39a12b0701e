#include "render/record_summaries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/page_style.h"
#include "render/person_section.h"
#include "render/render_fixture.h"

namespace {

TEST(RecordSummaries, FindsWhatWasKeptByIdentifierAsRecordsAreLookedUp) {
  RecordSummaries store(nullptr, std::size_t{4} << 20);
  std::string_view bytes;
  EXPECT_FALSE(store.Find('I', "I1", &bytes));
  store.Add('I', "i1", "person one");
  store.Add('F', "I1", "family one");
  const std::string longId = "X" + std::string(22, '7');
  store.Add('I', longId + "cut off", "long");

  ASSERT_TRUE(store.Find('I', "I1", &bytes));
  EXPECT_EQ(bytes, "person one");
  ASSERT_TRUE(store.Find('F', "i1", &bytes));
  EXPECT_EQ(bytes, "family one");
  // Identifiers count to 23 characters, as the record index compares them.
  ASSERT_TRUE(store.Find('I', longId + "other tail", &bytes));
  EXPECT_EQ(bytes, "long");
  EXPECT_FALSE(store.Find('I', longId.substr(0, 22), &bytes));
  EXPECT_FALSE(store.Find('F', "I2", &bytes));
  EXPECT_EQ(store.Count(), 3u);
}

// Bytes of several lengths, so that entries fill blocks unevenly and the table doubles often.
std::string BytesOf(int i) {
  return std::string(static_cast<std::size_t>(i % 700), static_cast<char>('a' + i % 26));
}

TEST(RecordSummaries, KeepsTensOfThousandsAcrossBlocksAndGrowth) {
  RecordSummaries store(nullptr, std::size_t{64} << 20);
  constexpr int kCount = 40'000;
  for (int i = 0; i < kCount; ++i)
    store.Add(i % 3 == 0 ? 'F' : 'I', "@" + std::to_string(i), BytesOf(i));
  EXPECT_EQ(store.Count(), std::size_t{kCount});
  for (int i = 0; i < kCount; ++i) {
    std::string_view bytes;
    ASSERT_TRUE(store.Find(i % 3 == 0 ? 'F' : 'I', "@" + std::to_string(i), &bytes)) << i;
    ASSERT_EQ(bytes, BytesOf(i)) << i;
  }
}

TEST(RecordSummaries, StopsTakingNewOnesAtItsBudgetAndKeepsTheOldOnes) {
  constexpr std::size_t kBudget = std::size_t{3} << 20;
  RecordSummaries store(nullptr, kBudget);
  constexpr int kCount = 20'000;  // about 7 MiB of bytes
  for (int i = 0; i < kCount; ++i) store.Add('I', "I" + std::to_string(i), BytesOf(i));
  EXPECT_LE(store.BytesUsed(), kBudget);
  EXPECT_GT(store.Count(), 1000u);
  EXPECT_LT(store.Count(), std::size_t{kCount});
  std::string_view bytes;
  ASSERT_TRUE(store.Find('I', "I0", &bytes));
  EXPECT_EQ(bytes, BytesOf(0));
  ASSERT_TRUE(store.Find('I', "I999", &bytes));
  EXPECT_EQ(bytes, BytesOf(999));
  EXPECT_FALSE(store.Find('I', "I" + std::to_string(kCount - 1), &bytes));
}

// People whose links and charts take every turn a summary must keep: a name hidden by the rule, a
// RESN line in lower case, no name at all, a family or a parent that is not there, several HUSB
// lines, identifiers in another letter case than their records, a parent in another database,
// and the same people linked from many sections.
constexpr std::string_view kTricky =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @I1@ INDI\n1 NAME Åsa /Root/\n1 BIRT\n2 DATE 1700\n1 FAMC @f1@\n1 FAMS @F3@\n"
    "0 @I2@ INDI\n1 NAME Bo /Father/\n1 BIRT\n2 DATE 1990\n1 FAMC @F2@\n1 FAMS @F1@\n"
    "0 @I3@ INDI\n1 RESN privacy\n1 NAME Cia /Mother/\n1 DEAT\n2 DATE 1950\n1 FAMS @F1@\n"
    "0 @I4@ INDI\n1 BIRT\n2 DATE 1800\n1 FAMS @F2@\n"
    "0 @I5@ INDI\n1 NAME Ebba /Child/\n1 BIRT\n2 DATE 1730\n1 FAMC @F3@\n"
    "0 @I6@ INDI\n1 NAME Fia /Spouse/\n1 DEAT\n1 FAMC @F9@\n1 FAMS @F3@\n"
    "0 @F1@ FAM\n1 HUSB @i2@\n1 HUSB @I4@\n1 WIFE @I3@\n1 CHIL @I1@\n"
    "0 @F2@ FAM\n1 HUSB @I4@\n1 WIFE @other:I1@\n1 CHIL @I2@\n"
    "0 @F3@ FAM\n1 HUSB @I1@\n1 WIFE @I6@\n1 CHIL @I5@\n1 CHIL @I404@\n"
    "0 TRLR\n";

class SummarizedPages : public render_testing::RenderTest {
 protected:
  // Every person's section in the generator's style, in a page with or without a store of
  // `budget` bytes, and the records read for it.
  std::string AllSections(GedcomDatabase* db, const PrivacyRule* rule, std::size_t budget,
                          bool withStore, std::uint64_t* recordsRead) {
    RecordSummaries store(db, budget);
    const std::uint64_t before = db->recordsRead;
    const std::string written = Render(
        kGeneratorPage,
        [db](const Page& page) {
          for (const char* id : {"I1", "I2", "I3", "I4", "I5", "I6", "I1", "I5"}) {
            RecordList record = ReadRecordById(db, id);
            WritePersonSection(page, id, db, &record, {}, {}, nullptr);
          }
        },
        0, db, true, rule, withStore ? &store : nullptr);
    *recordsRead = db->recordsRead - before;
    return written;
  }
};

TEST_F(SummarizedPages, AreTheSameToTheByteWithAndWithoutAStore) {
  GedcomDatabase* db = Database("tricky", kTricky);
  Database("other", "0 HEAD\n0 @I1@ INDI\n1 NAME Olle /Other/\n1 FAMC @F1@\n0 TRLR\n");
  const PrivacyRule hidingRule{
      .livingRule = true, .years = 100, .hideNames = true, .currentYear = 2026};
  struct Case {
    const char* what;
    const PrivacyRule* rule;
    std::size_t budget;
  };
  const std::vector<Case> cases = {
      {"no rule", nullptr, std::size_t{4} << 20},
      {"a rule that hides names", &hidingRule, std::size_t{4} << 20},
      // A budget spent by the table alone: nothing is kept, every link is read.
      {"a spent budget", &hidingRule, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint64_t readWithout = 0;
    std::uint64_t readWith = 0;
    const std::string without = AllSections(db, c.rule, c.budget, false, &readWithout);
    const std::string with = AllSections(db, c.rule, c.budget, true, &readWith);
    EXPECT_EQ(with, without);
    if (c.rule == nullptr) {
      // The chart climbs through the lower-case family pointer and into the other database.
      EXPECT_NE(without.find("Olle Other"), std::string::npos);
      EXPECT_NE(without.find("Bo Father"), std::string::npos);
    }
    if (c.budget > 1024) {
      EXPECT_LT(readWith, readWithout);
    } else {
      EXPECT_EQ(readWith, readWithout);
    }
  }
  // With the rule that hides names, Bo (born 1990, the only one presumed living in this database)
  // is private and unnamed wherever he is linked.
  std::uint64_t ignored = 0;
  EXPECT_EQ(AllSections(db, &hidingRule, std::size_t{4} << 20, true, &ignored).find("Bo Father"),
            std::string::npos);
}

}  // namespace
