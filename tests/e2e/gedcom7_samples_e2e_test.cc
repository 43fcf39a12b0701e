// The GEDCOM 7 sample files published with the standard (tests/data/gedcom7) through every view
// of the CGI program, through the generator and through both tools: pages declare UTF-8, show no
// raw "@VOID@" and no "@@" escape, nothing crashes or runs away; the sorter keeps the byte-order
// mark and every line, the repair tool leaves each file byte for byte.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tool_runs.h"

using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";
// Each run gets this much processor time: a page that ran away would be killed and fail.
const std::string kTimeLimit = "ulimit -t 30";

std::vector<std::string> SampleFiles() {
  std::vector<std::string> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(SourceDir() + "/tests/data/gedcom7")) {
    if (entry.path().extension() == ".ged") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The identifiers of the individuals of a GEDCOM text ("0 @X@ INDI" lines).
std::vector<std::string> IndividualIds(const std::string& text) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind(kMark, 0) == 0) line.erase(0, kMark.size());
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t close = line.find('@', 3);
    if (line.rfind("0 @", 0) == 0 && close != std::string::npos &&
        line.compare(close, 6, "@ INDI") == 0) {
      ids.push_back(line.substr(3, close - 3));
    }
  }
  return ids;
}

// The lines of a text without line ends and byte-order mark, sorted.
std::vector<std::string> SortedLines(std::string text) {
  if (text.rfind(kMark, 0) == 0) text.erase(0, kMark.size());
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

void ExpectShownRight(const ProgramResult& result, const std::string& body) {
  EXPECT_EQ(result.exitStatus, 0);
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
    EXPECT_EQ(result.standardError.find(mark), std::string::npos) << result.standardError;
  }
  EXPECT_EQ(body.find("VOID"), std::string::npos);
  EXPECT_EQ(body.find("@@"), std::string::npos);
}

class Gedcom7Samples : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::optional<std::string> bytes = ReadFile(GetParam());
    ASSERT_TRUE(bytes);
    bytes_ = *bytes;
  }
  std::string bytes_;
  TempDir dir_;
};

TEST_P(Gedcom7Samples, EveryViewOfTolvarDeclaresUtf8AndShowsNoEscapesOrVoid) {
  mkdir(dir_.File("data").c_str(), 0755);
  WriteFile(dir_.File("data/sample.GED"), bytes_);
  // The complete lists hold every person section, so the complete forms of the ancestors and
  // descendants are asked for once: each person's own page and lists are asked for in full.
  std::vector<std::string> queries = {
      "D=sample",        "D=sample&V=E",    "D=sample&V=E%2B", "D=sample&V=G",
      "D=sample&V=G%2B", "D=sample&V=S",    "D=sample&V=A%2B", "D=sample&V=D%2B"};
  for (const std::string& id : IndividualIds(bytes_)) {
    for (const char* view : {"", "&V=A", "&V=D"}) queries.push_back("D=sample&P=" + id + view);
  }
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    ProgramRun run;
    run.program = TOLVAR_PATH;
    run.workingDirectory = dir_.Path();
    run.environment = {{"QUERY_STRING", query}, {"HTTP_ACCEPT_LANGUAGE", "en"}, {"TZ", "UTC"}};
    run.shellPrefix = kTimeLimit;
    const ProgramResult result = RunProgram(run);
    const std::string& out = result.standardOutput;
    const std::size_t end = out.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_NE(out.substr(0, end).find("charset=UTF-8"), std::string::npos) << out.substr(0, end);
    ExpectShownRight(result, out.substr(end + 4));
  }
}

TEST_P(Gedcom7Samples, VesmarkDeclaresUtf8AndShowsNoEscapesOrVoid) {
  WriteFile(dir_.File("sample.GED"), bytes_);
  ProgramRun run;
  run.program = VESMARK_PATH;
  run.arguments = {"sample"};
  run.workingDirectory = dir_.Path();
  run.shellPrefix = kTimeLimit;
  const ProgramResult result = RunProgram(run);
  const std::optional<std::string> page = ReadFile(dir_.File("sample.html"));
  ASSERT_TRUE(page) << result.standardOutput;
  EXPECT_NE(page->find("charset=UTF-8"), std::string::npos);
  ExpectShownRight(result, *page);
}

// GEDCOM 7 has no line length limit; the sorter keeps its 512 characters and refuses a longer line
// with a message, leaving the file as it is.
bool HasLineLongerThan512(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start > 512 + 1) return true;
    start = end + 1;
  }
  return false;
}

TEST_P(Gedcom7Samples, OrdwinKeepsTheMarkAndEveryLine) {
  WriteFile(dir_.File("sample.ged"), bytes_);
  const ProgramResult result = RunOrdwin(dir_.Path(), {"sample.ged"}, kTimeLimit);
  if (HasLineLongerThan512(bytes_)) {
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardOutput.find("is longer than 512 characters"), std::string::npos)
        << result.standardOutput;
    EXPECT_EQ(ReadFile(dir_.File("sample.ged")), bytes_);
    return;
  }
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  const std::optional<std::string> sorted = ReadFile(dir_.File("sample.ged"));
  ASSERT_TRUE(sorted);
  EXPECT_EQ(sorted->rfind(kMark, 0) == 0, bytes_.rfind(kMark, 0) == 0);
  EXPECT_EQ(SortedLines(*sorted), SortedLines(bytes_));
}

TEST_P(Gedcom7Samples, MendralLeavesAValidFileByteForByte) {
  WriteFile(dir_.File("sample.ged"), bytes_);
  const ProgramResult result = RunMendral(dir_.Path(), {"sample.ged"}, kTimeLimit);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  EXPECT_EQ(ReadFile(dir_.File("sample.ged")), bytes_);
  EXPECT_EQ(testing_support::ListDirectory(dir_.Path()), std::vector<std::string>{"sample.ged"});
}

std::string SampleName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).stem().string();
  std::replace_if(
      name.begin(), name.end(),
      [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Gedcom7, Gedcom7Samples, ::testing::ValuesIn(SampleFiles()), SampleName);

}  // namespace
