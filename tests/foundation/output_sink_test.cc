/*
 * Checks that a sink delivers the same kind of text to a string and to a file, with CR LF after
 * each line, and that a write error is still known at the end. The file is compared only after
 * Finish and CloseFile.
 */
#include "foundation/output_sink.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::ReadFile;
using testing_support::TempDir;

TEST(OutputSink, WritesLinesWithCrLfToStringAndFile) {
  std::string text;
  {
    OutputSink sink(&text);
    sink.WriteLine("<br>");
    sink.Write("n=");
    sink.WriteCard(0);
    sink.WriteChar('!');
    sink.EndLine();
    EXPECT_TRUE(sink.Finish());
  }
  EXPECT_EQ(text, "<br>\r\nn=0!\r\n");

  TempDir dir;
  const FileHandle h = CreateFile(dir.File("out.txt"));
  ASSERT_NE(h, NoHandle);
  {
    OutputSink sink(h);
    const std::string big(200000, 'x');  // larger than the buffer: written straight through
    sink.Write("a");
    sink.Write(big);
    sink.WriteLine("b");
    EXPECT_TRUE(sink.Finish());
  }
  EXPECT_EQ(CloseFile(h), 0);
  EXPECT_EQ(ReadFile(dir.File("out.txt")), "a" + std::string(200000, 'x') + "b\r\n");
}

TEST(OutputSink, RemembersAFailedWrite) {
  // A write past the file-size limit fails (SIGXFSZ ignored); the sink must say so.
  TempDir dir;
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const FileHandle h = CreateFile(dir.File("out.txt"));
  bool finished = true;
  bool failed = false;
  {
    OutputSink sink(h);
    // 100 lines of 99 characters plus CR LF make 10,100 bytes, far past the limit of 1000.
    for (int i = 0; i < 100; ++i) sink.WriteLine(std::string(99, 'y'));
    finished = sink.Finish();
    failed = sink.Failed();
  }
  // The limit holds for the whole process, so it is restored before the results are checked.
  setrlimit(RLIMIT_FSIZE, &old);
  CloseFile(h);
  EXPECT_FALSE(finished);
  EXPECT_TRUE(failed);
}
