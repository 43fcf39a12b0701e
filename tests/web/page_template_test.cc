/*
 * Checks template expansion against expected text: escapes in one line, whole files, nested
 * includes, and the search for the file belonging to a database and language. The fixture helpers
 * collect output in a string through an OutputSink and read it once the sink's scope has closed.
 * Template files are mostly written with LF line ends, yet the expected pages have CR LF, because
 * line ends are rewritten on the way. The language directory is set outside any object, so the
 * fixture sets it before opening the texts and resets it at the end.
 */
#include "web/page_template.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "localisation/language.h"
#include "support/test_support.h"
#include "support/working_directory.h"

namespace {

using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::WriteFile;

std::string Repeat(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Day and month both have one digit, so a leading zero in the output would show up: "%d" must give
// "7 March 2005".
constexpr CalendarDay kMarch7 = {.year = 2005, .month = 3, .day = 7};

// The shipped English texts (for the month names), opened once per test.
class TemplateTest : public ::testing::Test {
 protected:
  // The directory must be set before the language is opened, since OpenLanguage gets only a
  // program name and a code and no path.
  TemplateTest() {
    SetLanguageDirectory(SourceDir() + "/lang");
    english_ = OpenLanguage("Tolvar", "EN");
  }
  // The directory setting outlives the fixture object, so it is put back here. Tests that point it
  // at a folder of their own rely on this as well.
  ~TemplateTest() override {
    CloseLanguage(&english_);
    SetLanguageDirectory("");
  }

  // Expands a single line with the date fixed to kMarch7, so "%d" does not depend on the clock.
  // The inner block ends the sink before the string is returned, so nothing is still held back in
  // the sink.
  std::string Expand(std::string_view line, std::string_view version = kTolvarVersion) {
    std::string page;
    {
      OutputSink out(&page);
      ExpandTemplateLine({.out = out, .language = english_, .version = version, .today = kMarch7},
                         line);
    }
    return page;
  }

  // Same pattern as Expand, but for a whole file, and with the version fixed: "%v" in a copied
  // file gives "2.1".
  std::string Copy(const std::string& fileName) {
    std::string page;
    {
      OutputSink out(&page);
      CopyTemplateFile(
          {.out = out, .language = english_, .version = kTolvarVersion, .today = kMarch7},
          fileName);
    }
    return page;
  }

  LanguageHandle english_ = nullptr;
  TempDir dir_;
};

TEST_F(TemplateTest, EscapesOfOneLine) {
  ASSERT_NE(english_, nullptr);
  struct Case {
    std::string_view line;
    std::string_view written;
  };
  // Escapes are consumed in pairs from the left: "%%%%" is two pairs and gives "%%", while in
  // "%%v" the pair is used up and "v" stays plain text. Letters with no meaning, capitals
  // included, keep their percent sign; a percent sign at the very end is dropped.
  const Case cases[] = {
      {"Version %v, %d", "Version 2.1, 7 March 2005"},
      {"100%", "100"},
      {"50%%", "50%"},
      {"%%%%", "%%"},
      {"%x and %D and %V", "%x and %D and %V"},
      {"%", ""},
      {"%%v", "%v"},
      {"no escape at all", "no escape at all"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    EXPECT_EQ(Expand(c.line), c.written);
  }
  EXPECT_EQ(Expand("%v", kVesmarkVersion), "1.5");
}

TEST_F(TemplateTest, CurrentDateWritesTheMonthNameWithoutLeadingZeros) {
  struct Case {
    CalendarDay day;
    std::string_view written;
  };
  // Months 0 and 13 lie just outside the range at either end and must give the placeholder text
  // instead of a name.
  const Case cases[] = {
      {{.year = 2005, .month = 3, .day = 7}, "7 March 2005"},
      {{.year = 1999, .month = 12, .day = 31}, "31 December 1999"},
      {{.year = 2024, .month = 1, .day = 1}, "1 January 2024"},
      {{.year = 2024, .month = 13, .day = 1}, "1 (unknown month) 2024"},
      {{.year = 2024, .month = 0, .day = 9}, "9 (unknown month) 2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written));
    std::string page;
    {
      OutputSink out(&page);
      WriteCurrentDate(out, english_, c.day);
    }
    EXPECT_EQ(page, c.written);
  }
}

TEST_F(TemplateTest, MonthNamesAreCutTo32Characters) {
  TempDir languages;
  WriteFile(languages.File("Tolvar.XX.lng"),
            "month.5 " + std::string(31, 'a') + "bcd\n");  // 34 characters
  // Replaces the fixture's directory; english_ is already open by then. The file name
  // "Tolvar.XX.lng" is made up of the two arguments of OpenLanguage below.
  SetLanguageDirectory(languages.Path());
  LanguageHandle long_names = OpenLanguage("Tolvar", "XX");
  ASSERT_NE(long_names, nullptr);
  std::string page;
  {
    OutputSink out(&page);
    WriteCurrentDate(out, long_names, {.year = 2000, .month = 5, .day = 2});
  }
  // The fixture closes only english_, so this second handle has to be closed here.
  CloseLanguage(&long_names);
  // Of the 34 characters the first 32 remain, the 31 letters "a" and the "b"; "c" and "d" are cut
  // off.
  EXPECT_EQ(page, "2 " + std::string(31, 'a') + "b 2000");
}

TEST_F(TemplateTest, TodayComesFromTheClock) {
  // The real date is not known here, so only ranges are checked. The test fails on a machine whose
  // clock stands before 2024.
  const CalendarDay today = Today();
  EXPECT_GE(today.year, 2024u);
  EXPECT_GE(today.month, 1u);
  EXPECT_LE(today.month, 12u);
  EXPECT_GE(today.day, 1u);
  EXPECT_LE(today.day, 31u);
}

TEST_F(TemplateTest, IncludesByQuotedAndUnquotedNames) {
  WriteFile(dir_.File("extra.txt"), "[extra %v]\n");
  WriteFile(dir_.File("my file.txt"), "spaced\n");
  const std::string extra = dir_.File("extra.txt");
  const std::string spaced = dir_.File("my file.txt");
  struct Case {
    std::string line;
    std::string written;
  };
  // An unquoted name ends at the first space, and that space is written after the included text;
  // these rows therefore need a temporary directory without spaces in its path. An included line
  // brings its own CR LF, so the rest of the including line lands on a new line.
  const std::vector<Case> cases = {
      {"%i" + extra + " more", "[extra 2.1]\r\n more"},
      {"%i'" + spaced + "'x", "spaced\r\nx"},
      {"%i\"" + spaced + "\"x", "spaced\r\nx"},
      {"a%i" + extra, "a[extra 2.1]\r\n"},
      {"%i'" + spaced, "spaced\r\n"},  // no closing quote: the name runs to the end
      {"<%i" + dir_.File("missing.txt") + " >", "< >"},
      {"<%i >", "< >"},  // an empty name includes nothing
      {"<%i", "<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Expand(c.line), c.written);
  }
}

TEST_F(TemplateTest, SelfInclusionStopsAfterEightNestedIncludes) {
  const std::string self = dir_.File("self");
  // The include stands at the end of the line, so each copy writes its "x" before going deeper,
  // and the line ends follow as the copies return: first nine "x", then nine CR LF.
  WriteFile(self, "x%i" + self + "\n");
  // The template itself and eight nested copies write "x"; the ninth include writes nothing.
  EXPECT_EQ(Copy(self), std::string(9, 'x') + Repeat("\r\n", 9));

  // Two files including each other count every level the same way.
  const std::string a = dir_.File("a");
  const std::string b = dir_.File("b");
  WriteFile(a, "A%i" + b + "\n");
  WriteFile(b, "B%i" + a + "\n");
  const std::string page = Copy(a);
  // File a is the outermost of the nine levels, so the letters start and end with "A": five from a
  // and four from b.
  EXPECT_EQ(page.substr(0, 9), "ABABABABA");
  EXPECT_EQ(page.substr(9), Repeat("\r\n", 9));
}

TEST_F(TemplateTest, FileLinesCtrlZAndLastLineWithoutLineFeed) {
  struct Case {
    std::string_view name;
    std::string content;
    std::string written;
  };
  // Ctrl-Z ends the file only as the first character of a line; elsewhere it is copied. A last
  // line without a line feed still gets CR LF, while an empty file writes nothing, not even a line
  // end.
  const std::vector<Case> cases = {
      {"plain", "one\ntwo\n", "one\r\ntwo\r\n"},
      {"crlf", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"no final line feed", "one\ntwo", "one\r\ntwo\r\n"},
      {"empty lines kept", "\n\nx\n", "\r\n\r\nx\r\n"},
      {"Ctrl-Z starts a line", "one\n\x1Atail\nnever\n", "one\r\n"},
      {"Ctrl-Z inside a line", "a\x1A b\nc\n", "a\x1A b\r\nc\r\n"},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const std::string path = dir_.File("t");
    WriteFile(path, c.content);
    EXPECT_EQ(Copy(path), c.written);
  }
  EXPECT_EQ(Copy(dir_.File("does-not-exist")), "");
}

TEST_F(TemplateTest, LinesAreCutAt1024Characters) {
  const std::string path = dir_.File("long");
  struct Case {
    std::size_t length;
    std::size_t kept;
  };
  // The lengths sit on both sides of the limit: 1024 fits whole, 1025 loses one character. The
  // line "next" shows that the excess is skipped and does not turn into a line of its own.
  for (const Case c : {Case{1023, 1023}, Case{1024, 1024}, Case{1025, 1024}, Case{5000, 1024}}) {
    SCOPED_TRACE(c.length);
    WriteFile(path, std::string(c.length, 'a') + "\nnext\n");
    EXPECT_EQ(Copy(path), std::string(c.kept, 'a') + "\r\nnext\r\n");
  }
  // An escape cut in half at the limit: the lone "%" at the end writes nothing.
  WriteFile(path, std::string(1023, 'a') + "%v\n");
  EXPECT_EQ(Copy(path), std::string(1023, 'a') + "\r\n");
  // The same through ExpandTemplateLine directly.
  EXPECT_EQ(Expand(std::string(1022, 'a') + "%vzz"), std::string(1022, 'a') + "2.1");
}

// Template names are relative to the working directory, as on a site.
class PageTemplateSearch : public InWorkingDirectory {};

TEST_F(PageTemplateSearch, FirstExistingNameWins) {
  ASSERT_EQ(mkdir("data", 0755), 0);
  // The names stand in search order: database with language, database alone, language alone, then
  // the general one. Each file contains its own name, so the page tells which file was taken.
  const std::vector<std::string> names = {"data/family.header.de", "data/family.header",
                                          "header.de", "header"};
  // Remove the names one by one from the front: each time the next one is taken.
  for (const std::string& name : names) WriteFile(name, name + "\n");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string page;
    {
      OutputSink out(&page);
      WritePageTemplate({.out = out, .version = kTolvarVersion, .today = kMarch7}, "header",
                        "family", "de", "data/");
    }
    EXPECT_EQ(page, name + "\r\n");
    // Deleting the name just found exposes the next one. After four rounds none is left, and the
    // last call must write nothing.
    ASSERT_TRUE(DeleteFile(name));
  }
  std::string page;
  {
    OutputSink out(&page);
    WritePageTemplate({.out = out, .version = kTolvarVersion}, "header", "family", "de", "data/");
  }
  EXPECT_EQ(page, "");
}

TEST_F(PageTemplateSearch, UnsafeDatabaseNamesAndLanguageCodesAreNotUsedInNames) {
  ASSERT_EQ(mkdir("data", 0755), 0);
  // The decoys with an empty part sit exactly where pasting in an empty database name
  // ("data/.footer") or an empty code ("footer.") would lead.
  WriteFile("footer", "plain\n");
  WriteFile("data/.footer", "empty database name\n");
  WriteFile("footer.", "empty code\n");
  WriteFile("data/..footer", "dots\n");
  struct Case {
    std::string_view database;
    std::string_view code;
  };
  // In each pair both the database and the code are unusable, so the search has to fall through to
  // the plain "footer".
  for (const Case c : {Case{"", ""}, Case{"..", "x/y"}, Case{"../data/", "../footer"}}) {
    SCOPED_TRACE(std::string(c.database) + "|" + std::string(c.code));
    std::string page;
    {
      OutputSink out(&page);
      WritePageTemplate({.out = out, .version = kTolvarVersion}, "footer", c.database, c.code,
                        "data/");
    }
    EXPECT_EQ(page, "plain\r\n");
  }
}

}  // namespace
