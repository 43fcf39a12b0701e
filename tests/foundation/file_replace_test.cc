#include "foundation/file_replace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(ReplaceFile, RenamesOverTheTargetKeepingItsPermissionBits) {
  TempDir dir;
  const std::string target = dir.File("family.GED");
  const std::string finished = dir.File("00000003");
  WriteFile(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  WriteFile(finished, "new");
  ASSERT_EQ(chmod(finished.c_str(), 0600), 0);
  TempFiles temps;
  temps.Remember(finished);
  std::string failure;
  ASSERT_TRUE(ReplaceFile(finished, target, temps, &failure)) << failure;
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(ModeOf(target), 0640u);
  EXPECT_TRUE(temps.Live().empty());
  EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"family.GED"});
}

TEST(ReplaceFile, AFailedRenameLeavesBothFilesAndSaysWhy) {
  TempDir dir;
  const std::string target = dir.File("family.GED");
  const std::string finished = dir.File("00000003");
  // A non-empty directory cannot be replaced by a file.
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  WriteFile(target + "/inside", "x");
  WriteFile(finished, "new");
  TempFiles temps;
  temps.Remember(finished);
  std::string failure;
  EXPECT_FALSE(ReplaceFile(finished, target, temps, &failure));
  EXPECT_EQ(failure, "ERROR: Could not rename " + finished + " to " + target +
                         "\r\nERROR: rename: " + std::strerror(EISDIR));
  EXPECT_EQ(ReadFile(finished), "new");
  EXPECT_EQ(temps.Live(), std::vector<std::string>{finished});
}

TEST(ReplaceFile, AMissingTargetIsAFailure) {
  TempDir dir;
  const std::string finished = dir.File("00000003");
  WriteFile(finished, "new");
  TempFiles temps;
  temps.Remember(finished);
  std::string failure;
  EXPECT_FALSE(ReplaceFile(finished, dir.File("gone.GED"), temps, &failure));
  EXPECT_EQ(failure, "ERROR: Could not read the permissions of " + dir.File("gone.GED") + ": " +
                         std::strerror(ENOENT));
  EXPECT_EQ(ReadFile(finished), "new");
}

TEST(ReplaceFile, CopiesAcrossFileSystemsNextToTheTarget) {
  // /dev/shm is a memory file system on Linux, apart from the one of the temporary directory.
  TempDir dir;
  struct stat shm, tmp;
  if (stat("/dev/shm", &shm) != 0 || stat(dir.Path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  std::string pattern = "/dev/shm/gt-replace-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string other = pattern;
  const std::string target = other + "/family.GED";
  const std::string finished = dir.File("00000003");
  WriteFile(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0604), 0);
  WriteFile(finished, "new contents");
  TempFiles temps;
  temps.Remember(finished);
  std::string failure;
  const bool replaced = ReplaceFile(finished, target, temps, &failure);
  EXPECT_TRUE(replaced) << failure;
  EXPECT_EQ(ReadFile(target), "new contents");
  EXPECT_EQ(ModeOf(target), 0604u);
  EXPECT_TRUE(temps.Live().empty());
  EXPECT_EQ(ListDirectory(other), std::vector<std::string>{"family.GED"});
  EXPECT_TRUE(ListDirectory(dir.Path()).empty());
  std::filesystem::remove_all(other);
}

TEST(CloseOutputFile, ReportsTheFirstFailedWrite) {
  TempDir dir;
  WriteFile(dir.File("a"), "");
  const FileHandle readOnly = OpenFile(dir.File("a"), false);
  ASSERT_NE(readOnly, NoHandle);
  OutputSink sink(readOnly);
  sink.WriteLine("lost");
  EXPECT_EQ(CloseOutputFile(sink, readOnly, true), EBADF);

  const FileHandle writable = OpenFile(dir.File("a"), true);
  OutputSink good(writable);
  good.WriteLine("kept");
  EXPECT_EQ(CloseOutputFile(good, writable, true), 0);
  EXPECT_EQ(ReadFile(dir.File("a")), "kept\r\n");
}

}  // namespace
