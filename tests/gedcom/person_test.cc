/*
 * Checks how a person's name, event years and life span are read from a record tree, and how links
 * to that person are written for the CGI program and for the generated pages. The inputs are short
 * GEDCOM texts that pass through the real line reader before the functions under test see them.
 * Where the two program variants differ, a table holds one expected text for each. The link tests
 * share a fixture that supplies a language file and a database name; a derived fixture adds a
 * database file on disk, so that links can also be written from an identifier alone.
 */
#include "gedcom/person.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gedcom/database.h"
#include "gedcom/gedcom_lines.h"
#include "localisation/language.h"
#include "support/test_support.h"

using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// A person's record tree built from GEDCOM lines of level 1 and deeper.
RecordList Tree(const std::string& lines) {
  // Declared before the file, so the file is destroyed, and with it closed, before the directory
  // goes.
  TempDir dir;
  WriteFile(dir.File("p.ged"), lines);
  auto file = OpenBufferedFile(dir.File("p.ged"), true);
  RecordList tree;
  std::string line;
  // ReadSubTree starts from a line that has already been read, so the first line and its level are
  // fetched here and handed over.
  std::uint32_t level = ReadGedcomLine(*file, &line);
  ReadSubTree(*file, &tree, 1, &level, false, &line);
  return tree;
}

TEST(PersonTest, FormatNameRemovesTheSurnameSlashes) {
  struct Case {
    std::string name;
    std::string cgi;
    std::string generator;
  };
  // The first slash becomes a space unless the name starts there or a space precedes it; the last
  // slash is dropped and those between stay. So "a/b/c/d" gives "a b/cd". The CGI form also loses
  // trailing spaces, which the generator keeps.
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
    FormatName(&name);
    EXPECT_EQ(name, c.cgi);
    // FormatName works in place, so the second variant needs the raw name again.
    name = c.name;
    FormatName(&name, ProgramVariant::kGenerator);
    EXPECT_EQ(name, c.generator);
  }
}

TEST(PersonTest, TakeNameRemovesTheFirstNameLineAndFindNameKeepsIt) {
  RecordList tree = Tree("1 NAME John /Smith/\n1 NAME Johnny\n1 SEX M\n");
  std::string name;
  EXPECT_TRUE(FindName(tree.get(), &name));
  EXPECT_EQ(name, "John Smith");
  EXPECT_TRUE(TakeName(&tree, &name));
  EXPECT_EQ(name, "John Smith");
  // The second call yields "Johnny" because the first one unlinked its NAME line from the tree.
  EXPECT_TRUE(TakeName(&tree, &name));
  EXPECT_EQ(name, "Johnny");
  EXPECT_FALSE(TakeName(&tree, &name));
  // A failed call empties the string instead of leaving the previous name in it.
  EXPECT_EQ(name, "");
  // The head of the list was itself removed twice, which is why TakeName gets the address of the
  // tree.
  EXPECT_EQ(tree->text, "SEX M");
}

TEST(PersonTest, EventYearIsTheLastWordOfTheDate) {
  struct Case {
    std::string date;  // the DATE line under BIRT; empty for a BIRT without DATE
    std::string cgi;
    std::string generator;
  };
  // The generator keeps the text from the last space on, space included: "ABT 1850" gives " 1850",
  // but "1850" has no space to carry along. The CGI form drops that space and gives nothing for a
  // last word such as "1850/51".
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
    EXPECT_EQ(EventYear(tree.get(), "BIRT"), c.cgi);
    EXPECT_EQ(EventYear(tree.get(), "BIRT", ProgramVariant::kGenerator), c.generator);
    EXPECT_EQ(EventYear(tree.get(), "DEAT"), "");
  }
  // Only the first event counts; the tree is not changed.
  const RecordList tree = Tree("1 BIRT\n2 PLAC Y\n1 BIRT\n2 DATE 1900\n");
  EXPECT_EQ(EventYear(tree.get(), "BIRT"), "");
  EXPECT_EQ(tree->children->text, "PLAC Y");
}

TEST(PersonTest, LifespanJoinsTheYears) {
  struct Case {
    std::string lines;
    std::string cgi;
    std::string generator;
  };
  // The double space in "1850 -  1920" comes from the generator's year bringing its own leading
  // space. With only a death, the text starts at the dash. In the CGI form "1850/51" yields no
  // year, so with no death either the whole text is empty.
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
    EXPECT_EQ(Lifespan(tree.get()), c.cgi);
    EXPECT_EQ(Lifespan(tree.get(), ProgramVariant::kGenerator), c.generator);
  }
}

class PersonLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must exist before OpenLanguage runs. Its one text is what links show for a person without a
    // name.
    WriteFile(dir_.File("Tolvar.EN.lng"), "Brelok.NameNotRecorded (no name)\n");
    SetLanguageDirectory(dir_.Path());
    language_ = OpenLanguage("Tolvar", "EN");
    ASSERT_NE(language_, nullptr);
    db_.name = "smith";
  }
  void TearDown() override {
    CloseLanguage(&language_);
    // The directory setting outlives the fixture object, so it must not go on naming the temporary
    // directory.
    SetLanguageDirectory("");
  }

  // The CGI link of a person with these lines.
  std::string Link(const std::string& lines, const std::string& id, bool showLifespan,
                   std::uint32_t width, std::uint32_t* budget) {
    RecordList tree = Tree(lines);
    std::string written;
    {
      // The inner block ends the sink's life before the string is returned, so the result is
      // complete even if the sink holds text back until then.
      OutputSink out(&written);
      WritePersonLink(out, language_, &db_, id, showLifespan, &tree, width, budget);
    }
    return written;
  }

  std::string StaticLink(const std::string& lines, bool showLifespan, bool otherFile) {
    RecordList tree = Tree(lines);
    std::string written;
    {
      OutputSink out(&written);
      WriteStaticPersonLink(out, language_, &db_, "I1", showLifespan, otherFile, &tree);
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
  // A width of 0 leaves out the "&w=" part. A RESN of "privacy", in either letter case and before
  // or after the NAME line, removes the anchor but not the name or life span; another value such
  // as "locked" keeps the link.
  const Case cases[] = {
      {"plain", john, "I1", false, 0, "<a href=\"tolvar.cmd?D=smith&P=I1\">John Smith</a>"},
      {"width and lifespan", john, "I1", true, 80,
       "<a href=\"tolvar.cmd?D=smith&P=I1&w=80\">John Smith</a>&nbsp;&nbsp;1850 - 1920"},
      {"identifier escaped", john, "I<1>\"&", false, 0,
       "<a href=\"tolvar.cmd?D=smith&P=I&lt;1&gt;&quot;&amp;\">John Smith</a>"},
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
    // Writing a link lowers the budget, so each case starts with a fresh one.
    std::uint32_t budget = kUnlimitedBudget;
    EXPECT_EQ(Link(c.lines, c.id, c.showLifespan, c.width, &budget), c.expected);
  }
}

TEST_F(PersonLinkTest, DatabaseNameIsEscapedToo) {
  // Only the name's own characters are escaped; the "&" that separates the parameters stays as it
  // is.
  db_.name = "a&b<\"c\">";
  std::uint32_t budget = kUnlimitedBudget;
  EXPECT_EQ(Link("1 NAME X\n", "I1", false, 0, &budget),
            "<a href=\"tolvar.cmd?D=a&amp;b&lt;&quot;c&quot;&gt;&P=I1\">X</a>");
}

TEST_F(PersonLinkTest, BudgetCutsNamesAndRunsOut) {
  // Only the visible name counts against the budget, not the markup: "Al Bo" has 5 characters, so
  // 12 becomes 7. With 5 left, "John Smith" is cut to "John ", and at 0 the anchor is still
  // written, but empty.
  std::uint32_t budget = 12;
  EXPECT_EQ(Link("1 NAME Al /Bo/\n", "I1", false, 0, &budget),
            "<a href=\"tolvar.cmd?D=smith&P=I1\">Al Bo</a>");
  EXPECT_EQ(budget, 7u);
  budget = 5;
  EXPECT_EQ(Link("1 NAME John /Smith/\n", "I1", false, 0, &budget),
            "<a href=\"tolvar.cmd?D=smith&P=I1\">John </a>");
  EXPECT_EQ(budget, 0u);
  EXPECT_EQ(Link("1 NAME John /Smith/\n", "I2", false, 0, &budget),
            "<a href=\"tolvar.cmd?D=smith&P=I2\"></a>");
  EXPECT_EQ(budget, 0u);
}

TEST_F(PersonLinkTest, WithoutALanguageTheMissingNameIsEmpty) {
  // TearDown closes the same handle again afterwards, so a repeated close has to be harmless.
  CloseLanguage(&language_);
  std::uint32_t budget = kUnlimitedBudget;
  EXPECT_EQ(Link("1 SEX M\n", "I1", false, 0, &budget), "<a href=\"tolvar.cmd?D=smith&P=I1\"></a>");
}

TEST_F(PersonLinkTest, GeneratorLinksWithinTheGeneratedPages) {
  // The space behind the surname slash is deliberate: the generator's link text keeps it, as "John
  // Smith ".
  const std::string lines = "1 NAME John /Smith/ \n1 BIRT\n2 DATE 1850\n1 DEAT\n2 DATE ABT 1920\n";
  EXPECT_EQ(StaticLink(lines, false, false), "<a href=#I1>John Smith </a>");
  // With otherFile set, the target is the page named after the database; without it, just the
  // fragment within the current page.
  EXPECT_EQ(StaticLink(lines, true, true),
            "<a href=smith.html#I1>John Smith </a>&nbsp;&nbsp;1850 -  1920");
  EXPECT_EQ(StaticLink("1 RESN PRIVACY\n1 NAME Ann\n", false, true), "Ann");
  EXPECT_EQ(StaticLink("1 SEX F\n", false, false), "<a href=#I1>(no name)</a>");
}

// Adds a real database file to the link fixture, for the functions that look a person up by
// identifier.
class PersonLinkByIdTest : public PersonLinkTest {
 protected:
  void SetUp() override {
    PersonLinkTest::SetUp();
    std::filesystem::create_directory(dir_.File("data"));
    // The path is given with its closing slash, the same form that TearDown sets.
    SetDataDirectory(dir_.File("data") + "/");
    WriteFile(dir_.File("data/smith.GED"),
              "0 HEAD\n0 @I1@ INDI\n1 NAME John /Smith/\n1 BIRT\n2 DATE 1850\n"
              "0 @I2@ INDI\n1 RESN PRIVACY\n1 NAME Ann /Lee/\n0 TRLR\n");
    ASSERT_TRUE(OpenDatabase("smith", &file_db_));
  }
  void TearDown() override {
    // The databases are closed while the temporary directory still exists; file_db_ must not be
    // used after this.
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
    // The lookup ignores letter case, yet the link repeats the caller's spelling, "i1".
    WritePersonLinkById(out, language_, file_db_, "i1", 120);
    out.Write("|");
    WritePersonLinkById(out, language_, file_db_, "I2", 0);
    out.Write("|");
    // An identifier with no record still gives a link, with the language file's text as its name.
    WritePersonLinkById(out, language_, file_db_, "I9", 0);
    out.Write("|");
    // Four characters are enough for "John" and no more.
    std::uint32_t budget = 4;
    WritePersonLinkWithBudget(out, language_, file_db_, "I1", 0, &budget);
    out.Write("|");
    WriteStaticPersonLinkById(out, language_, file_db_, "I1", false);
  }
  EXPECT_EQ(written,
            "<a href=\"tolvar.cmd?D=smith&P=i1&w=120\">John Smith</a>|"
            "Ann Lee|"
            "<a href=\"tolvar.cmd?D=smith&P=I9\">(no name)</a>|"
            "<a href=\"tolvar.cmd?D=smith&P=I1\">John</a>|"
            "<a href=#I1>John Smith</a>");
}

}  // namespace
