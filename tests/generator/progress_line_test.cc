/*
 * Checks the text that a progress line sends to its sink: none when not shown, otherwise one line
 * rewritten after a carriage return.
 */
#include "generator/progress_line.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ProgressLine, WritesNothingWhenNotShown) {
  std::string text;
  OutputSink err(&text);
  ProgressLine progress(err, false);
  progress.Update(10, 100, 1);
  progress.Finish(100, 1);
  EXPECT_EQ(text, "");
}

TEST(ProgressLine, RewritesOneLineAndEndsItOnce) {
  std::string text;
  OutputSink err(&text);
  ProgressLine progress(err, true);
  // 25 of 200 is 12.5 percent, shown as 12; one person takes the singular.
  progress.Update(25, 200, 1);
  // Between the 256-person steps the clock is not even read.
  progress.Update(50, 200, 255);
  progress.Finish(200, 300);
  EXPECT_EQ(text,
            "\r12% of the file read, 1 person written "
            "\r100% of the file read, 300 people written \n");
}

}  // namespace
