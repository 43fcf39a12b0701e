// The generated page of a small family, byte for byte: frame with the database's title and the
// head template, the index of names, person sections in file order with their in-page links and
// a link into another database's page, a private person, and the total.
#include "generator/static_page.h"

#include <string>

#include <gtest/gtest.h>

#include "localisation/language.h"
#include "support/test_support.h"
#include "support/working_directory.h"

using testing_support::WriteFile;

namespace {

constexpr char kFamily[] =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @I1@ INDI\n1 NAME John /Smith/\n1 SEX M\n1 OCCU Miller\n1 BIRT\n2 DATE ABT 1850\n"
    "2 PLAC Leeds\n1 RESI\n2 DATE ABT 1870\n2 PLAC York\n1 FAMS @F1@\n1 NOTE Kind\n2 CONC ly\n"
    "1 CHAN\n2 DATE 1 JAN 2000\n"
    "0 @I2@ INDI\n1 NAME Anna /Smith/\n1 SEX F\n1 FAMC @F1@\n1 _NICK Annie\n"
    "0 @I3@ INDI\n1 NAME Secret /Smith/\n1 BIRT\n2 DATE 1900\n1 RESN privacy\n"
    "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n1 CHIL @other:I9@\n"
    "0 TRLR\n";
// Must be stored as other.GED: the part of the pointer before the colon picks the database, here
// giving the link other.html#I9 with the name Tom Brown.
constexpr char kOther[] = "0 HEAD\n0 @I9@ INDI\n1 NAME Tom /Brown/\n0 TRLR\n";

// Puts a carriage return before each line feed, so expected pages can be written with plain "\n"
// although the page has CRLF line ends: "a\n" becomes "a\r\n". Text that already holds "\r\n"
// would come out with two carriage returns.
std::string Crlf(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

class StaticPage : public InWorkingDirectory {
 protected:
  void SetUp() override {
    InWorkingDirectory::SetUp();
    // Has to precede OpenLanguage below, which looks for the language file in this directory.
    SetLanguageDirectory(testing_support::SourceDir() + "/lang");
    SetDataDirectory("");
    // This setting and the data directory outlast a single test, so TearDown puts other values
    // back for the tests that follow.
    SetCharsetRules(CharsetRules::kGenerator);
    language_ = OpenLanguage("Tolvar", "EN");
  }
  void TearDown() override {
    // Databases opened by a test, directly or through a link, are closed before the base class
    // ends its part.
    CloseAllDatabases();
    SetDataDirectory("data/");
    SetCharsetRules(CharsetRules::kCgi);
    CloseLanguage(&language_);
    InWorkingDirectory::TearDown();
  }

  LanguageHandle language_ = nullptr;
};

TEST_F(StaticPage, TheWholePageOfASmallFamily) {
  WriteFile("family.GED", kFamily);
  WriteFile("other.GED", kOther);
  WriteFile("header", "Made by version %v on %d\n");
  WriteFile("head", "<link rel=\"stylesheet\" href=\"/tolvar.css\">\n");
  GedcomDatabase* db = nullptr;
  ASSERT_TRUE(OpenDatabase("family", &db));
  std::string page;
  OutputSink out(&page);
  WriteStaticPage(out, *db, "family", language_, CalendarDay{2005, 3, 7}, nullptr);
  ASSERT_TRUE(out.Finish());
  const std::string nbsp4 = "&nbsp;&nbsp;&nbsp;&nbsp;";
  const std::string nbsp6 = nbsp4 + "&nbsp;&nbsp;";
  const std::string nbsp9 = nbsp6 + "&nbsp;&nbsp;&nbsp;";
  EXPECT_EQ(page, Crlf("<html><head><title>\n"
                       "family</title>\n"
                       "<meta http-equiv=\"Content-Type\" content=\"text/html;charset=UTF-8\" >\n"
                       "<meta name=\"viewport\" content=\"width=device-width, "
                       "initial-scale=1\">\n"
                       "<link rel=\"stylesheet\" href=\"/tolvar.css\">\n"
                       "</head>\n"
                       "<body text=\"#000000\" bgcolor=\"#FFFFCC\" link=\"#0000EE\" "
                       "vlink=\"#551A8B\" alink=\"#FF0000\">\n"
                       "Made by version 1.5 on 7 March 2005\n"
                       // The index of names: the people of one surname by their given names.
                       "<h2>Surnames</h2>\n<p>\n"
                       // A private person's name stands without a link.
                       "<b>Smith</b>: <a href=#I2>Anna</a>, <a href=#I1>John</a>, Secret<br>\n"
                       "</p>\n"
                       // The life span keeps the blank before the year; dates of events are written
                       // as stored, only the residence's date becomes a phrase.
                       "<a name=\"I1\"></a><h2>John Smith&nbsp;&nbsp; 1850 - </h2>\n"
                       "Miller<br>\n"
                       "Sex: M\n"
                       "<P>Born: ABT 1850" +
                       nbsp9 +
                       "Leeds\n"
                       "<br><PRE>\n"
                       "</PRE>\n"
                       "Residence: about 1870<br>" +
                       nbsp4 +
                       "York\n"
                       "<br><h3>Family</h3>Children:\n"
                       "<br>" +
                       nbsp6 +
                       "<a href=#I2>Anna Smith</a>\n"
                       "<br>" +
                       nbsp6 +
                       "<a href=other.html#I9>Tom Brown</a>\n"
                       "<h3>Notes</h3>\n"
                       "<p>\n"
                       "Kindly\n"
                       "</p>\n"
                       "<br><font size=-1>(Last changed 1 JAN 2000)</font><br>"
                       "<br><hr>\n"
                       "<a name=\"I2\"></a><h2>Anna Smith</h2>\n"
                       "Sex: F\n"
                       "<P><PRE>\n"
                       "  .--<a href=#I1>John Smith</a>\n"
                       "  |----Anna Smith\n"
                       "</PRE>\n"
                       "<p>Father: &nbsp;<a href=#I1>John Smith</a>\n"
                       "<h3>Other details</h3><br>&nbsp;&nbsp;&nbsp;&nbsp;_NICK Annie\n"
                       "<br><hr>\n"
                       // A private person: anchor, heading and the line that says so.
                       "<a name=\"I3\"></a><h2>Secret Smith&nbsp;&nbsp;1900 - </h2>\n"
                       "<p>The details of this person are not shown.</p>\n"
                       "<br><hr>\n"
                       "<p>Number of people: 3\n"
                       "</body></html>\n"));
}

// Without a CHAR line the page declares IBM850, and without people the total is still written, as
// 0.
TEST_F(StaticPage, ADatabaseWithoutCharacterSetDeclaresTheDefault) {
  WriteFile("plain.GED", "0 HEAD\n0 TRLR\n");
  GedcomDatabase* db = nullptr;
  ASSERT_TRUE(OpenDatabase("plain", &db));
  std::string page;
  OutputSink out(&page);
  WriteStaticPage(out, *db, "plain", language_, CalendarDay{}, nullptr);
  // These pieces do not pass through Crlf, so they spell out "\r\n" themselves.
  EXPECT_NE(page.find("content=\"text/html;charset=IBM850\" >\r\n"), std::string::npos);
  EXPECT_NE(page.find("<p>Number of people: 0\r\n</body></html>\r\n"), std::string::npos);
}


TEST_F(StaticPage, TheTitleIsTheDatabasesOwn) {
  struct Case {
    std::string header;
    std::string title;
  };
  const Case cases[] = {
      {"0 HEAD\n1 FILE kin.ged\n1 TITL The <Kin>\n", "The &lt;Kin&gt;"},
      {"0 HEAD\n1 FILE kin.ged\n", "kin.ged"},
      {"0 HEAD\n1 FILE\n1 CHAR UTF-8\n", "kin"},
      {"0 @I1@ INDI\n", "kin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    WriteFile("kin.GED", c.header + "0 TRLR\n");
    GedcomDatabase* db = nullptr;
    ASSERT_TRUE(OpenDatabase("kin", &db));
    std::string page;
    OutputSink out(&page);
    WriteStaticPage(out, *db, "kin", language_, CalendarDay{}, nullptr);
    EXPECT_TRUE(page.starts_with("<html><head><title>\r\n" + c.title + "</title>\r\n")) << page;
    CloseAllDatabases();
  }
}

TEST_F(StaticPage, TheIndexOfNamesListsSurnamesInTheirOrder) {
  WriteFile("names.GED",
            "0 HEAD\n1 CHAR UTF-8\n"
            "0 @I1@ INDI\n1 NAME Zoe /smith/\n"
            "0 @I2@ INDI\n1 NAME Carl /\xC3\x96" "berg/\n"
            "0 @I3@ INDI\n1 NAME Anna /Smith/ Jr.\n"
            "0 @I4@ INDI\n1 NAME Greta\n"
            "0 @I5@ INDI\n1 SEX F\n"
            "0 @I6@ INDI\n1 NAME /Brown/\n"
            "0 @I7@ INDI\n1 NAME Hidden /Brown/\n1 RESN PRIVACY\n"
            "0 @I8@ INDI\n1 NAME Max /1st/\n"
            "0 @I9@ INDI\n1 NAME <b> /<i>/\n"
            "0 @I10@ INDI\n1 NAME Kim /A@@B/\n"
            "0 TRLR\n");
  GedcomDatabase* db = nullptr;
  ASSERT_TRUE(OpenDatabase("names", &db));
  const PrivacyRule hideNames{.livingRule = false, .hideNames = true};
  std::string page;
  OutputSink out(&page);
  WriteStaticPage(out, *db, "names", language_, CalendarDay{}, nullptr, &hideNames);
  ASSERT_TRUE(out.Finish());
  // As the surname index has them: letter case folded (smith and Smith are one surname, written
  // as its first person in the list has it), a letter with a diacritic under its base letter,
  // letters before other signs, the people without surname last; a private person whose name
  // the rule hides is left out. A name's "@@" is one "@", as in the person's section.
  const std::string list =
      "<h2>Surnames</h2>\r\n<p>\r\n"
      "<b>A@B</b>: <a href=#I10>Kim</a><br>\r\n"
      "<b>Brown</b>: <a href=#I6>Brown</a><br>\r\n"
      "<b>\xC3\x96" "berg</b>: <a href=#I2>Carl</a><br>\r\n"
      "<b>Smith</b>: <a href=#I3>Anna Jr.</a>, <a href=#I1>Zoe</a><br>\r\n"
      "<b>1st</b>: <a href=#I8>Max</a><br>\r\n"
      "<b>&lt;i&gt;</b>: <a href=#I9>&lt;b&gt;</a><br>\r\n"
      "<b>(no surname)</b>: <a href=#I5>Unnamed person</a>, <a href=#I4>Greta</a><br>\r\n"
      "</p>\r\n";
  EXPECT_NE(page.find(list), std::string::npos) << page.substr(0, 1500);
}
}  // namespace
