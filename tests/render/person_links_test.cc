/*
 * Checks how a person's name, years and link are produced from GEDCOM records, in the CGI style
 * and in the generator style. FormatName, EventYear and Lifespan are tested alone first, then
 * WritePersonLink, which combines them, and finally the calls that look the person up by
 * identifier in an opened database. The link fixtures share one language file and collect the
 * output through an OutputSink into a string. A budget passed by pointer limits the characters of
 * a name and is lowered by what was written, so its value after the call is checked too.
 */
#include "render/person_links.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gedcom/database.h"
#include "localisation/language.h"
#include "render/person_names.h"
#include "support/record_text.h"
#include "support/test_support.h"

using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The lines start at level 1, without the person's own level 0 line, so NAME, BIRT and the like
// form the top of the list.
RecordList Tree(const std::string& lines) { return testing_support::RecordTreeFromText(lines); }

TEST(PersonTest, FormatNameRemovesTheSurnameSlashes) {
  struct Case {
    std::string name;
    std::string cgi;
    std::string generator;
  };
  // The first slash becomes a space unless one already stands before it or the name begins there,
  // and the last slash is removed. A slash between them stays: "a/b/c/d" gives "a b/cd". Spaces at
  // the end are dropped on a CGI page and kept by the generator.
  const Case cases[] = {
      {"John /Smith/", "John Smith", "John Smith"},
      {"John/Smith/ Jr.", "John Smith Jr.", "John Smith Jr."},
      {"/Smith/", "Smith", "Smith"},
      {"John /Smith/  ", "John Smith", "John Smith  "},
      {"John", "John", "John"},
      {"Anna  ", "Anna", "Anna  "},
      {"A/B", "A B", "A B"},
      {"/", "", ""},
      {"a/b/c/d", "a b/cd", "a b/cd"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    FormatName(&name, kCgiPage);
    EXPECT_EQ(name, c.cgi);
    // FormatName edits the string in place, so the original is needed again for the second style.
    name = c.name;
    FormatName(&name, kGeneratorPage);
    EXPECT_EQ(name, c.generator);
  }
}

TEST(PersonTest, TakeNameRemovesTheFirstNameLineAndFindNameKeepsIt) {
  RecordList tree = Tree("1 NAME John /Smith/\n1 NAME Johnny\n1 SEX M\n");
  std::string name;
  EXPECT_TRUE(FindName(tree.get(), &name, kCgiPage));
  EXPECT_EQ(name, "John Smith");
  EXPECT_TRUE(TakeName(&tree, &name, kCgiPage));
  EXPECT_EQ(name, "John Smith");
  // The first NAME line is gone, so the same call now gives the second.
  EXPECT_TRUE(TakeName(&tree, &name, kCgiPage));
  EXPECT_EQ(name, "Johnny");
  // A failed take also empties the output string, so no earlier name remains in it.
  EXPECT_FALSE(TakeName(&tree, &name, kCgiPage));
  EXPECT_EQ(name, "");
  // Both NAME lines were removed and the rest of the list is still there.
  EXPECT_EQ(tree->text, "SEX M");
}

TEST(PersonTest, EventYearIsTheLastWordOfTheDate) {
  struct Case {
    std::string date;  // the DATE line under BIRT; empty for a BIRT without DATE
    std::string cgi;
    std::string generator;
  };
  // The generator takes everything from the last space on, the space included: "ABT 1850" gives "
  // 1850". The CGI style takes what follows the space and keeps it only if it is a plain number,
  // so "1850/51" gives nothing. A date ending in a space has an empty last word.
  const Case cases[] = {
      {"12 MAR 1850", "1850", " 1850"},
      {"ABT 1850", "1850", " 1850"},
      {"BET 1850 AND 1860", "1860", " 1860"},
      {"1850", "1850", "1850"},
      {"1850/51", "", "1850/51"},
      {"MAR 1850/51", "", " 1850/51"},
      {"1850 ", "", " "},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const RecordList tree =
        Tree("1 NAME X\n1 BIRT\n" + (c.date.empty() ? "2 PLAC Y\n" : "2 DATE " + c.date + "\n"));
    EXPECT_EQ(EventYear(tree.get(), "BIRT", kCgiPage), c.cgi);
    EXPECT_EQ(EventYear(tree.get(), "BIRT", kGeneratorPage), c.generator);
    EXPECT_EQ(EventYear(tree.get(), "DEAT", kCgiPage), "");
  }
  // Only the first event counts; the tree is not changed.
  const RecordList tree = Tree("1 BIRT\n2 PLAC Y\n1 BIRT\n2 DATE 1900\n");
  // The search stops at the first BIRT even though it has no DATE. The 1900 under the second is
  // not used.
  EXPECT_EQ(EventYear(tree.get(), "BIRT", kCgiPage), "");
  EXPECT_EQ(tree->children->text, "PLAC Y");
}

TEST(PersonTest, LifespanJoinsTheYears) {
  struct Case {
    std::string lines;
    std::string cgi;
    std::string generator;
  };
  // The generator's double space in "1850 -  1920" is the separator's own plus the one EventYear
  // leaves before the year. A date without a usable year counts as unknown, so "ABT 1850/51" gives
  // no dash in the CGI style.
  const Case cases[] = {
      {"1 BIRT\n2 DATE 1850\n1 DEAT\n2 DATE 3 MAY 1920\n", "1850 - 1920", "1850 -  1920"},
      {"1 BIRT\n2 DATE 1850\n", "1850 - ", "1850 - "},
      {"1 DEAT\n2 DATE 1920\n", "- 1920", "- 1920"},
      {"1 BIRT\n2 DATE ABT 1850/51\n", "", " 1850/51 - "},
      {"1 NAME X\n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const RecordList tree = Tree(c.lines);
    EXPECT_EQ(Lifespan(tree.get(), kCgiPage), c.cgi);
    EXPECT_EQ(Lifespan(tree.get(), kGeneratorPage), c.generator);
  }
}

class PersonLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This key supplies the text shown for a person without a name, and it is the sole text these
    // tests need.
    WriteFile(dir_.File("Tolvar.EN.lng"), "Brelok.NameNotRecorded (no name)\n");
    SetLanguageDirectory(dir_.Path());
    language_ = OpenLanguage("Tolvar", "EN");
    ASSERT_NE(language_, nullptr);
    // No database file is opened. The link needs just the name, because the records are handed
    // over by the test.
    db_.name = "smith";
  }
  void TearDown() override {
    CloseLanguage(&language_);
    SetLanguageDirectory("");
  }

  // The CGI link of a person with these lines.
  std::string Link(const std::string& lines, const std::string& id, bool showLifespan,
                   std::uint32_t width, std::uint32_t* budget, bool utf8 = false) {
    RecordList tree = Tree(lines);
    std::string written;
    {
      // The inner block ends the sink's life before `written` is returned, so the string is
      // complete at that point.
      OutputSink out(&written);
      const Page page{
          .out = out, .style = kCgiPage, .language = language_, .width = width, .utf8 = utf8};
      WritePersonLink(page, &db_, id, showLifespan, &tree, budget);
    }
    return written;
  }

  // The generator's link of the person I1 with these lines; `otherFile` puts it into another
  // database than the page's.
  std::string StaticLink(const std::string& lines, bool showLifespan, bool otherFile) {
    RecordList tree = Tree(lines);
    std::string written;
    GedcomDatabase other;
    {
      OutputSink out(&written);
      const Page page{.out = out,
                      .style = kGeneratorPage,
                      .language = language_,
                      .mainDatabase = otherFile ? &other : &db_};
      // The target depends on mainDatabase: the page's own database gives "#I1", another one gives
      // "smith.html#I1". No budget is passed, and the names come out whole.
      WritePersonLink(page, &db_, "I1", showLifespan, &tree, nullptr);
    }
    return written;
  }

  TempDir dir_;
  LanguageHandle language_ = nullptr;
  GedcomDatabase db_;
};

TEST_F(PersonLinkTest, CgiLinkCarriesDatabasePersonAndWidth) {
  struct Case {
    std::string name;
    std::string lines;
    std::string id;
    bool showLifespan;
    std::uint32_t width;
    std::string expected;
  };
  const std::string john = "1 NAME John /Smith/\n1 BIRT\n2 DATE 1850\n1 DEAT\n2 DATE 1920\n";
  // RESN privacy, in either case and before or after the NAME line, leaves out the link but still
  // shows name and years; another restriction changes nothing. A name that is empty once its
  // slashes are removed counts as missing. Width 0 means no w parameter. When years are wanted but
  // unknown, the two spaces are still written.
  const Case cases[] = {
      {"plain", john, "I1", false, 0, "<a href=\"tolvar.cmd?D=smith&P=I1\">John Smith</a>"},
      {"width and lifespan", john, "I1", true, 80,
       "<a href=\"tolvar.cmd?D=smith&P=I1&w=80\">John Smith</a>&nbsp;&nbsp;1850 - 1920"},
      {"identifier escaped", john, "I<1>\"&", false, 0,
       "<a href=\"tolvar.cmd?D=smith&P=I%3C1%3E%22%26\">John Smith</a>"},
      {"identifier cut to 23", john, std::string(30, 'i'), false, 0,
       "<a href=\"tolvar.cmd?D=smith&P=" + std::string(23, 'i') + "\">John Smith</a>"},
      {"private", "1 NAME Ann /Lee/\n1 RESN privacy\n1 BIRT\n2 DATE 1990\n", "I2", true, 0,
       "Ann Lee&nbsp;&nbsp;1990 - "},
      {"private in capitals", "1 RESN PRIVACY\n1 NAME Ann /Lee/\n", "I2", false, 0, "Ann Lee"},
      {"other restriction", "1 RESN locked\n1 NAME Ann /Lee/\n", "I2", false, 0,
       "<a href=\"tolvar.cmd?D=smith&P=I2\">Ann Lee</a>"},
      {"no name line", "1 SEX F\n", "I3", false, 0,
       "<a href=\"tolvar.cmd?D=smith&P=I3\">(no name)</a>"},
      {"empty name", "1 NAME //\n", "I3", false, 0,
       "<a href=\"tolvar.cmd?D=smith&P=I3\">(no name)</a>"},
      {"no lifespan known", "1 NAME X\n", "I4", true, 0,
       "<a href=\"tolvar.cmd?D=smith&P=I4\">X</a>&nbsp;&nbsp;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t budget = kUnlimitedBudget;
    EXPECT_EQ(Link(c.lines, c.id, c.showLifespan, c.width, &budget), c.expected);
  }
}

TEST_F(PersonLinkTest, HostileTextCannotLeaveItsPlace) {
  // Database names and identifiers are percent-encoded inside the link, names and years are
  // written as HTML text: nothing from a file can open an element or an attribute.
  db_.name = "a&b<\"c\">";
  std::uint32_t budget = kUnlimitedBudget;
  // The CGI style accepts only a number as the year, so the date "<b>" leaves just the two spaces.
  EXPECT_EQ(Link("1 NAME <img src=x onerror=f()> \"Bo\" & Co\n1 BIRT\n2 DATE <b>\n", "I 1;%", true,
                 0, &budget),
            "<a href=\"tolvar.cmd?D=a%26b%3C%22c%22%3E&P=I%201%3B%25\">"
            "&lt;img src=x onerror=f()&gt; \"Bo\" &amp; Co</a>&nbsp;&nbsp;");
  // The generator writes the last word of a date whatever it is, so escaping has to deal with it
  // here. Its href has no quotes, so a space or ">" would end the value if it were not
  // percent-encoded.
  EXPECT_EQ(StaticLink("1 NAME A<b>\n1 DEAT\n2 DATE ABT <i>\n", true, true),
            "<a href=a%26b%3C%22c%22%3E.html#I1>A&lt;b&gt;</a>&nbsp;&nbsp;-  &lt;i&gt;");
}

TEST_F(PersonLinkTest, BudgetCutsNamesAndRunsOut) {
  std::uint32_t budget = 12;
  EXPECT_EQ(Link("1 NAME Al /Bo/\n", "I1", false, 0, &budget),
            "<a href=\"tolvar.cmd?D=smith&P=I1\">Al Bo</a>");
  // "Al Bo" without its slashes has five characters, and 12 - 5 leaves 7. The markup of the link
  // costs nothing.
  EXPECT_EQ(budget, 7u);
  budget = 5;
  // "John Smith" is cut after five characters, the space included, which uses the budget up.
  EXPECT_EQ(Link("1 NAME John /Smith/\n", "I1", false, 0, &budget),
            "<a href=\"tolvar.cmd?D=smith&P=I1\">John </a>");
  EXPECT_EQ(budget, 0u);
  // With nothing left the link is still written, with an empty text.
  EXPECT_EQ(Link("1 NAME John /Smith/\n", "I2", false, 0, &budget),
            "<a href=\"tolvar.cmd?D=smith&P=I2\"></a>");
  EXPECT_EQ(budget, 0u);
}

TEST_F(PersonLinkTest, BudgetCountsCharactersInAUtf8Page) {
  // "Zoë" with a precomposed e-diaeresis, and "Zoe" + combining diaeresis: three characters each.
  const std::string precomposed = "Zo\xC3\xAB Li";
  // The mark costs nothing and stays with its letter: budget 3 shows all of "Zoe" plus the mark,
  // budget 2 stops before the "e". The precomposed name has six characters in seven bytes, so a
  // budget of 10 leaves 4 on a UTF-8 page and 3 on an 8-bit one, where a cut can fall inside a
  // letter.
  const std::string combining = "Zoe\xCC\x88 Li";
  struct Case {
    std::string name;
    bool utf8;
    std::uint32_t budget;
    std::string shown;
    std::uint32_t left;
  };
  const Case cases[] = {
      {precomposed, true, 3, "Zo\xC3\xAB", 0},  {precomposed, true, 10, precomposed, 4},
      {combining, true, 3, "Zoe\xCC\x88", 0},   {combining, true, 2, "Zo", 0},
      {precomposed, false, 3, "Zo\xC3", 0},  // an 8-bit page: a byte is a character
      {precomposed, false, 10, precomposed, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::uint32_t budget = c.budget;
    EXPECT_EQ(Link("1 NAME " + c.name + "\n", "I1", false, 0, &budget, c.utf8),
              "<a href=\"tolvar.cmd?D=smith&P=I1\">" + c.shown + "</a>");
    EXPECT_EQ(budget, c.left);
  }
}

TEST_F(PersonLinkTest, WithoutALanguageTheMissingNameIsEmpty) {
  // The page then carries a null handle, the placeholder text comes back empty, and the person can
  // still be reached through the link.
  CloseLanguage(&language_);
  std::uint32_t budget = kUnlimitedBudget;
  EXPECT_EQ(Link("1 SEX M\n", "I1", false, 0, &budget), "<a href=\"tolvar.cmd?D=smith&P=I1\"></a>");
}

TEST_F(PersonLinkTest, GeneratorLinksWithinTheGeneratedPages) {
  const std::string lines = "1 NAME John /Smith/ \n1 BIRT\n2 DATE 1850\n1 DEAT\n2 DATE ABT 1920\n";
  // The NAME line ends in a space, which the generator keeps inside the link.
  EXPECT_EQ(StaticLink(lines, false, false), "<a href=#I1>John Smith </a>");
  EXPECT_EQ(StaticLink(lines, true, true),
            "<a href=smith.html#I1>John Smith </a>&nbsp;&nbsp;1850 -  1920");
  EXPECT_EQ(StaticLink("1 RESN PRIVACY\n1 NAME Ann\n", false, true), "Ann");
  EXPECT_EQ(StaticLink("1 SEX F\n", false, false), "<a href=#I1>(no name)</a>");
}

class PersonLinkByIdTest : public PersonLinkTest {
 protected:
  void SetUp() override {
    // The base setup comes first, since it opens the language that the links below need.
    PersonLinkTest::SetUp();
    std::filesystem::create_directory(dir_.File("data"));
    // The path ends in "/", as the default restored in TearDown does.
    SetDataDirectory(dir_.File("data") + "/");
    WriteFile(dir_.File("data/smith.GED"),
              "0 HEAD\n0 @I1@ INDI\n1 NAME John /Smith/\n1 BIRT\n2 DATE 1850\n"
              "0 @I2@ INDI\n1 RESN PRIVACY\n1 NAME Ann /Lee/\n0 TRLR\n");
    ASSERT_TRUE(OpenDatabase("smith", &file_db_));
  }
  void TearDown() override {
    // Databases are closed before the data directory is reset and the base class closes the
    // language, the reverse of the setup.
    CloseAllDatabases();
    SetDataDirectory("data/");
    PersonLinkTest::TearDown();
  }
  GedcomDatabase* file_db_ = nullptr;
};

TEST_F(PersonLinkByIdTest, LinksAreWrittenFromTheRecordInTheDatabase) {
  std::string written;
  {
    OutputSink out(&written);
    const Page wide{.out = out, .style = kCgiPage, .language = language_, .width = 120};
    const Page page{.out = out, .style = kCgiPage, .language = language_};
    // mainDatabase is the database the link points into, so the generated link is a bare fragment
    // without a file name.
    const Page generated{
        .out = out, .style = kGeneratorPage, .language = language_, .mainDatabase = file_db_};
    // The lookup ignores case and finds I1, but the link carries the identifier as it was asked
    // for: P=i1.
    WritePersonLinkById(wide, file_db_, "i1");
    out.Write("|");
    WritePersonLinkById(page, file_db_, "I2");
    out.Write("|");
    // An identifier without a record is no error: it gives a link with the text for a missing
    // name.
    WritePersonLinkById(page, file_db_, "I9");
    out.Write("|");
    // Four characters are enough for "John" and cut off the rest of "John Smith".
    std::uint32_t budget = 4;
    WritePersonLinkWithBudget(page, file_db_, "I1", &budget);
    out.Write("|");
    WritePersonLinkById(generated, file_db_, "I1");
  }
  EXPECT_EQ(written,
            "<a href=\"tolvar.cmd?D=smith&P=i1&w=120\">John Smith</a>|"
            "Ann Lee|"
            "<a href=\"tolvar.cmd?D=smith&P=I9\">(no name)</a>|"
            "<a href=\"tolvar.cmd?D=smith&P=I1\">John</a>|"
            "<a href=#I1>John Smith</a>");
}

}  // namespace
