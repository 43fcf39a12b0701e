/*
 * Checks how a finished temporary file takes the place of a target, with or without a backup of
 * the old contents, and how an output file reports write errors when it is closed. The replacement
 * tests pass a TempFiles list along with the file names: a success must take the finished name off
 * that list, while a failed rename must leave it there for a later cleanup. Directory listings are
 * compared as a whole, so a stray intermediate file fails a test as well.
 */
#include "foundation/file_replace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Masks out the file type, which stat returns in the same field, so that a plain file compares
// equal to a bare value such as 0640.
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
  // The two modes differ on purpose: a final 0640 can only come from the old target, since a bare
  // rename would bring 0600 along.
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

// A failure must leave the finished file on disk and still listed in temps, so that the caller can
// remove it later. The message has two parts joined by CR LF: the two names first, then the system
// call with its reason.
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

// The target's permission bits are read before anything is moved, so a target that does not exist
// stops the replacement with ENOENT and the finished file stays where it was.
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
  // A rename works only within one file system. With equal device numbers the copying path would
  // not run, so the test is skipped instead of passing without having covered it.
  if (stat("/dev/shm", &shm) != 0 || stat(dir.Path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  std::string pattern = "/dev/shm/gt-replace-XXXXXX";
  // mkdtemp writes the name it chose over the X characters, so pattern holds the real folder name
  // from here on.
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
  // The result is checked without ending the test, because the folder in /dev/shm lies outside
  // TempDir and is removed only by the last line.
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
  // The handle is open for reading only, so the write fails with EBADF. WriteLine gives no result
  // here; the error comes out when the file is closed.
  OutputSink sink(readOnly);
  sink.WriteLine("lost");
  EXPECT_EQ(CloseOutputFile(sink, readOnly, true), EBADF);

  const FileHandle writable = OpenFile(dir.File("a"), true);
  OutputSink good(writable);
  good.WriteLine("kept");
  EXPECT_EQ(CloseOutputFile(good, writable, true), 0);
  EXPECT_EQ(ReadFile(dir.File("a")), "kept\r\n");
}

TEST(ReplaceFileKeepingBackup, TheOldFileBecomesTheBackupAndNothingElseRemains) {
  struct Case {
    const char* name;
    const char* page;    // nullptr: no page before the run
    const char* backup;  // nullptr: no backup before the run
    const char* expectedBackup;
  };
  const Case cases[] = {
      {"page and older backup", "old page", "older backup", "old page"},
      {"page without backup", "old page", nullptr, "old page"},
      // Without a page there is nothing to back up: an existing backup stays as it is.
      {"backup without page", nullptr, "older backup", "older backup"},
      {"neither", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string page = dir.File("family.html");
    const std::string backup = dir.File("family.html.BAK");
    if (c.page != nullptr) {
      WriteFile(page, c.page);
      ASSERT_EQ(chmod(page.c_str(), 0640), 0);
    }
    if (c.backup != nullptr) WriteFile(backup, c.backup);
    TempFiles temps;
    std::string finished;
    // Create puts the chosen name into finished and keeps it in temps. The file lies in the page's
    // own folder, so it is on the same file system.
    const FileHandle h = temps.Create(finished, dir.Path() + "/");
    ASSERT_NE(h, NoHandle);
    ASSERT_EQ(WriteFileBytes(h, "new page", 8), 0);
    ASSERT_EQ(CloseFile(h), 0);
    std::string failure;
    ASSERT_TRUE(ReplaceFileKeepingBackup(finished, page, backup, temps, &failure)) << failure;
    EXPECT_EQ(ReadFile(page), "new page");
    // Without an old page there are no bits to carry over, and the page gets those of a newly
    // created file.
    EXPECT_EQ(ModeOf(page), c.page != nullptr ? 0640u : NewFilePermissions());
    // A missing file reads as nullopt, which keeps "no backup" apart from an empty backup.
    EXPECT_EQ(ReadFile(backup), c.expectedBackup == nullptr
                                    ? std::nullopt
                                    : std::optional<std::string>(c.expectedBackup));
    EXPECT_TRUE(temps.Live().empty());
    std::vector<std::string> expected{"family.html"};
    if (c.expectedBackup != nullptr) expected.push_back("family.html.BAK");
    EXPECT_EQ(ListDirectory(dir.Path()), expected);
  }
}

TEST(ReplaceFileKeepingBackup, AFailureLeavesPageAndBackupAsTheyWere) {
  // A non-empty directory in place of the page or of the backup can neither be given a second
  // name nor be replaced, so the run stops before anything visible changes.
  for (const bool directoryIsBackup : {false, true}) {
    SCOPED_TRACE(directoryIsBackup ? "backup is a directory" : "page is a directory");
    TempDir dir;
    const std::string page = dir.File("family.html");
    const std::string backup = dir.File("family.html.BAK");
    const std::string& blocked = directoryIsBackup ? backup : page;
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    WriteFile(blocked + "/inside", "x");
    if (directoryIsBackup) WriteFile(page, "old page");
    TempFiles temps;
    std::string finished;
    const FileHandle h = temps.Create(finished, dir.Path() + "/");
    ASSERT_NE(h, NoHandle);
    ASSERT_EQ(CloseFile(h), 0);
    std::string failure;
    EXPECT_FALSE(ReplaceFileKeepingBackup(finished, page, backup, temps, &failure));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that holds whichever step failed.
    EXPECT_EQ(failure.rfind("ERROR: Could not ", 0), 0u) << failure;
    EXPECT_EQ(ReadFile(blocked + "/inside"), "x");
    if (directoryIsBackup) {
      EXPECT_EQ(ReadFile(page), "old page");
    }
    // Clears the finished file first, so that the listing below shows anything else the failed run
    // left behind.
    temps.RemoveAll();
    const std::vector<std::string> left =
        directoryIsBackup ? std::vector<std::string>{"family.html", "family.html.BAK"}
                          : std::vector<std::string>{"family.html"};
    EXPECT_EQ(ListDirectory(dir.Path()), left);
  }
}

}  // namespace
