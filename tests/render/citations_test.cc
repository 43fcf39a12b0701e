// Facts in words and citations as footnotes: the whole section of a person and her family with
// every structure, in both page styles; equal citations sharing a number; marks and entries that
// link each other; hostile titles, pages and addresses kept as text.
#include "render/citations.h"

#include <gtest/gtest.h>

#include <string>

#include "render/person_section.h"
#include "render/record_details.h"
#include "render/render_fixture.h"
#include "support/citation_links.h"

namespace {

// The citations are laid out so that each rule of numbering has a case. S1 is cited without a page
// by the record, with p. 5 by both NAME and SEX, and with p. 9 by DEAT, which makes three separate
// entries. Birth and residence cite S2 with the same page, yet only the birth gives QUAY, DATA and
// NOTE, and they still share a number. The family bible is a citation in plain text without a
// source record, and @other:S9@ points into a second database.
constexpr std::string_view kResearch =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @I1@ INDI\n1 NAME Ann /Lee/\n2 SOUR @S1@\n3 PAGE p. 5\n1 SEX F\n2 SOUR @S1@\n3 PAGE p. 5\n"
    "1 BIRT\n2 DATE 3 MAR 1850\n2 PLAC York\n2 SOUR @S2@\n3 PAGE Entry <12>\n3 QUAY 3\n3 DATA\n"
    "4 DATE 1 APR 1850\n4 TEXT Born at <home>\n5 CONC , today\n3 NOTE Seen & checked\n"
    "1 BIRT\n2 DATE ABT 1851\n2 SOUR Family bible\n3 CONT of the Lees\n"
    "1 ADOP\n2 DATE BET 1852 AND 1853\n2 AGE 2y\n2 AGNC Court\n"
    "1 EVEN Acme <Ltd>\n2 TYPE Employer\n2 PLAC Leeds\n1 FACT Blue\n2 TYPE Eyes\n"
    "1 RELI Quaker\n2 SOUR @other:S9@\n1 IDNO 12345\n2 TYPE Passport\n"
    "1 CENS\n2 DATE 1861\n2 SOUR @S3@\n3 PAGE javascript:alert(2)\n"
    "1 DEAT\n2 DATE 1900\n2 CAUS Fever\n2 SOUR @S1@\n3 PAGE p. 9\n"
    "1 RESI\n2 PLAC York\n2 SOUR @S2@\n3 PAGE Entry <12>\n1 FAMS @F1@\n1 SOUR @S1@\n"
    "1 _MYTAG x\n2 SOUR @S3@\n"
    "0 @I2@ INDI\n1 NAME Bob /Lee/\n1 SEX M\n1 FAMS @F1@\n"
    "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I1@\n1 MARR\n2 DATE 1870\n2 SOUR @S1@\n"
    "1 ENGA\n2 DATE 1869\n2 SOUR @S2@\n1 NCHI 3\n1 SOUR @S3@\n"
    "0 @S1@ SOUR\n1 TITL Parish <register>\n1 AUTH Vicar\n1 PUBL York 1900\n"
    "0 @S2@ SOUR\n1 ABBR Civil record\n"
    "0 @S3@ SOUR\n1 TITL \"><script>alert(1)</script>\n"
    "0 TRLR\n";

// Gives each test the research database and a way to render Ann's section as one string, so that
// whole pages can be compared. Tests that need other records make their own database and call
// Render themselves.
class CitationsTest : public render_testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    db_ = Database("research", kResearch);
    // Must exist before a section is rendered, because the RELI fact cites @other:S9@ and its
    // title, Other archive, can only come from here. The pointer isn't kept, since the citation
    // reaches this database by its name.
    Database("other", "0 HEAD\n0 @S9@ SOUR\n1 TITL Other archive\n0 TRLR\n");
  }

  // Renders I1 with her families in the given style. The record is read anew on each call, so one
  // test can render several styles without one page affecting the next.
  std::string Section(const PageStyle& style, bool withCitedSources = false) {
    RecordList record = ReadRecordById(db_, "I1");
    // Belongs to one page and has to outlive the Render call, which gets its address.
    PageSources sources;
    return Render(
        style,
        [&](const Page& page) {
          WritePersonSection(page, "I1", db_, &record, "", "Ann Lee", nullptr);
          // Comes after the section because it lists the sources that the section has cited by
          // then.
          if (withCitedSources) WriteCitedSources(page);
        },
        0, db_, false, nullptr, nullptr, &sources);
  }

  GedcomDatabase* db_ = nullptr;
};

// The whole section in the CGI page: the design's events with their marks, the further facts in
// words in record order, the family's facts and sources, and the two lists of sources.
TEST_F(CitationsTest, CgiSectionWritesFactsInWordsAndSourcesAsFootnotes) {
  // Numbers follow the order of writing, not of the record. The heading takes the record's own
  // SOUR as 1 and the name's as 2. Death is written straight after birth and so gets 4, ahead of
  // the second birth with 5. A repeated citation, as at the sex and the residence, shows its old
  // number as a link without a name, so that each anchor name stays unique. The _MYTAG line isn't
  // written in this style, so there is no 8.
  const std::string expected =
      "<h2>Ann Lee<a name=\"cite1.1\" href=\"#source1.1\">[1]</a><a name=\"cite1.2\" "
      "href=\"#source1.2\">[2]</a></h2>\r\n"
      "[sex]F<a href=\"#source1.2\">[2]</a>\r\n"
      "<P>[born-f]3 March 1850&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;York<a "
      "name=\"cite1.3\" href=\"#source1.3\">[3]</a>\r\n"
      "<br>[died-f]1900, [cause] Fever<a name=\"cite1.4\" href=\"#source1.4\">[4]</a>\r\n"
      "<br>[birth] about 1851<a name=\"cite1.5\" href=\"#source1.5\">[5]</a>\r\n"
      "<br>[adoption] between 1852 and 1853, [age] 2 years, [agency] Court\r\n"
      "<br>Employer: Acme &lt;Ltd&gt;, Leeds\r\n"
      "<br>Eyes: Blue\r\n"
      "<br>[religion] Quaker<a name=\"cite1.6\" href=\"#source1.6\">[6]</a>\r\n"
      "<br>[idno] 12345 (Passport)\r\n"
      "<br>[census] 1861<a name=\"cite1.7\" href=\"#source1.7\">[7]</a>\r\n"
      "<br><PRE>\r\n"
      "</PRE>\r\n"
      "[residence]<br>&nbsp;&nbsp;&nbsp;&nbsp;York<a href=\"#source1.3\">[3]</a>\r\n"
      "<br><h3>[family]<a name=\"cite2.1\" href=\"#source2.1\">[1]</a></h3>[married]1870<a "
      "name=\"cite2.2\" href=\"#source2.2\">[2]</a>\r\n"
      "<br>[husband]<a href=\"tolvar.cmd?D=research&P=I2\">Bob Lee</a>\r\n"
      "<br>[engaged] 1869<a name=\"cite2.3\" href=\"#source2.3\">[3]</a>\r\n"
      "<br>[children count] 3\r\n"
      "<br><h4>[sources]</h4>\r\n"
      "<a name=\"source2.1\" href=\"#cite2.1\">[1]</a> <a "
      "href=\"tolvar.cmd?D=research&P=S3\">\"&gt;&lt;script&gt;alert(1)&lt;/script&gt;</a>\r\n"
      "<br>\r\n"
      "<a name=\"source2.2\" href=\"#cite2.2\">[2]</a> <a "
      "href=\"tolvar.cmd?D=research&P=S1\">Parish &lt;register&gt;</a>, Vicar, York 1900\r\n"
      "<br>\r\n"
      "<a name=\"source2.3\" href=\"#cite2.3\">[3]</a> <a "
      "href=\"tolvar.cmd?D=research&P=S2\">Civil record</a>\r\n"
      "<br>\r\n"
      "<h3>[sources]</h3>\r\n"
      "<a name=\"source1.1\" href=\"#cite1.1\">[1]</a> <a "
      "href=\"tolvar.cmd?D=research&P=S1\">Parish &lt;register&gt;</a>, Vicar, York 1900\r\n"
      "<br>\r\n"
      "<a name=\"source1.2\" href=\"#cite1.2\">[2]</a> <a "
      "href=\"tolvar.cmd?D=research&P=S1\">Parish &lt;register&gt;</a>, Vicar, York 1900. [page] "
      "p. 5\r\n"
      "<br>\r\n"
      "<a name=\"source1.3\" href=\"#cite1.3\">[3]</a> <a "
      "href=\"tolvar.cmd?D=research&P=S2\">Civil record</a>. [page] Entry &lt;12&gt;. [date] 1 "
      "April 1850. [text] Born at &lt;home&gt;, today. [quality] [primary]\r\n"
      "<br>\r\n"
      "<p>\r\n"
      "Seen &amp; checked</p>\r\n"
      "<a name=\"source1.4\" href=\"#cite1.4\">[4]</a> <a "
      "href=\"tolvar.cmd?D=research&P=S1\">Parish &lt;register&gt;</a>, Vicar, York 1900. [page] "
      "p. 9\r\n"
      "<br>\r\n"
      "<a name=\"source1.5\" href=\"#cite1.5\">[5]</a> Family bible of the Lees\r\n"
      "<br>\r\n"
      "<a name=\"source1.6\" href=\"#cite1.6\">[6]</a> <a href=\"tolvar.cmd?D=other&P=S9\">Other "
      "archive</a>\r\n"
      "<br>\r\n"
      "<a name=\"source1.7\" href=\"#cite1.7\">[7]</a> <a "
      "href=\"tolvar.cmd?D=research&P=S3\">\"&gt;&lt;script&gt;alert(1)&lt;/script&gt;</a>. [page] "
      "javascript:alert(2)\r\n"
      "<br>\r\n";
  // No closing list is asked for here: in this style a title links to a request for the source
  // record itself, such as D=research&P=S1, or D=other&P=S9 for the source in the second database.
  EXPECT_EQ(Section(kCgiPage), expected);
}

// The generated page: dates as stored, links into the list of every cited source at the end of the
// page, and lines left for the other details keep the marks of their citations.
TEST_F(CitationsTest, GeneratedSectionLinksTitlesToTheSourcesAtTheEndOfThePage) {
  // _MYTAG is written here and gets 8 instead of sharing 7 with the census, since only the census
  // citation has a page. The closing list names each source record once, in the order the entries
  // first show it. The family's entries are written before the person's, so S3, S1 and S2 lead and
  // other:S9 follows. The family bible has no record and is left out.
  const std::string expected =
      "<a name=\"I1\"></a><h2>Ann Lee&nbsp;&nbsp; 1850 - 1900<a name=\"cite1.1\" "
      "href=\"#source1.1\">[1]</a><a name=\"cite1.2\" href=\"#source1.2\">[2]</a></h2>\r\n"
      "[sex]F<a href=\"#source1.2\">[2]</a>\r\n"
      "<P>[born-f]3 MAR 1850&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;York<a "
      "name=\"cite1.3\" href=\"#source1.3\">[3]</a>\r\n"
      "<br>[died-f]1900, [cause] Fever<a name=\"cite1.4\" href=\"#source1.4\">[4]</a>\r\n"
      "<br>[birth] ABT 1851<a name=\"cite1.5\" href=\"#source1.5\">[5]</a>\r\n"
      "<br>[adoption] BET 1852 AND 1853, [age] 2 years, [agency] Court\r\n"
      "<br>Employer: Acme &lt;Ltd&gt;, Leeds\r\n"
      "<br>Eyes: Blue\r\n"
      "<br>[religion] Quaker<a name=\"cite1.6\" href=\"#source1.6\">[6]</a>\r\n"
      "<br>[idno] 12345 (Passport)\r\n"
      "<br>[census] 1861<a name=\"cite1.7\" href=\"#source1.7\">[7]</a>\r\n"
      "<br><PRE>\r\n"
      "</PRE>\r\n"
      "[residence]<br>&nbsp;&nbsp;&nbsp;&nbsp;York<a href=\"#source1.3\">[3]</a>\r\n"
      "<br><h3>[family]<a name=\"cite2.1\" href=\"#source2.1\">[1]</a></h3>[p-married]1870<a "
      "name=\"cite2.2\" href=\"#source2.2\">[2]</a>\r\n"
      "<br>[husband]<a href=#I2>Bob Lee</a>\r\n"
      "<br>[engaged] 1869<a name=\"cite2.3\" href=\"#source2.3\">[3]</a>\r\n"
      "<br>[children count] 3\r\n"
      "<br><h4>[sources]</h4>\r\n"
      "<a name=\"source2.1\" href=\"#cite2.1\">[1]</a> <a "
      "href=#source:S3>\"&gt;&lt;script&gt;alert(1)&lt;/script&gt;</a>\r\n"
      "<br>\r\n"
      "<a name=\"source2.2\" href=\"#cite2.2\">[2]</a> <a href=#source:S1>Parish "
      "&lt;register&gt;</a>, Vicar, York 1900\r\n"
      "<br>\r\n"
      "<a name=\"source2.3\" href=\"#cite2.3\">[3]</a> <a href=#source:S2>Civil record</a>\r\n"
      "<br>\r\n"
      "<h3>[other]</h3><br>&nbsp;&nbsp;&nbsp;&nbsp;_MYTAG x<a name=\"cite1.8\" "
      "href=\"#source1.8\">[8]</a>\r\n"
      "<h3>[sources]</h3>\r\n"
      "<a name=\"source1.1\" href=\"#cite1.1\">[1]</a> <a href=#source:S1>Parish "
      "&lt;register&gt;</a>, Vicar, York 1900\r\n"
      "<br>\r\n"
      "<a name=\"source1.2\" href=\"#cite1.2\">[2]</a> <a href=#source:S1>Parish "
      "&lt;register&gt;</a>, Vicar, York 1900. [page] p. 5\r\n"
      "<br>\r\n"
      "<a name=\"source1.3\" href=\"#cite1.3\">[3]</a> <a href=#source:S2>Civil record</a>. [page] "
      "Entry &lt;12&gt;. [date] 1 APR 1850. [text] Born at &lt;home&gt;, today. [quality] "
      "[primary]\r\n"
      "<br>\r\n"
      "<p>\r\n"
      "Seen &amp; checked\r\n"
      "</p>\r\n"
      "<a name=\"source1.4\" href=\"#cite1.4\">[4]</a> <a href=#source:S1>Parish "
      "&lt;register&gt;</a>, Vicar, York 1900. [page] p. 9\r\n"
      "<br>\r\n"
      "<a name=\"source1.5\" href=\"#cite1.5\">[5]</a> Family bible of the Lees\r\n"
      "<br>\r\n"
      "<a name=\"source1.6\" href=\"#cite1.6\">[6]</a> <a href=#source:other:S9>Other "
      "archive</a>\r\n"
      "<br>\r\n"
      "<a name=\"source1.7\" href=\"#cite1.7\">[7]</a> <a "
      "href=#source:S3>\"&gt;&lt;script&gt;alert(1)&lt;/script&gt;</a>. [page] "
      "javascript:alert(2)\r\n"
      "<br>\r\n"
      "<a name=\"source1.8\" href=\"#cite1.8\">[8]</a> <a "
      "href=#source:S3>\"&gt;&lt;script&gt;alert(1)&lt;/script&gt;</a>\r\n"
      "<br>\r\n"
      "<h2>[sources]</h2>\r\n"
      "<a name=\"source:S3\"></a><h3>\"&gt;&lt;script&gt;alert(1)&lt;/script&gt;</h3>\r\n"
      "<a name=\"source:S1\"></a><h3>Parish &lt;register&gt;</h3>\r\n"
      "[author] Vicar<br>\r\n"
      "[publication] York 1900<br>\r\n"
      "<a name=\"source:S2\"></a><h3>Civil record</h3>\r\n"
      "<a name=\"source:other:S9\"></a><h3>Other archive</h3>\r\n";
  // With the closing list each title's link has its target on the same page: #source:S1 leads to
  // the anchor source:S1. The source from the second database carries that database's name in its
  // anchor, which keeps it apart from an S9 of this one.
  EXPECT_EQ(Section(kGeneratorPage, true), expected);
}

TEST_F(CitationsTest, EveryMarkHasItsEntryAndEveryEntryItsMark) {
  for (const PageStyle* style : {&kCgiPage, &kGeneratorPage}) {
    const std::string page = Section(*style, true);
    // An empty result means that no fault was found; the page is printed only when the check
    // fails.
    EXPECT_TRUE(testing_support::CitationLinkFaults(page).empty()) << page;
    EXPECT_TRUE(testing_support::RawPointerLines(page).empty()) << page;
    // The title of S3 holds a script tag, so this finds it if any of the places that write the
    // title leaves out the escaping.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // The census citation's page reads like an address. It may stand in the entry as text but must
    // not become the target of a link.
    EXPECT_EQ(page.find("href=\"javascript"), std::string::npos);
  }
}

// Sections on one page number their anchors apart, so a page of many people has each anchor once.
TEST_F(CitationsTest, AnchorsOfSeveralSectionsOnOnePageAreUnique) {
  // Shared by both sections, as on a real page of many people.
  PageSources sources;
  const std::string page = Render(
      kCgiPage,
      [&](const Page& written) {
        for (int i = 0; i < 2; ++i) {
          // Read again in each round, so the second section doesn't depend on what the first did
          // with the list it was handed.
          RecordList record = ReadRecordById(db_, "I1");
          WritePersonSection(written, "I1", db_, &record, "", "Ann Lee", nullptr);
        }
      },
      0, db_, false, nullptr, nullptr, &sources);
  // Each section uses two numbers, one for the person and one for her family. The first takes 1
  // and 2, so the second person's marks begin at cite3.1.
  EXPECT_NE(page.find("name=\"cite3.1\""), std::string::npos);
  // The second family is number 4, and its third citation is the engagement's.
  EXPECT_NE(page.find("name=\"source4.3\""), std::string::npos);
  EXPECT_TRUE(testing_support::CitationLinkFaults(page).empty()) << page;
}

// A private person's citations and facts never appear, in either page style.
TEST_F(CitationsTest, PrivatePersonShowsNoCitations) {
  // S1 is cited both by the adoption and by the record itself, so a mark could slip out in a fact
  // line or in the heading.
  Database("private",
           "0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Lee/\n1 RESN privacy\n1 ADOP\n2 DATE 1850\n"
           "2 SOUR @S1@\n1 SOUR @S1@\n0 @S1@ SOUR\n1 TITL Register\n0 TRLR\n");
  GedcomDatabase* db = nullptr;
  ASSERT_TRUE(OpenDatabase("private", &db));
  for (const PageStyle* style : {&kCgiPage, &kGeneratorPage}) {
    RecordList record = ReadRecordById(db, "I1");
    PageSources sources;
    const std::string page = Render(
        *style,
        [&](const Page& written) {
          WritePersonSection(written, "I1", db, &record, "", "Ann Lee", nullptr);
          // Written as well, because a source noted for a hidden person would show its title here
          // even if the section stayed silent.
          WriteCitedSources(written);
        },
        0, db, false, nullptr, nullptr, &sources);
    EXPECT_EQ(page.find("Register"), std::string::npos) << page;
    EXPECT_EQ(page.find("[adoption]"), std::string::npos) << page;
    // Looks for the mark by itself, which would show a citation even where its title is missing.
    EXPECT_EQ(page.find("[1]"), std::string::npos) << page;
  }
}

}  // namespace

// An attribute's value that goes on over CONC and CONT lines is written whole in its fact line,
// in both page styles, and none of its continuations is left raw.
TEST_F(CitationsTest, AFactsValueKeepsItsContinuations) {
  // The CENS and DSCR values end in a blank before their CONC line. CONC joins without adding
  // anything, so that blank has to survive for "son 16" to come out right, while CONT is joined
  // with a blank of its own.
  Database("census",
           "0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Lee/\n1 CENS Lee, Ann head 48; Tom son \n2 CONC 16\n"
           "2 CONT Mary dau 9\n2 DATE 1920\n1 DSCR Tall, \n2 CONC dark hair\n0 TRLR\n");
  GedcomDatabase* db = nullptr;
  ASSERT_TRUE(OpenDatabase("census", &db));
  for (const PageStyle* style : {&kCgiPage, &kGeneratorPage}) {
    RecordList record = ReadRecordById(db, "I1");
    const std::string page = Render(*style, [&](const Page& written) {
      WritePersonSection(written, "I1", db, &record, "", "Ann Lee", nullptr);
    });
    // The date follows the whole value, after "Mary dau 9", although the continuations are lines
    // of their own in the record.
    EXPECT_NE(page.find("[census] Lee, Ann head 48; Tom son 16 Mary dau 9, 1920"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("Tall, dark hair"), std::string::npos) << page;
    // The tags would appear if a continuation were also written as a detail of its own.
    EXPECT_EQ(page.find("CONC"), std::string::npos) << page;
    EXPECT_EQ(page.find("CONT"), std::string::npos) << page;
  }
}

// An export that repeats a citation on one line gets one mark there; the entry is listed once.
TEST_F(CitationsTest, ALineCitingOneSourceTwiceShowsOneMark) {
  // The birth cites S1 with page 5 twice and then S2, so the repeat stands between two different
  // citations.
  Database("twice",
           "0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Lee/\n1 BIRT\n2 DATE 1850\n2 SOUR @S1@\n3 PAGE 5\n"
           "2 SOUR @S1@\n3 PAGE 5\n2 SOUR @S2@\n0 @S1@ SOUR\n1 TITL One\n0 @S2@ SOUR\n1 TITL Two\n"
           "0 TRLR\n");
  GedcomDatabase* db = nullptr;
  ASSERT_TRUE(OpenDatabase("twice", &db));
  RecordList record = ReadRecordById(db, "I1");
  const std::string page = Render(kCgiPage, [&](const Page& written) {
    WritePersonSection(written, "I1", db, &record, "", "Ann Lee", nullptr);
  });
  // The repeat neither shows a mark nor uses up a number: S2 gets 2, not 3. This holds within one
  // line only; a later line that cites the same entry again does show its mark.
  EXPECT_NE(page.find("1850<a name=\"cite1.1\" href=\"#source1.1\">[1]</a>"
                      "<a name=\"cite1.2\" href=\"#source1.2\">[2]</a>\r\n"),
            std::string::npos)
      << page;
  // Matches links and anchors alike, so no third entry exists in any form.
  EXPECT_EQ(page.find("source1.3"), std::string::npos);

  // The heading carries the citations of the record and of its name as one line.
  Database("heading",
           "0 HEAD\n0 @I1@ INDI\n1 NAME Bo /Lee/\n2 SOUR @S1@\n1 SOUR @S1@\n1 SOUR @S2@\n"
           "0 @S1@ SOUR\n1 TITL One\n0 @S2@ SOUR\n1 TITL Two\n0 TRLR\n");
  GedcomDatabase* heading = nullptr;
  ASSERT_TRUE(OpenDatabase("heading", &heading));
  RecordList bo = ReadRecordById(heading, "I1");
  const std::string boPage = Render(kCgiPage, [&](const Page& written) {
    WritePersonSection(written, "I1", heading, &bo, "", "Bo Lee", nullptr);
  });
  // The record cites S1 and S2 and the name cites S1 again. The heading treats these three as one
  // line, which leaves the marks 1 and 2.
  EXPECT_NE(boPage.find("<h2>Bo Lee<a name=\"cite1.1\" href=\"#source1.1\">[1]</a>"
                        "<a name=\"cite1.2\" href=\"#source1.2\">[2]</a></h2>"),
            std::string::npos)
      << boPage;
  EXPECT_EQ(boPage.find("source1.3"), std::string::npos);
}
