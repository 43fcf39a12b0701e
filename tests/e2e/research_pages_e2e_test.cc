// Real research files (the shared samples and the GEDCOM 7 samples of the standard) through the
// CGI program's pages of everyone in full, the pages of their records that are not people and the
// generated page: no citation or media pointer is left as a raw GEDCOM line, every citation mark
// has its entry in a list of sources and every entry a mark, and the pages hold only the
// programs' own markup.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/page_markup.h"
#include "support/test_support.h"

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::SamplesDir;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Record pages asked for per file, spread evenly over its records that are not people.
constexpr std::size_t kMostRecordPages = 120;

std::vector<std::string> ResearchFiles() {
  std::vector<std::string> files;
  if (const std::optional<std::string> samples = SamplesDir()) {
    for (const char* name : {"willis.ged", "sample551-2.ged", "TGC551LF.ged"}) {
      files.push_back(*samples + "/" + name);
    }
  }
  for (const auto& entry :
       std::filesystem::directory_iterator(SourceDir() + "/tests/data/gedcom7")) {
    if (entry.path().extension() == ".ged") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The identifiers of the level-0 records that are not individuals, header and trailer aside.
std::vector<std::string> OtherRecordIds(const std::string& text) {
  static const std::regex kRecordLine(R"re(^(?:\xEF\xBB\xBF)?0 @([^@]+)@ ([A-Z_]+))re");
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    std::smatch match;
    if (std::regex_search(line, match, kRecordLine) && match[2] != "INDI") {
      ids.push_back(match[1]);
    }
  }
  if (ids.size() <= kMostRecordPages) return ids;
  std::vector<std::string> spread;
  for (std::size_t i = 0; i < kMostRecordPages; ++i) {
    spread.push_back(ids[i * ids.size() / kMostRecordPages]);
  }
  return spread;
}

// The values of the capture group of `pattern` found in `html`.
std::set<std::string> Captures(const std::string& html, const std::regex& pattern) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1]);
  }
  return found;
}

void ExpectReadablePage(const std::string& html) {
  // A raw line is written behind four no-break spaces per level.
  static const std::regex kRawPointer(R"re(&nbsp;(SOUR|OBJE) @[^@ ]+@)re");
  std::smatch raw;
  EXPECT_FALSE(std::regex_search(html, raw, kRawPointer)) << raw.str();
  static const std::regex kMark(R"re(href="#(source\d+\.\d+)")re");
  static const std::regex kEntry(R"re(name="(source\d+\.\d+)")re");
  static const std::regex kBack(R"re(href="#(cite\d+\.\d+)")re");
  static const std::regex kMarkAnchor(R"re(name="(cite\d+\.\d+)")re");
  EXPECT_EQ(Captures(html, kMark), Captures(html, kEntry));
  EXPECT_EQ(Captures(html, kBack), Captures(html, kMarkAnchor));
  EXPECT_EQ(FindMarkupProblem(html), "");
}

class ResearchFile : public ::testing::TestWithParam<std::string> {};

TEST_P(ResearchFile, PagesShowCitationsAndMediaInWordsWithEveryMarkAndEntry) {
  const std::optional<std::string> bytes = ReadFile(GetParam());
  ASSERT_TRUE(bytes);
  TempDir site;
  ASSERT_EQ(mkdir(site.File("data").c_str(), 0755), 0);
  WriteFile(site.File("data/research.GED"), *bytes);
  std::vector<std::string> queries = {"D=research&V=E%2B"};
  for (const std::string& id : OtherRecordIds(*bytes)) queries.push_back("D=research&P=" + id);
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    ProgramRun run;
    run.program = TOLVAR_PATH;
    run.workingDirectory = site.Path();
    run.environment = {{"QUERY_STRING", query}, {"HTTP_ACCEPT_LANGUAGE", "en"}, {"TZ", "UTC"}};
    const ProgramResult result = RunProgram(run);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardError.find("runtime error:"), std::string::npos);
    const std::string& out = result.standardOutput;
    EXPECT_EQ(FindResponseProblem(out), "");
    ExpectReadablePage(out);
    // A record that is not a person gets its own page, never that of an unnamed person.
    if (query.find("&P=") != std::string::npos) {
      EXPECT_EQ(out.find("Unnamed person"), std::string::npos);
    }
  }
  WriteFile(site.File("research.GED"), *bytes);
  ProgramRun generator;
  generator.program = VESMARK_PATH;
  generator.arguments = {"research"};
  generator.workingDirectory = site.Path();
  generator.unsetEnvironment = {"HTTP_ACCEPT_LANGUAGE"};
  ASSERT_EQ(RunProgram(generator).exitStatus, 0);
  const std::optional<std::string> page = ReadFile(site.File("research.html"));
  ASSERT_TRUE(page);
  ExpectReadablePage(*page);
}

std::string FileName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Samples, ResearchFile, ::testing::ValuesIn(ResearchFiles()), FileName);

}  // namespace
