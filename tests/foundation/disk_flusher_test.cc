#include "foundation/disk_flusher.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

// A file written in pieces while the flusher forces it to the disk holds every piece in order,
// and the flusher reports no failure.
TEST(DiskFlusherTest, FileWrittenWhileFlushedIsWhole) {
  TempDir dir;
  const std::string name = dir.Path() + "/flushed";
  bool existed = false;
  const FileHandle h = CreateNewFile(name, &existed);
  ASSERT_NE(h, NoHandle);
  std::string expected;
  {
    DiskFlusher flusher(h);
    EXPECT_FALSE(flusher.Running());  // not before Start
    flusher.Start();
    EXPECT_TRUE(flusher.Running());
    for (int piece = 0; piece < 64; ++piece) {
      const std::string bytes(64 * 1024, static_cast<char>('a' + piece % 26));
      ASSERT_EQ(WriteAt(h, expected.size(), bytes.data(), bytes.size()), 0);
      expected += bytes;
    }
    EXPECT_EQ(flusher.FlushAndStop(), 0);
    EXPECT_EQ(flusher.Stop(), 0);  // stopping again is harmless
  }
  EXPECT_EQ(CloseFile(h), 0);
  EXPECT_EQ(ReadFile(name), expected);
}

// The system reports a failed write to the disk to one flush only: a round that fails must make
// Stop fail, or the writer's final flush would succeed on a file that is not on the disk. A pipe
// cannot be forced to a disk, so every round on it fails (and there is always one).
TEST(DiskFlusherTest, FailedRoundIsReportedByStop) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  DiskFlusher flusher(ends[1]);
  flusher.Start();
  ASSERT_TRUE(flusher.Running());
  EXPECT_EQ(flusher.Stop(), EINVAL);
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
