// The CGI program as a web server runs it: an environment in, a response out, in a site
// directory holding data/ and the templates.
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The text with every LF turned into CR LF (expected pages are written with LF).
std::string Crlf(std::string_view text) {
  // Expects bare LF: a text that already holds CR LF would come out with CR CR LF.
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The fixed date stands in the error page's header lines, where no database file supplies a time.
constexpr std::string_view kHeaderLines1980 =
    "Last-Modified: Tue, 01 Jan 1980 00:00:00 GMT\n"
    "Cache-Control: max-age=3600, must-revalidate\n";

constexpr std::string_view kViewportLine =
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";

constexpr std::string_view kColouredBody =
    "<body text=\"#000000\" bgcolor=\"#FFFFCC\" link=\"#0000EE\" vlink=\"#551A8B\" "
    "alink=\"#FF0000\">";

// Only John has dates, so his title carries "1850 - 1921" while Ann's is the name alone.
const std::string kFamily =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @I1@ INDI\n1 NAME John /Smith/\n1 SEX M\n1 BIRT\n2 DATE 1850\n1 DEAT\n2 DATE 1921\n"
    "1 FAMS @F1@\n"
    "0 @I2@ INDI\n1 NAME Mary /Jones/\n1 SEX F\n1 FAMS @F1@\n"
    "0 @I3@ INDI\n1 NAME Ann /Smith/\n1 SEX F\n1 FAMC @F1@\n"
    "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n"
    "0 TRLR\n";

// A site in a temporary directory: data/family.GED, and templates written by the tests.
class TolvarRun : public ::testing::Test {
 protected:
  TolvarRun() {
    mkdir(site_.File("data").c_str(), 0755);
    WriteFile(site_.File("data/family.GED"), kFamily);
  }

  ProgramResult Run(const std::string* query, const std::string& language = "en",
                    const std::string& shellPrefix = "") {
    ProgramRun run;
    run.program = TOLVAR_PATH;
    run.workingDirectory = site_.Path();
    run.environment["TZ"] = "UTC";
    run.environment["HTTP_ACCEPT_LANGUAGE"] = language;
    if (query != nullptr) {
      run.environment["QUERY_STRING"] = *query;
    } else {
      run.unsetEnvironment.push_back("QUERY_STRING");
    }
    run.shellPrefix = shellPrefix;
    return RunProgram(run);
  }
  ProgramResult Run(const std::string& query, const std::string& language = "en") {
    return Run(&query, language);
  }
  // A request that carries If-Modified-Since.
  ProgramResult RunSince(const std::string& query, const std::string& since) {
    ProgramRun run;
    run.program = TOLVAR_PATH;
    run.workingDirectory = site_.Path();
    run.environment["TZ"] = "UTC";
    run.environment["HTTP_ACCEPT_LANGUAGE"] = "en";
    run.environment["QUERY_STRING"] = query;
    run.environment["HTTP_IF_MODIFIED_SINCE"] = since;
    return RunProgram(run);
  }

  // The page without its header lines (everything behind the empty line).
  static std::string Page(const ProgramResult& result) {
    // The first empty line ends the header lines; later ones belong to the page. Adding 4 skips
    // its CR LF CR LF. Without an empty line the result is empty, so a check for expected text
    // fails.
    const std::size_t end = result.standardOutput.find("\r\n\r\n");
    return end == std::string::npos ? "" : result.standardOutput.substr(end + 4);
  }

  TempDir site_;
};

TEST_F(TolvarRun, NoQueryStringGivesTheErrorPage) {
  const ProgramResult result = Run(nullptr);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.standardOutput,
            Crlf("Status: 404 Not Found\n" + std::string(kHeaderLines1980) +
                 "Content-type: text/html; charset=IBM850\n"
                 "\n"
                 "<html><head><title>\n"
                 "Record not found</title>\n" +
                 std::string(kViewportLine) + "\n</head>\n" +
                 std::string(kColouredBody) +
                 "\n"
                 "<h2>Record not found</h2>\n"
                 "The requested database does not exist or could not be opened.\n"
                 "<br>Database = '', \n"
                 "ID = '\n"
                 "', Query string = \n"
                 "</body></html>\n"));
}

TEST_F(TolvarRun, ErrorPageEscapesTheRequestTexts) {
  const ProgramResult result = Run("D=no<such&P=I<1\"&x=<script>");
  EXPECT_EQ(result.exitStatus, 0);
  const std::string page = Page(result);
  // The & separates parameters but is also echoed in the query string, where it must become &amp;.
  // P=I<1" is thus shown twice, once as the ID and once inside the query, escaped both times.
  EXPECT_NE(page.find("<br>Database = 'no&lt;such', \r\n"
                      "ID = 'I&lt;1&quot;\r\n"
                      "', Query string = D=no&lt;such&amp;P=I&lt;1&quot;&amp;x=&lt;script&gt;\r\n"),
            std::string::npos)
      << page;
  // The x parameter reaches the page only through the echoed query string, so this covers that
  // path by itself.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
}

TEST_F(TolvarRun, TitlesAndBodyTagsFollowTheView) {
  struct Case {
    std::string query;
    std::string title;
    bool coloured;
  };
  const std::vector<Case> cases = {
      {"D=family&P=I1", "John Smith&nbsp;&nbsp;1850 - 1921", true},
      {"D=Family&P=i3", "Ann Smith", true},
      {"D=family&P=I1&V=A", "Ancestors of John Smith&nbsp;&nbsp;1850 - 1921", false},
      {"D=family&P=I1&V=A+", "Ancestors of John Smith&nbsp;&nbsp;1850 - 1921", true},
      {"D=family&P=I1&V=D", "Descendants of John Smith&nbsp;&nbsp;1850 - 1921", false},
      {"D=family&V=E", "List of all people", false},
      {"D=family&V=E+", "List of all people", true},
      {"D=family&P=I1&V=G", "List of all people in all linked databases", false},
      {"D=family&V=S", "Surnames", false},
      {"D=family&V=S&N=Smith", "Surname Smith", false},
      {"D=family&V=F&N=ann+smith", "Find a person: ann smith", false},
      {"D=family&V=F&N=%3Cb%3E", "Find a person: &lt;b&gt;", false},
      {"D=family&V=F&N=--", "Surnames", false},
      {"D=family&V=F", "Surnames", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const ProgramResult result = Run(c.query);
    EXPECT_EQ(result.exitStatus, 0);
    const std::string page = Page(result);
    EXPECT_EQ(page.substr(0, page.find("</head>") + 9),
              Crlf("<html><head><title>\n" + c.title + "</title>\n" + std::string(kViewportLine) +
                   "\n</head>\n"));
    const std::string body = c.coloured ? std::string(kColouredBody) : "<body>";
    EXPECT_NE(page.find("</head>\r\n" + body + "\r\n"), std::string::npos);
    EXPECT_TRUE(page.ends_with("</body></html>\r\n"));
    EXPECT_TRUE(result.standardOutput.starts_with("Last-Modified: "));
    EXPECT_NE(result.standardOutput.find("Content-type: text/html; charset=UTF-8\r\n"),
              std::string::npos);
  }
}

// An unknown database, and a view of one person whose identifier no record carries, answer
// "404 Not Found" with a page that says so; every other answer has no status line (200). A
// family's identifier is a record, so its page is an answer too.
TEST_F(TolvarRun, StatusLinesTellMissingDatabasesAndRecords) {
  struct Case {
    std::string query;
    bool notFound;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"D=family&P=I1", false, "John Smith"},
      {"D=family&P=F1", false, "<TABLE"},
      {"D=family&P=I1&V=E", false, "Number of people: 3"},
      {"D=family&P=I99&V=E", false, "Number of people: 3"},
      {"D=family&P=I99&V=G", false, "Number of people: 3"},
      {"D=family&V=S", false, "Surnames"},
      {"D=family&V=F&N=smith", false, "Number of people: 2"},
      {"D=family&V=F&N=nobody", false, "No person's name matches nobody."},
      {"D=family&V=F&N=", false, "Surnames"},
      {"D=nosuch&P=I1", true, "The requested database does not exist"},
      {"D=nosuch&V=F&N=smith", true, "The requested database does not exist"},
      {"D=../etc/passwd", true, "The requested database does not exist"},
      {"D=family&P=I99", true,
       "<h2>Record not found</h2>\r\n<p>This database has no record I99.</p>\r\n"
       "<p><a href=\"tolvar.cmd?D=family&V=S\">All surnames</a><br>\r\n"
       "<a href=\"tolvar.cmd?D=family&V=E\">All people in the database</a></p>\r\n"},
      {"D=family&P=I99&V=A+&w=80", true,
       "<a href=\"tolvar.cmd?D=family&w=80&V=S\">All surnames</a>"},
      {"D=family&P=I%3Cb%3E&V=D", true, "This database has no record I&lt;b&gt;."},
      {"D=family", true, "This database has no record ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const ProgramResult result = Run(c.query);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput.starts_with("Status: 404 Not Found\r\nLast-Modified: "),
              c.notFound);
    EXPECT_EQ(result.standardOutput.find("Status:") == std::string::npos, !c.notFound);
    const std::string page = Page(result);
    EXPECT_NE(page.find(c.text), std::string::npos) << page;
    if (c.notFound) {
      // No views of nobody.
      EXPECT_EQ(page.find("<form"), std::string::npos);
      EXPECT_EQ(page.find("<PRE>"), std::string::npos);
    }
  }
}

// The first search of a database without a name index builds the index, then answers from it;
// the next search reads the index it left.
TEST_F(TolvarRun, TheFirstSearchBuildsTheNameIndex) {
  ASSERT_FALSE(ReadFile(site_.File("data/family.NDX")).has_value());
  const ProgramResult first = Run("D=family&V=F&N=SMITH");
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.standardError, "");
  EXPECT_TRUE(first.standardOutput.starts_with("Last-Modified: ")) << first.standardOutput;
  const std::string page = Page(first);
  EXPECT_NE(page.find("<h2>People whose names match SMITH</h2>\r\n"
                      "<a href=\"tolvar.cmd?D=family&P=I3\">Ann Smith</a>&nbsp;&nbsp;<br>\r\n"
                      "<a href=\"tolvar.cmd?D=family&P=I1\">John Smith</a>&nbsp;&nbsp;1850 - 1921"
                      "<br>\r\n<p>Number of people: 2</p>\r\n"),
            std::string::npos)
      << page;
  const std::optional<std::string> index = ReadFile(site_.File("data/family.NDX"));
  ASSERT_TRUE(index.has_value());
  EXPECT_TRUE(index->starts_with("TOLVNDX"));
  const ProgramResult again = Run("D=family&V=F&N=SMITH");
  EXPECT_EQ(again.standardOutput, first.standardOutput);
  EXPECT_EQ(ReadFile(site_.File("data/family.NDX")), index);
  // The search form of the pages that carry it asks for this page.
  for (const char* query : {"D=family&V=S", "D=family&V=E", "D=family&P=I1&V=G"}) {
    SCOPED_TRACE(query);
    EXPECT_NE(Page(Run(query)).find("<form method=\"get\" action=\"tolvar.cmd\">\r\n"
                                    "<input type=hidden name=\"D\" value=\"family\">\r\n"
                                    "<input type=hidden name=\"V\" value=\"F\">\r\n"
                                    "<input type=\"text\" name=\"N\" value=\"\">\r\n"
                                    "<input type=\"submit\" value=\"Find\"></form>\r\n"),
              std::string::npos);
  }
}

TEST_F(TolvarRun, LastModifiedIsTheDatabaseFileTime) {
  // The first entry is the access time, the second the modification time. The value is 08:49:37
  // GMT, an odd second, while the header is expected to give 08:49:36, the even second below it.
  const timespec times[2] = {{.tv_sec = 784111777, .tv_nsec = 0},
                             {.tv_sec = 784111777, .tv_nsec = 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, site_.File("data/family.GED").c_str(), times, 0), 0);
  const ProgramResult result = Run("D=family&P=I1");
  EXPECT_TRUE(result.standardOutput.starts_with("Last-Modified: Sun, 06 Nov 1994 08:49:36 GMT\r\n"))
      << result.standardOutput.substr(0, 100);
}

// The charts of the complete lists have the person at their root, as the person page has.
TEST_F(TolvarRun, ChartsOfTheCompleteListsShowThePersonAtTheRoot) {
  for (const std::string query : {"D=family&P=I3", "D=family&P=I3&V=A+", "D=family&P=I1&V=D+",
                                  "D=family&V=E+"}) {
    SCOPED_TRACE(query);
    const std::string page = Page(Run(query));
    EXPECT_NE(page.find("  |----Ann Smith\r\n"), std::string::npos) << page;
    EXPECT_EQ(page.find("|----\r\n"), std::string::npos);
  }
}

// A client that holds a page asks with If-Modified-Since: a date not before the database file's
// time gets "304 Not Modified" with the cache lines and no page; an earlier or malformed date,
// and a database that does not exist, get the answer they would get without it.
TEST_F(TolvarRun, ConditionalRequestsOfAnUnchangedDatabaseGetNotModified) {
  const timespec times[2] = {{.tv_sec = 784111777, .tv_nsec = 0},
                             {.tv_sec = 784111777, .tv_nsec = 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, site_.File("data/family.GED").c_str(), times, 0), 0);
  const std::string notModified =
      "Status: 304 Not Modified\r\nLast-Modified: Sun, 06 Nov 1994 08:49:36 GMT\r\n"
      "Cache-Control: max-age=3600, must-revalidate\r\n\r\n";
  struct Case {
    std::string query;
    std::string since;
    bool answered;  // 304
  };
  const std::vector<Case> cases = {
      {"D=family&P=I1", "Sun, 06 Nov 1994 08:49:36 GMT", true},
      {"D=family&P=I1", "Sunday, 06-Nov-94 08:49:36 GMT", true},
      {"D=family&P=I1", "Sun Nov  6 08:49:36 1994", true},
      {"D=family&V=E", "Mon, 07 Nov 1994 00:00:00 GMT", true},
      {"D=Family&P=I99", "Thu, 01 Jan 2037 00:00:00 GMT", true},
      {"D=family&P=I1", "Sun, 06 Nov 1994 08:49:35 GMT", false},
      {"D=family&P=I1", "Sun, 06 Nov 1994 08:49:36", false},
      {"D=family&P=I1", "Sun, 31 Nov 1994 08:49:36 GMT", false},
      {"D=family&P=I1", "yesterday", false},
      {"D=family&P=I1", "", false},
      {"D=nosuch&P=I1", "Thu, 01 Jan 2037 00:00:00 GMT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + " since " + c.since);
    const ProgramResult result = RunSince(c.query, c.since);
    EXPECT_EQ(result.exitStatus, 0);
    if (c.answered) {
      EXPECT_EQ(result.standardOutput, notModified);
    } else {
      EXPECT_NE(result.standardOutput.find("</body></html>\r\n"), std::string::npos);
    }
  }
}

TEST_F(TolvarRun, TemplatesAreFoundInTheirOrderAndExpanded) {
  WriteFile(site_.File("header"), "plain header %v\n");
  WriteFile(site_.File("header.de"), "German header\n");
  WriteFile(site_.File("footer"), "Version %v, 100%% sure, %x\n");
  const std::string family = "D=family&P=I1";

  WriteFile(site_.File("head"), "<link rel=\"stylesheet\" href=\"/site.css\">\n");
  WriteFile(site_.File("data/family.head.de"), "<meta name=\"x\" content=\"family de\">\n");
  std::string page = Page(Run(family, "de-CH,en;q=0.5"));
  // The head template is searched as the others are, and written inside <head>.
  EXPECT_NE(page.find(std::string(kViewportLine) +
                      "\r\n<meta name=\"x\" content=\"family de\">\r\n</head>\r\n"),
            std::string::npos);
  EXPECT_NE(Page(Run(family, "en")).find(std::string(kViewportLine) +
                                         "\r\n<link rel=\"stylesheet\" href=\"/site.css\">"
                                         "\r\n</head>\r\n"),
            std::string::npos);
  EXPECT_NE(Page(Run("D=nosuch", "en")).find("/site.css"), std::string::npos);
  EXPECT_NE(page.find(std::string(kColouredBody) + "\r\nGerman header\r\n<TABLE"),
            std::string::npos);
  EXPECT_TRUE(page.ends_with("Version 2.1, 100% sure, %x\r\n</body></html>\r\n"));

  WriteFile(site_.File("data/family.header"), "family header\n");
  page = Page(Run(family, "de"));
  EXPECT_NE(page.find("\r\nfamily header\r\n<TABLE"), std::string::npos);

  WriteFile(site_.File("data/family.header.de"), "family header in German\n");
  page = Page(Run(family, "de"));
  EXPECT_NE(page.find("\r\nfamily header in German\r\n<TABLE"), std::string::npos);
  // English asks for header.en and data/family.header.en, which are not there.
  page = Page(Run(family, "en"));
  EXPECT_NE(page.find("\r\nfamily header\r\n<TABLE"), std::string::npos);

  // The error page has the footer but no header.
  page = Page(Run("D=nosuch"));
  EXPECT_EQ(page.find("header"), std::string::npos);
  EXPECT_TRUE(page.ends_with("Version 2.1, 100% sure, %x\r\n</body></html>\r\n"));
}

TEST_F(TolvarRun, TemplateDateIncludesAndSelfInclusion) {
  WriteFile(site_.File("my part"), "[part]\n");
  // A quoted name may hold a blank, while the unquoted one ends with its line. The line end of an
  // included file is kept, which is why "!" starts a new line in the expected page.
  WriteFile(site_.File("footer"), "Today is %d; %i'my part'!\n%ifooter\n");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(localtime_r(&now, &local), nullptr);  // TZ is UTC in the program too
  const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
  const ProgramResult result = Run("D=family&V=E");
  EXPECT_EQ(result.exitStatus, 0);
  const std::string page = Page(result);
  const std::string today = std::to_string(local.tm_mday) + " " + months[local.tm_mon] + " " +
                            std::to_string(local.tm_year + 1900);
  // The footer and eight nested copies of itself; the deepest copy's includes would be ninth
  // level includes, so it has neither the part nor a further copy.
  std::string footer;
  // These eight copies each include the part and then the next copy.
  for (int i = 0; i < 8; ++i) footer += "Today is " + today + "; [part]\r\n!\r\n";
  footer += "Today is " + today + "; !\r\n";
  // Each of the nine copies has a line end after its %ifooter. They come out together at the end,
  // because every copy finishes only after the one nested in it.
  for (int i = 0; i < 9; ++i) footer += "\r\n";
  EXPECT_NE(page.find("</p>\r\n" + footer + "</body></html>\r\n"), std::string::npos) << page;
}

TEST_F(TolvarRun, ClosedStandardOutputGivesExitStatusOne) {
  const std::string query = "D=family&V=E";
  // The shell closes descriptor 1 before the program starts, so its output has nowhere to go. The
  // same query with an open output then exits with 0, which ties the failure to the closed
  // descriptor.
  const ProgramResult closed = Run(&query, "en", "exec >&-");
  EXPECT_EQ(closed.exitStatus, 1);
  const ProgramResult normal = Run(&query, "en");
  EXPECT_EQ(normal.exitStatus, 0);
}

// The record index cut short in place while a request runs (another program truncating it, or a
// disk that fails under it): the request ends its page with the read-failed notice instead of
// dying on a signal or searching the whole file per record, and the next request builds a whole
// index again and writes the page whole.
TEST(TolvarIndexCutShort, TheRequestEndsWithTheNoticeAndTheNextOneRebuilds) {
  TempDir site;
  ASSERT_EQ(mkdir(site.File("data").c_str(), 0755), 0);
  std::string gedcom = "0 HEAD\n1 CHAR UTF-8\n";
  constexpr int kCouples = 600;
  for (int k = 1; k <= kCouples; ++k) {
    const std::string f = std::to_string(k);
    const std::string h = std::to_string(2 * k - 1);
    const std::string w = std::to_string(2 * k);
    gedcom += "0 @I" + h + "@ INDI\n1 NAME Husband" + f + " /Family/\n1 SEX M\n1 FAMS @F" + f +
              "@\n0 @I" + w + "@ INDI\n1 NAME Wife" + f + " /Family/\n1 SEX F\n1 FAMS @F" + f +
              "@\n0 @F" + f + "@ FAM\n1 HUSB @I" + h + "@\n1 WIFE @I" + w + "@\n";
  }
  gedcom += "0 TRLR\n";
  WriteFile(site.File("data/big.GED"), gedcom);

  ProgramRun run;
  run.program = TOLVAR_PATH;
  run.workingDirectory = site.Path();
  run.environment = {{"TZ", "UTC"}, {"QUERY_STRING", "D=big&V=E%2B"}, {"HTTP_ACCEPT_LANGUAGE", "en"}};
  const ProgramResult first = RunProgram(run);  // builds the index
  ASSERT_EQ(first.exitStatus, 0);
  const std::string notice = "this page is incomplete";
  ASSERT_EQ(first.standardOutput.find(notice), std::string::npos);
  const std::string wholePage = first.standardOutput;
  const std::optional<std::string> index = ReadFile(site.File("data/big.IDX"));
  ASSERT_TRUE(index.has_value());

  // The header template is a pipe: the request waits in it, with the database and its index
  // open, until the index has been cut to a third of its size.
  ASSERT_EQ(mkfifo(site.File("header").c_str(), 0600), 0);
  const std::string indexName = site.File("data/big.IDX");
  std::thread cutter([&site, &indexName, &index] {
    const int pipe = open(site.File("header").c_str(), O_WRONLY | O_CLOEXEC);
    if (pipe < 0) return;
    if (truncate(indexName.c_str(), static_cast<off_t>(index->size() / 3)) == 0) {
      (void)!write(pipe, "<p>header</p>\n", 14);
    }
    close(pipe);
  });
  const ProgramResult cut = RunProgram(run);
  cutter.join();
  ASSERT_EQ(unlink(site.File("header").c_str()), 0);
  EXPECT_EQ(cut.exitStatus, 0);
  EXPECT_NE(cut.standardOutput.find("<p>header</p>"), std::string::npos);
  EXPECT_NE(cut.standardOutput.find(notice), std::string::npos);
  EXPECT_TRUE(cut.standardOutput.ends_with("</body></html>\r\n"));
  // The damaged index is gone; the next request builds it and writes the whole page again.
  EXPECT_FALSE(ReadFile(indexName).has_value());
  const ProgramResult next = RunProgram(run);
  EXPECT_EQ(next.exitStatus, 0);
  EXPECT_EQ(next.standardOutput, wholePage);
  EXPECT_EQ(ReadFile(indexName), index);
}

}  // namespace
