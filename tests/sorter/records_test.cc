/*
 * Checks how the sorter turns a file into record trees and which lines make it refuse a file.
 * ReadRecords drives StartRecords and ReadTopRecord in the order they need and writes each tree
 * back as text, so the tests compare plain strings. CheckLines is tested by itself on files of its
 * own. Each input goes through a real file in a temporary directory.
 */
#include "sorter/records.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/bounded_text.h"
#include "sorter/input_check.h"
#include "support/test_support.h"

using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

struct ReadResult {
  bool ok = true;
  std::vector<std::string> records;  // each as WriteRecord writes it
};

// `level` and `line` carry the reading position from one call to the next: StartRecords sets them,
// and each ReadTopRecord gets the same two variables. The file is declared after the directory and
// is therefore destroyed before it.
ReadResult ReadRecords(std::string_view content) {
  TempDir dir;
  WriteFile(dir.File("in.ged"), content);
  std::unique_ptr<BufferedFile> file = OpenBufferedFile(dir.File("in.ged"), true);
  EXPECT_TRUE(IsBufferedFileOpen(file.get()));
  ReadResult result;
  std::uint32_t level = NoLevel;
  std::string line;
  StartRecords(*file, &level, &line);
  for (;;) {
    RecordList record;
    bool atEnd = false;
    result.ok = ReadTopRecord(*file, &record, &level, &line, &atEnd);
    // When reading fails, the record begun last is not added, so `records` holds only those
    // completed before the failure.
    if (!result.ok || atEnd) break;
    std::string written;
    OutputSink out(&written);
    WriteRecord(out, *record);
    result.records.push_back(written);
  }
  return result;
}

// Missing levels are filled with empty lines. A file that starts at level 1 gets an empty "0 "
// above it, and the step from "1 BIRT" to "3 DATE" gets a "2 " between them.
TEST(ReadTopRecord, WritesLinesBackInNormalFormWithPlaceholders) {
  const ReadResult result =
      ReadRecords("1 NOTE before\n  0   @I1@ INDI\n  1   NAME x\r\n1 BIRT\n3 DATE 1850\n0 TRLR");
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.records,
            (std::vector<std::string>{"0 \r\n1 NOTE before\r\n",
                                      "0 @I1@ INDI\r\n1 NAME x\r\n1 BIRT\r\n2 \r\n3 DATE 1850\r\n",
                                      "0 TRLR\r\n"}));
}

TEST(ReadTopRecord, BlankLinesAnywhereChangeNothing) {
  const std::vector<std::string> lines = {
      "0 HEAD",     "1 CHAR UTF-8", "0 @I1@ INDI", "1 NAME A /B/", "2 GIVN A",     "3 _X y",
      "1 BIRT",     "3 DATE 1850",  "1 DEAT",      "0 @I2@ INDI",  "1 NAME C /D/", "200 DEEP",
      "300 DEEPER", "150 LESS",     "1 SEX F",     "0 TRLR"};
  std::string plain;
  for (const std::string& line : lines) plain += line + "\n";
  const ReadResult expected = ReadRecords(plain);
  ASSERT_TRUE(expected.ok);
  ASSERT_EQ(expected.records.size(), 4u);
  for (const char* blank : {"", "   ", " \t "}) {
    // Tries 17 places for the 16 lines: before each line and, with `gap` equal to the size, behind
    // the last one. The levels 200, 300 and 150 check that blank lines do not disturb deep jumps
    // either.
    for (std::size_t gap = 0; gap <= lines.size(); ++gap) {
      std::string text;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == gap) text += std::string(blank) + "\n\n";
        text += lines[i] + "\n";
      }
      if (gap == lines.size()) text += std::string(blank) + "\n";
      SCOPED_TRACE("blank '" + std::string(blank) + "' before line " + std::to_string(gap));
      const ReadResult result = ReadRecords(text);
      EXPECT_TRUE(result.ok);
      EXPECT_EQ(result.records, expected.records);
    }
  }
}

TEST(ReadTopRecord, StopsAtALineWithoutLevelUnlessItEndsTheFile) {
  struct Case {
    std::string content;
    bool ok;
    std::size_t records;
  };
  // A record is complete only when the next level 0 line or the end has been read. In the second
  // row "0 B" completes A, but the mark stops the reading while B is still open, so the count is
  // 1. The row with 0 bytes needs its length, 11, because a plain literal would end at the first
  // of them.
  const Case cases[] = {
      {"0 A\n1 B\ngarbage\n0 C\n", false, 0},
      {"0 A\n0 B\n\x1A\n0 C\n", false, 1},  // an end-of-file mark inside the file
      {"0 A\n0 B\n\x1A", true, 2},          // the old end-of-file character at the very end
      {"0 A\n0 B\n\x1A\n", true, 2},
      {std::string("0 A\n0 B\n\x1A\0\0", 11), true, 2},  // end marks padded with 0 bytes
      {"0 A\n0 B\n\x1Atext", false, 1},  // text behind the mark on the last line is no end
      {"", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const ReadResult result = ReadRecords(c.content);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.records.size(), c.records);
  }
}

// The search takes any part of the text, so "INDIviduals" matches "INDI". Case counts, and the
// children are not searched.
TEST(RecordTextContains, LooksAtTheRecordLineOnly) {
  RecordNode record("@N1@ NOTE about INDIviduals");
  record.children = std::make_unique<RecordNode>("CONT HEAD");
  EXPECT_TRUE(RecordTextContains(record, "INDI"));
  EXPECT_FALSE(RecordTextContains(record, "HEAD"));
  EXPECT_FALSE(RecordTextContains(record, "indi"));
}

TEST(CheckLines, FindsTheFirstLineTheSorterCouldNotKeep) {
  // With "1 " in front the line has exactly kLineCapacity characters and is still accepted; the
  // added "y" makes it one too long.
  const std::string longest(kLineCapacity - 2, 'x');
  struct Case {
    std::string content;
    LineProblem problem;
    std::uint64_t lineNumber;
  };
  const Case cases[] = {
      {"0 HEAD\n\n   \n1 X\n\x1A", LineProblem::kNone, 0},
      {"0 HEAD\n1 " + longest + "\n", LineProblem::kNone, 0},
      {"0 HEAD\n1 " + longest + "y\n0 TRLR\n", LineProblem::kTooLong, 2},
      {"0 HEAD\n1 X\nno level\n", LineProblem::kNoLevel, 3},
      {"0 HEAD\r1 X\r0 TRLR\r", LineProblem::kNone, 0},
      {"0 HEAD\n\x1A\n0 TRLR\n", LineProblem::kNoLevel, 2},
      {"0 HEAD\n0 TRLR\n\x1A"
       "0 @I9@ INDI",
       LineProblem::kNoLevel, 3},
      {std::string("0 HEAD\n\0 TRLR", 13), LineProblem::kNoLevel, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TempDir dir;
    WriteFile(dir.File("in.ged"), c.content);
    std::unique_ptr<BufferedFile> file = OpenBufferedFile(dir.File("in.ged"), true);
    const LineCheck check = CheckLines(*file);
    EXPECT_EQ(check.problem, c.problem);
    // The line number is compared only when a problem is expected; the 0 in the other rows is just
    // a filler.
    if (c.problem != LineProblem::kNone) {
      EXPECT_EQ(check.lineNumber, c.lineNumber);
    }
  }
}

}  // namespace
