// The repair tool when the system fails to read the input in its middle: the copy is not put in
// place of the input, and no temporary file is left.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/output_sink.h"
#include "gedcom/failing_reads.h"
#include "repair/repair.h"
#include "support/working_directory.h"
#include "support/test_support.h"

using testing_support::FailingReads;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

TEST_F(InWorkingDirectory, RepairStopsAtAFailedReadAndLeavesTheFile) {
  std::string content = "0 HEAD\n";
  for (int i = 0; content.size() < 100'000; ++i) {
    content += "0 @F" + std::to_string(i) + "@ FAM\n1 HUSB I" + std::to_string(i) + "\n";
  }
  WriteFile("r.ged", content);
  std::string transcript;
  {
    const FailingReads failing(content.size() / 2);
    OutputSink out(&transcript);
    EXPECT_EQ(RepairDatabase("r.ged", "", out), RepairOutcome::kFailed);
    ASSERT_TRUE(out.Finish());
  }
  EXPECT_EQ(transcript.rfind("ERROR: Could not read r.ged beyond line ", 0), 0u) << transcript;
  EXPECT_NE(transcript.find("\r\nThe file r.ged was left unchanged.\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile("r.ged"), content);
  EXPECT_EQ(ListDirectory("."), std::vector<std::string>{"r.ged"});
}

}  // namespace
