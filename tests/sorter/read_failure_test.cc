// The sorter's reading when the system fails to read the input in its middle: the failure is
// never taken for the end of the file, so nothing is sorted and the input stays as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/output_sink.h"
#include "gedcom/failing_reads.h"
#include "gedcom/gedcom_lines.h"
#include "sorter/input_check.h"
#include "sorter/records.h"
#include "sorter/sorter.h"
#include "support/test_support.h"
#include "support/working_directory.h"

using testing_support::FailingReads;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// About 100 KB of individuals, so that the failure lies many blocks into the file.
std::string LargeFile() {
  std::string text = "0 HEAD\n1 CHAR UTF-8\n";
  for (int i = 0; text.size() < 100'000; ++i) {
    text += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME Ann /N" + std::to_string(i % 97) +
            "/\n1 SEX F\n";
  }
  return text + "0 TRLR\n";
}

// Reads every record as the sorter does; false when ReadTopRecord reports a failure.
bool ReadEveryRecord(BufferedFile& file, std::size_t* records) {
  std::uint32_t level = NoLevel;
  std::string line;
  StartRecords(file, &level, &line);
  for (*records = 0;; ++*records) {
    RecordList record;
    bool atEnd = false;
    if (!ReadTopRecord(file, &record, &level, &line, &atEnd)) return false;
    if (atEnd) return true;
  }
}

TEST_F(InWorkingDirectory, AFailedReadIsNeitherTheEndOfTheLinesNorOfTheRecords) {
  const std::string content = LargeFile();
  WriteFile("in.ged", content);
  std::size_t records = 0;
  auto file = OpenBufferedFile("in.ged", true);
  EXPECT_EQ(CheckLines(*file).problem, LineProblem::kNone);
  EXPECT_TRUE(ReadEveryRecord(*file, &records));
  EXPECT_GT(records, 2000u);

  const FailingReads failing(content.size() / 2);
  file = OpenBufferedFile("in.ged", true);
  const LineCheck check = CheckLines(*file);
  EXPECT_EQ(check.problem, LineProblem::kUnreadable);
  EXPECT_GT(check.lineNumber, 100u);  // the lines read before the failure
  file = OpenBufferedFile("in.ged", true);
  EXPECT_FALSE(ReadEveryRecord(*file, &records));
  EXPECT_GT(records, 100u);
}

TEST_F(InWorkingDirectory, SortingStopsAtAFailedReadAndLeavesTheFile) {
  const std::string content = LargeFile();
  WriteFile("g.ged", content);
  std::string transcript;
  {
    const FailingReads failing(content.size() / 2);
    OutputSink out(&transcript);
    EXPECT_EQ(SortDatabase("g.ged", out), SortOutcome::kFailed);
    ASSERT_TRUE(out.Finish());
  }
  EXPECT_NE(transcript.find("\r\nERROR: Could not read g.ged beyond line "), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("The file g.ged was left unchanged.\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile("g.ged"), content);
  EXPECT_EQ(ListDirectory("."), std::vector<std::string>{"g.ged"});
}

}  // namespace
