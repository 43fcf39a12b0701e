// Every program on every file of the hostile corpus (hostile_corpus.h): a complete page or a clear
// message, within the bounds of hostile_runs.h, and the tools never lose a line.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile_corpus.h"
#include "hostile_runs.h"
#include "support/test_support.h"

using testing_support::BoundedResult;
using testing_support::BoundedRun;
using testing_support::HostileCase;
using testing_support::HostileCases;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::RunBounded;
using testing_support::TempDir;

namespace {

// Fails the test when the run broke a bound; prints what it cost either way, so that the largest
// figures can be read off a test log.
void ExpectWithinBounds(const BoundedResult& result, const std::string& what,
                        std::uint64_t maxResidentKiB = testing_support::kMaxResidentKiB) {
  std::printf("COST %s: %s\n", what.c_str(), testing_support::DescribeCost(result).c_str());
  EXPECT_FALSE(result.killed) << what << " did not end";
  EXPECT_LE(result.cpuSeconds, testing_support::kMaxCpuSeconds) << what;
  EXPECT_LE(result.maxResidentKiB, maxResidentKiB) << what;
  EXPECT_LT(result.exitStatus, 128) << what << " was killed by a signal\n" << result.standardError;
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The lines of a file (behind a UTF-8 byte-order mark): split at LF, CR LF, LF CR and CR alone, as
// the GEDCOM readers do; blank lines (empty or only blanks and tabs) are left out.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  const std::size_t start = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  auto finish = [&]() {
    if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
    line.clear();
  };
  for (std::size_t i = start; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n' || c == '\r') {
      const char other = c == '\n' ? '\r' : '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == other) ++i;
      finish();
    } else {
      line += c;
    }
  }
  finish();
  return lines;
}

// The text of a line behind its level number and the blanks after it.
std::string TextBehindLevel(const std::string& line) {
  const std::size_t text = line.find_first_not_of(" \t0123456789");
  return text == std::string::npos ? "" : line.substr(text);
}

// A line with every blank and "@" removed: the repair tool removes a blank behind a "/" and adds
// "@" signs, and a line that lost or changed anything else shows.
std::string WithoutBlanksAndAts(const std::string& line) {
  std::string kept;
  for (const char c : line) {
    if (c != ' ' && c != '@') kept += c;
  }
  return kept;
}

// The lines (through `form`) that one file holds more often than the other, for messages.
template <typename Form>
std::string LineDifference(const std::string& before, const std::string& after, Form form) {
  std::map<std::string, long> count;
  for (const auto& line : Lines(before)) {
    const std::string key = form(line);
    if (!key.empty()) ++count[key];
  }
  for (const auto& line : Lines(after)) {
    const std::string key = form(line);
    if (!key.empty()) --count[key];
  }
  std::string difference;
  for (const auto& [line, n] : count) {
    if (n == 0) continue;
    difference += (n > 0 ? "lost " : "added ") + std::to_string(n > 0 ? n : -n) + ": " +
                  line.substr(0, 80) + "\n";
    if (difference.size() > 2000) break;
  }
  return difference;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {
 protected:
  const HostileCase& Case() const { return GetParam(); }
  std::string GedFile() const { return Case().name + ".GED"; }

  // Runs Ordwin or Mendral on a copy of the case in a fresh directory: either it succeeds and
  // keeps every line (through `form`), or it fails with a message, leaving the file as it was and
  // no temporary file behind.
  template <typename Form>
  void CheckTool(const char* program, const char* title, Form form, std::uint64_t maxResidentKiB) {
    TempDir dir;
    testing_support::WriteHostileCase(Case(), dir.Path());
    const std::string path = dir.File(GedFile());
    const std::string before = ReadFile(path).value_or("");
    const std::vector<std::string> filesBefore = ListDirectory(dir.Path());
    const BoundedResult result =
        RunBounded({.program = program, .arguments = {GedFile()}, .workingDirectory = dir.Path()});
    ExpectWithinBounds(result, std::string(title) + " " + Case().name, maxResidentKiB);
    const std::string after = ReadFile(path).value_or("");
    EXPECT_EQ(ListDirectory(dir.Path()), filesBefore) << "files left behind";
    if (result.exitStatus == 0) {
      if (!Case().converted) {
        EXPECT_EQ(LineDifference(before, after, form), "");
      }
    } else {
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_NE(result.standardOutput.find("left unchanged"), std::string::npos)
          << result.standardOutput;
      EXPECT_TRUE(before == after) << "a failed run changed the file";
    }
  }
};

TEST_P(HostileInput, TolvarAnswersEveryViewWithACompletePage) {
  TempDir site;
  mkdir(site.File("data").c_str(), 0755);
  testing_support::WriteHostileCase(Case(), site.File("data"));
  const std::string person = "D=" + Case().name + "&P=" + Case().personId;
  const std::string surnames = "D=" + Case().name + "&V=S";
  const std::vector<std::string> queries = {
      person,
      person + "&V=A",
      person + "&V=A+",
      person + "&V=D",
      person + "&V=D+",
      "D=" + Case().name + "&V=E",
      "D=" + Case().name + "&V=E+",
      person + "&V=G",
      person + "&V=G+",
      surnames,
      surnames + "&L=" + Case().surname.substr(0, 1),
      surnames + "&N=" + Case().surname,
  };
  for (const std::string& query : queries) {
    const std::string what = "Tolvar " + query.substr(0, 60);
    SCOPED_TRACE(what);
    const BoundedResult result = RunBounded(
        {.program = TOLVAR_PATH,
         .workingDirectory = site.Path(),
         .environment = {{"QUERY_STRING", query}, {"HTTP_ACCEPT_LANGUAGE", "en"}, {"TZ", "UTC"}}});
    ExpectWithinBounds(result, what);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    // A view of a person the file does not hold answers "404 Not Found" first.
    constexpr std::string_view kNotFound = "Status: 404 Not Found\r\n";
    const std::size_t headers =
        result.standardOutput.starts_with(kNotFound) ? kNotFound.size() : 0;
    EXPECT_EQ(result.standardOutput.compare(headers, 15, "Last-Modified: "), 0);
    EXPECT_TRUE(EndsWith(result.standardOutput, "</body></html>\r\n"))
        << "the page ends with: "
        << result.standardOutput.substr(result.standardOutput.size() -
                                        std::min<std::size_t>(200, result.standardOutput.size()));
  }
}

TEST_P(HostileInput, VesmarkWritesACompletePageOrSaysWhy) {
  TempDir dir;
  testing_support::WriteHostileCase(Case(), dir.Path());
  const BoundedResult result = RunBounded({.program = VESMARK_PATH,
                                           .arguments = {Case().name},
                                           .workingDirectory = dir.Path(),
                                           .environment = {{"HTTP_ACCEPT_LANGUAGE", "en"}}});
  ExpectWithinBounds(result, "Vesmark " + Case().name);
  const std::optional<std::string> page = ReadFile(dir.File(Case().name + ".html"));
  if (result.exitStatus == 0) {
    ASSERT_TRUE(page.has_value());
    EXPECT_TRUE(EndsWith(*page, "</html>\r\n"));
  } else {
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_FALSE(page.has_value());
    EXPECT_FALSE((result.standardOutput + result.standardError).empty());
  }
}

TEST_P(HostileInput, OrdwinSortsWithoutLosingALineOrRefuses) {
  // The sorter rewrites every line in normal form (level numbers without leading zeros, one
  // blank) and may insert placeholder lines for skipped levels, so the texts behind the level
  // numbers are compared.
  CheckTool(ORDWIN_PATH, "Ordwin", TextBehindLevel, testing_support::kMaxSorterResidentKiB);
}

TEST_P(HostileInput, MendralRepairsWithoutLosingALineOrRefuses) {
  CheckTool(MENDRAL_PATH, "Mendral", WithoutBlanksAndAts, testing_support::kMaxResidentKiB);
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileInput, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& param) {
                           std::string name;
                           for (const char c : param.param.name) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

}  // namespace

namespace {

// Runs Tolvar on the chain of databases with a limit of open files, soft and hard, so that the
// limit cannot be raised: by default the usual 1024.
BoundedResult RunOnChain(const std::string& site, const std::string& query,
                         rlim_t openFiles = 1024) {
  const BoundedResult result = RunBounded(
      {.program = TOLVAR_PATH,
       .workingDirectory = site,
       .environment = {{"QUERY_STRING", query}, {"HTTP_ACCEPT_LANGUAGE", "en"}, {"TZ", "UTC"}},
       .openFiles = openFiles});
  ExpectWithinBounds(result, "Tolvar chain " + query);
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_TRUE(EndsWith(result.standardOutput, "</body></html>\r\n"));
  return result;
}

bool Links(const std::string& page, int database) {
  return page.find("?D=" + testing_support::ChainDatabase(database) + "&P=I1\"") !=
         std::string::npos;
}

TEST(HostileChain, EveryLinkedDatabaseIsListedWithinTheOpenFileLimit) {
  TempDir site;
  mkdir(site.File("data").c_str(), 0755);
  const HostileCase& chain = *std::find_if(HostileCases().begin(), HostileCases().end(),
                                           [](const auto& c) { return c.name == "chain000"; });
  testing_support::WriteHostileCase(chain, site.File("data"));
  constexpr int kLast = testing_support::kChainLength - 1;

  // The page of all linked databases: each of them once, in the order the pointers reach them.
  const BoundedResult all = RunOnChain(site.Path(), "D=chain000&V=G");
  std::size_t at = 0;
  for (int n = 0; n <= kLast; ++n) {
    const std::string heading = ": " + testing_support::ChainDatabase(n) + ".ged</h3>";
    const std::size_t found = all.standardOutput.find(heading, at);
    ASSERT_NE(found, std::string::npos) << heading;
    at = found + heading.size();
  }
  EXPECT_EQ(all.standardOutput.find("</h3>", at), std::string::npos) << "a database twice";
  constexpr std::string_view kIncomplete = "this page is incomplete";
  EXPECT_EQ(all.standardOutput.find(kIncomplete), std::string::npos);

  // With too few open files for the whole chain, the databases that could not be opened are
  // missing, and the page says that it is incomplete.
  const BoundedResult cut = RunOnChain(site.Path(), "D=chain000&V=G", 400);
  const std::string lastHeading = ": " + testing_support::ChainDatabase(kLast) + ".ged</h3>";
  EXPECT_EQ(cut.standardOutput.find(lastHeading), std::string::npos);
  EXPECT_NE(cut.standardOutput.find(kIncomplete), std::string::npos);

  // Ancestors and descendants: 128 generations, each in the next database.
  const BoundedResult up = RunOnChain(site.Path(), "D=chain000&P=I1&V=A");
  EXPECT_TRUE(Links(up.standardOutput, 127));
  EXPECT_FALSE(Links(up.standardOutput, 128));
  for (int n = 1; n <= 127; ++n) EXPECT_TRUE(Links(up.standardOutput, n)) << n;
  const BoundedResult down =
      RunOnChain(site.Path(), "D=" + testing_support::ChainDatabase(kLast) + "&P=I1&V=D");
  for (int n = kLast - 127; n < kLast; ++n) EXPECT_TRUE(Links(down.standardOutput, n)) << n;
  EXPECT_FALSE(Links(down.standardOutput, kLast - 128));
}

}  // namespace
