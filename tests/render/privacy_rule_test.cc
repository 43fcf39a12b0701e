// Which records the privacy rule keeps private: the life facts read from a record and the
// verdict for a page with and without the rule.
#include "render/privacy_rule.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/output_sink.h"
#include "render/page.h"
#include "support/record_text.h"

namespace {

// The returned list owns its nodes, so callers hold it in a local variable for as long as they use
// pointers from get().
RecordList Tree(const std::string& lines) { return testing_support::RecordTreeFromText(lines); }

// Judges `record` on a page with `rule` (null: no rule).
PersonPrivacy Judge(const std::string& record, const PrivacyRule* rule) {
  std::string ignored;
  OutputSink out(&ignored);
  const Page page{.out = out, .style = kCgiPage, .privacy = rule};
  const RecordList tree = Tree(record);
  const PersonPrivacy verdict = JudgeRecord(page, tree.get());
  // The verdict from the record and the one from its facts (as a name index keeps them) agree.
  const PersonPrivacy fromFacts =
      JudgePrivacy(page, HasResnPrivacy(tree.get()), ReadLifeFacts(tree.get()));
  // EXPECT rather than ASSERT, which does not compile in a function that returns a value. The
  // record text in the message tells which call failed.
  EXPECT_EQ(fromFacts.isPrivate, verdict.isPrivate) << record;
  EXPECT_EQ(fromFacts.hidesName, verdict.hidesName) << record;
  EXPECT_EQ(fromFacts.hidesLifespan, verdict.hidesLifespan) << record;
  // A third way to the same answer. It gives a single bool, so it is held against isPrivate alone.
  EXPECT_EQ(ShowAsPrivate(page, HasResnPrivacy(tree.get()), ReadLifeFacts(tree.get())),
            verdict.isPrivate);
  return verdict;
}

// A year is a number of four digits that stands by itself: 1850 counts in "BET 1850 AND 1860",
// while 85, 18500 and the 1850 inside "12MAR1850" do not. The smallest year among the events wins,
// so a birth in 1990 and a CHR about 1880 give 1880.
TEST(PrivacyRuleTest, LifeFactsOfARecord) {
  struct Case {
    const char* name;
    const char* record;
    // Set by DEAT, BURI and CREM lines even when they carry no date.
    bool hasDeathLine;
    // 0 when no year was found.
    int earliestEventYear;
  };
  const Case cases[] = {
      {"no dates", "1 NAME Ann /Lee/\n1 SEX F\n", false, 0},
      {"birth", "1 BIRT\n2 DATE 12 MAR 1850\n2 PLAC York\n", false, 1850},
      {"earliest of several events", "1 BIRT\n2 DATE 1990\n1 CHR\n2 DATE ABT 1880\n", false, 1880},
      {"range gives its first year", "1 BIRT\n2 DATE BET 1850 AND 1860\n", false, 1850},
      {"dual year", "1 BIRT\n2 DATE 3 FEB 1711/12\n", false, 1711},
      {"day and two-digit numbers are no years", "1 BIRT\n2 DATE 12 MAR 85\n", false, 0},
      {"five digits are no year", "1 BIRT\n2 DATE 18500\n", false, 0},
      {"digits inside a word are no year", "1 BIRT\n2 DATE 12MAR1850\n", false, 0},
      {"date phrase", "1 BIRT\n2 DATE INT 1850 (about then)\n", false, 1850},
      {"death without date", "1 BIRT\n2 DATE 1990\n1 DEAT Y\n", true, 1990},
      {"burial only", "1 BURI\n2 PLAC Leeds\n", true, 0},
      {"cremation in lower case", "1 crem\n", true, 0},
      {"occupation date counts", "1 OCCU Baker\n2 DATE 1901\n", false, 1901},
      {"change stamp does not count", "1 CHAN\n2 DATE 1 JAN 1800\n", false, 0},
      {"dates below an event's sources do not count", "1 BIRT\n2 SOUR @S1@\n3 DATE 1700\n", false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordList tree = Tree(c.record);
    const LifeFacts facts = ReadLifeFacts(tree.get());
    EXPECT_EQ(facts.hasDeathLine, c.hasDeathLine);
    EXPECT_EQ(facts.earliestEventYear, c.earliestEventYear);
  }
}

TEST(PrivacyRuleTest, VerdictForRecords) {
  // The year is fixed so that the verdicts do not change with the calendar. The limit itself still
  // counts as living: 2026 - 1926 is 100 and stays private, 2026 - 1925 is 101 and is presumed
  // dead.
  const PrivacyRule rule{.livingRule = true, .years = 100, .currentYear = 2026};
  struct Case {
    const char* name;
    const char* record;
    bool isPrivate;
    bool hidesLifespan;
  };
  // The lifespan follows the living rule rather than isPrivate: a person with RESN PRIVACY and a
  // death line is private but keeps the lifespan, while one born in 2000 has it hidden.
  const Case cases[] = {
      {"no dates", "1 NAME Ann /Lee/\n", true, true},
      {"old birth without death", "1 BIRT\n2 DATE 1850\n", false, false},
      {"recent birth", "1 BIRT\n2 DATE 14 JUN 1990\n", true, true},
      {"birth exactly the number of years ago", "1 BIRT\n2 DATE 1926\n", true, true},
      {"birth one year more", "1 BIRT\n2 DATE 1925\n", false, false},
      {"death without date", "1 BIRT\n2 DATE 1990\n1 DEAT\n", false, false},
      {"recent marriage only", "1 MARR\n2 DATE 2001\n", true, true},
      {"old marriage only", "1 MARR\n2 DATE 1901\n", false, false},
      {"burial only", "1 BURI\n", false, false},
      {"recent residence before an old birth", "1 RESI\n2 DATE 2001\n1 BIRT\n2 DATE 1850\n", false,
       false},
      {"old change stamp only", "1 CHAN\n2 DATE 1 JAN 1900\n", true, true},
      {"RESN PRIVACY and dead", "1 RESN privacy\n1 DEAT\n2 DATE 1950\n", true, false},
      {"RESN PRIVACY and living", "1 RESN PRIVACY\n1 BIRT\n2 DATE 2000\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PersonPrivacy verdict = Judge(c.record, &rule);
    EXPECT_EQ(verdict.isPrivate, c.isPrivate);
    EXPECT_EQ(verdict.hidesLifespan, c.hidesLifespan);
    // The rule above leaves hideNames unset, so names stay visible even for private people.
    EXPECT_FALSE(verdict.hidesName);
  }
}

TEST(PrivacyRuleTest, WithoutTheRuleOnlyResnPrivacyCounts) {
  const PrivacyRule off{.livingRule = false, .currentYear = 2026};
  // The cast is needed because the elements of a braced list in a range-based for must have one
  // type; a bare nullptr beside &off would not compile.
  for (const PrivacyRule* rule : {static_cast<const PrivacyRule*>(nullptr), &off}) {
    SCOPED_TRACE(rule == nullptr ? "no rule" : "rule off");
    EXPECT_FALSE(Judge("1 BIRT\n2 DATE 1990\n", rule).isPrivate);
    const PersonPrivacy resn = Judge("1 RESN PRIVACY\n1 BIRT\n2 DATE 1990\n", rule);
    EXPECT_TRUE(resn.isPrivate);
    // The birth is recent, yet with no living rule in force nothing hides the lifespan.
    EXPECT_FALSE(resn.hidesLifespan);
    EXPECT_FALSE(resn.hidesName);
  }
}

TEST(PrivacyRuleTest, YearsAndHiddenNames) {
  // 2026 - 1990 is 36: within the limit of 40 years, so private, but past the limit of 30 set
  // further down.
  PrivacyRule rule{.livingRule = true, .years = 40, .hideNames = true, .currentYear = 2026};
  const PersonPrivacy born1990 = Judge("1 BIRT\n2 DATE 1990\n", &rule);
  EXPECT_TRUE(born1990.isPrivate);
  EXPECT_TRUE(born1990.hidesName);
  rule.years = 30;
  EXPECT_FALSE(Judge("1 BIRT\n2 DATE 1990\n", &rule).isPrivate);
  // Hidden names apply to every private person, also one kept private by its own line.
  EXPECT_TRUE(Judge("1 RESN PRIVACY\n1 DEAT\n", &rule).hidesName);
  // hideNames is on, but a dead person without a RESN line is not private, so the name stays.
  EXPECT_FALSE(Judge("1 DEAT\n", &rule).hidesName);
  // Without a known year, only a death line makes a person presumed dead.
  rule.currentYear = 0;
  // With 2026 as the current year, 1500 would be 526 years back, far past the limit of 30, and the
  // person would be presumed dead.
  EXPECT_TRUE(Judge("1 BIRT\n2 DATE 1500\n", &rule).isPrivate);
}

}  // namespace
