// Every view of a small family with the privacy rule: without a rule, and with a rule that is
// off, the pages are the same to the byte; with the rule on, no date, place, note or other detail
// of a living person appears anywhere, while the dead are shown in full.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gedcom/request_context.h"
#include "generator/static_page.h"
#include "page_bodies_fixture.h"
#include "render/privacy_rule.h"
#include "web/request.h"
#include "web/response.h"

namespace render_testing {
namespace {

// George, Ada and Frank are dead. Martha, Oliver and Nobody are living (Nobody has no date at
// all). Hidden is private by its own line. Baby died young, a child of the living Oliver.
constexpr std::string_view kFamily =
    "0 HEAD\n"
    "0 @I1@ INDI\n1 NAME George /Old/\n1 SEX M\n1 BIRT\n2 DATE 1850\n2 PLAC York\n"
    "1 DEAT\n2 DATE 1920\n1 NOTE George kept bees\n1 FAMS @F1@\n"
    "0 @I2@ INDI\n1 NAME Ada /Old/\n1 SEX F\n1 BIRT\n2 DATE 1855\n1 BURI\n1 FAMS @F1@\n"
    "0 @I3@ INDI\n1 NAME Frank /Old/\n1 SEX M\n1 BIRT\n2 DATE 1950\n2 PLAC Hull\n"
    "1 DEAT\n2 DATE 2010\n1 FAMC @F1@\n1 FAMS @F2@\n"
    "0 @I4@ INDI\n1 NAME Martha /Living/\n1 SEX F\n1 BIRT\n2 DATE 12 MAR 1958\n2 PLAC Whitby\n"
    "1 OCCU Nurse\n1 RESI\n2 ADDR 12 Quay Street\n1 NOTE Martha's secret\n1 FAMS @F2@\n"
    "0 @I5@ INDI\n1 NAME Oliver /Living/\n1 SEX M\n1 BIRT\n2 DATE 1990\n2 PLAC Scarborough\n"
    "1 CHR\n2 PLAC Baptistry\n1 NOTE Oliver's note\n1 FAMC @F2@\n1 FAMS @F3@\n"
    "0 @I6@ INDI\n1 NAME Nobody /Dateless/\n1 EMIG\n2 PLAC Dover\n1 NOTE Dateless note\n"
    "1 FAMC @F2@\n"
    "0 @I7@ INDI\n1 NAME Hidden /Resn/\n1 RESN privacy\n1 BIRT\n2 DATE 1870\n1 DEAT\n2 DATE 1901\n"
    "2 PLAC Resnford\n1 FAMC @F1@\n"
    "0 @I8@ INDI\n1 NAME Baby /Young/\n1 BIRT\n2 DATE 2015\n2 PLAC Redcar\n1 DEAT\n2 DATE 2015\n"
    "1 FAMC @F3@\n"
    "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n1 CHIL @I7@\n"
    "0 @F2@ FAM\n1 HUSB @I3@\n1 WIFE @I4@\n1 CHIL @I5@\n1 CHIL @I6@\n"
    "0 @F3@ FAM\n1 HUSB @I5@\n1 CHIL @I8@\n"
    "0 TRLR\n";

// What must never show of the people kept private (their dates, places, notes and the rest;
// Hidden, who is dead, keeps the years of its life span).
const std::vector<std::string> kPrivateDetails = {
    "1958",        "Whitby",    "Nurse",         "Quay Street", "Martha's secret", "1990",
    "Scarborough", "Baptistry", "Oliver's note", "Dover",       "Dateless note",   "Resnford"};
// Details of the dead, which every page set shows.
const std::vector<std::string> kDeadDetails = {"York", "George kept bees", "Hull", "Redcar", "1855",
                                               "2010"};
// The names of the private people.
const std::vector<std::string> kPrivateNames = {"Martha", "Oliver", "Nobody", "Hidden"};

class PrivacyPagesTest : public PageBodyTest {
 protected:
  void SetUp() override {
    PageBodyTest::SetUp();
    CloseLanguage(&language_);
    testing_support::WriteFile(dir_.File("Tolvar.PV.lng"), std::string(kLanguageFile) +
                                                               std::string(kPageBodyTexts) +
                                                               "Person.PrivateName [private]\n");
    language_ = OpenLanguage("Tolvar", "PV");
    ASSERT_NE(language_, nullptr);
    Database("fam", kFamily);
  }

  // The response of Tolvar to `query` under `rule`.
  std::string Response(const std::string& query, const PrivacyRule* rule) {
    const PageRequest request = DecodeQuery(query);
    std::unique_ptr<RequestContext> context;
    const bool opened = OpenRequestContext(request.databaseName, request.personId, &context);
    EXPECT_TRUE(opened) << query;
    std::string written;
    {
      OutputSink out(&written);
      WriteResponse(out, opened, context.get(), request, language_, "pv", CalendarDay{}, rule);
      EXPECT_TRUE(out.Finish());
    }
    CloseRequestContext(&context);
    return written;
  }

  // The generator's page of the family under `rule`.
  std::string StaticPage(const PrivacyRule* rule) {
    GedcomDatabase* db = nullptr;
    EXPECT_TRUE(OpenDatabase("fam", &db));
    std::string written;
    {
      OutputSink out(&written);
      WriteStaticPage(out, *db, "fam", language_, CalendarDay{}, nullptr, rule);
      EXPECT_TRUE(out.Finish());
    }
    return written;
  }

  // Every page: the person page and both lists in both modes for every person, the two index
  // pages in both modes, the surname index, the page of every surname, searches (for words that
  // are no private person's name, which the search page repeats) and the generated page, each
  // introduced by its request.
  std::string EveryView(const PrivacyRule* rule) {
    std::string all;
    for (const char* id : {"I1", "I2", "I3", "I4", "I5", "I6", "I7", "I8"}) {
      for (const char* view : {"", "&V=A", "&V=A%2B", "&V=D", "&V=D%2B"}) {
        const std::string query = std::string("D=fam&P=") + id + view;
        all += "==== " + query + "\n" + Response(query, rule);
      }
    }
    for (const char* view : {"E", "E%2B", "G", "G%2B", "S", "S&N=Living", "S&N=Dateless",
                             "S&N=Resn", "S&N=Old", "S&N=Young", "F&N=Living", "F&N=o",
                             "F&N=resn", "F&N=old+frank", "F&N=dateless"}) {
      const std::string query = std::string("D=fam&V=") + view;
      all += "==== " + query + "\n" + Response(query, rule);
    }
    all += "==== generated page\n" + StaticPage(rule);
    return all;
  }
};

// The texts of `wanted` that `pages` holds.
std::vector<std::string> Found(const std::string& pages, const std::vector<std::string>& wanted) {
  std::vector<std::string> found;
  for (const std::string& text : wanted) {
    if (pages.find(text) != std::string::npos) found.push_back(text);
  }
  return found;
}

TEST_F(PrivacyPagesTest, WithTheRuleOffEveryPageIsAsWithoutARule) {
  const std::string withoutRule = EveryView(nullptr);
  const PrivacyRule off{.livingRule = false, .years = 100, .currentYear = 2026};
  EXPECT_EQ(EveryView(&off), withoutRule);
  // The pages do show the living in full, and keep only the person with its own line private.
  const std::vector<std::string> living = {"Whitby",          "Nurse",       "Quay Street",
                                           "Martha's secret", "Scarborough", "Oliver's note",
                                           "Dateless note",   "1958 - "};
  EXPECT_EQ(Found(withoutRule, living), living);
  EXPECT_EQ(Found(withoutRule, {"Resnford"}), std::vector<std::string>{});
  EXPECT_NE(withoutRule.find("&P=I4\""), std::string::npos);
}

TEST_F(PrivacyPagesTest, WithTheRuleOnNoDetailOfTheLivingAppears) {
  const PrivacyRule on{.livingRule = true, .years = 100, .currentYear = 2026};
  const std::string pages = EveryView(&on);
  EXPECT_EQ(Found(pages, kPrivateDetails), std::vector<std::string>{});
  EXPECT_EQ(Found(pages, kDeadDetails), kDeadDetails);
  // Names are shown, without a link and without a life span.
  EXPECT_EQ(Found(pages, kPrivateNames), kPrivateNames);
  for (const char* id : {"I4", "I5", "I6", "I7"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(pages.find(std::string("&P=") + id + "\""), std::string::npos);
    EXPECT_EQ(pages.find(std::string("href=#") + id + ">"), std::string::npos);
  }
  // A private person's page still comes out: the title and heading hold the name alone.
  const std::string martha = Response("D=fam&P=I4", &on);
  EXPECT_NE(martha.find("<title>\r\nMartha Living</title>"), std::string::npos);
  EXPECT_NE(martha.find("<h2>Martha Living</h2>"), std::string::npos);
  // The one private by its own line keeps its life span: it is not presumed living.
  EXPECT_NE(Response("D=fam&V=E", &on).find("Hidden Resn&nbsp;&nbsp;1870 - 1901"),
            std::string::npos);
  EXPECT_NE(Response("D=fam&V=E", &on).find("Oliver Living&nbsp;&nbsp;<br>"), std::string::npos);
  // The page of a surname lists its people as the page of everyone does.
  EXPECT_NE(Response("D=fam&V=S&N=Living", &on).find("Oliver Living&nbsp;&nbsp;<br>"),
            std::string::npos);
  EXPECT_NE(Response("D=fam&V=S&N=Living", nullptr).find("Oliver Living</a>&nbsp;&nbsp;1990 - "),
            std::string::npos);
}

TEST_F(PrivacyPagesTest, HiddenNamesAreReplacedEverywhere) {
  const PrivacyRule hidden{
      .livingRule = true, .years = 100, .hideNames = true, .currentYear = 2026};
  const std::string pages = EveryView(&hidden);
  EXPECT_EQ(Found(pages, kPrivateDetails), std::vector<std::string>{});
  EXPECT_EQ(Found(pages, kPrivateNames), std::vector<std::string>{});
  EXPECT_EQ(Found(pages, kDeadDetails), kDeadDetails);
  EXPECT_NE(Response("D=fam&P=I4", &hidden).find("<title>\r\n[private]</title>"),
            std::string::npos);
  // The chart of the baby draws its private father under the replacement text.
  const std::string baby = Response("D=fam&P=I8", &hidden);
  EXPECT_NE(baby.find("  .--[private]--|\r\n"), std::string::npos) << baby;
}

}  // namespace
}  // namespace render_testing
