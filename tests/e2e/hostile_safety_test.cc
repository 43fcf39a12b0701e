// The data safety of the programs: the tools replace the file behind a symbolic link and keep the
// link; a read that fails while a program runs (made to fail through GT_FAIL_READS_FROM, which
// the sanitizer build of the file layer obeys) leaves the tools' input as it was and is never
// taken by the web programs for the end of the data.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile_runs.h"
#include "support/test_support.h"

using testing_support::BoundedResult;
using testing_support::BoundedRun;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::RunBounded;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Two individuals out of order, a name with a blank behind its slash and a link without "@"
// signs: both tools change this file.
const std::string kFamily =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @I1@ INDI\n1 NAME Zoe /Young/\n1 FAMS @F1@\n"
    "0 @I2@ INDI\n1 NAME Adam / Abbot/\n1 FAMS F1\n"
    "0 @I3@ INDI\n1 NAME Carl /Abbot/\n1 FAMC @F1@\n"
    "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I1@\n1 CHIL @I3@\n"
    "0 TRLR\n";

struct Tool {
  const char* name;
  const char* path;
};
const Tool kTools[] = {{"Ordwin", ORDWIN_PATH}, {"Mendral", MENDRAL_PATH}};

BoundedResult RunTool(const Tool& tool, const std::string& directory,
                      const std::map<std::string, std::string>& environment = {}) {
  return RunBounded({.program = tool.path,
                     .arguments = {"family.GED"},
                     .workingDirectory = directory,
                     .environment = environment});
}

bool IsSymbolicLink(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// What the tool makes of the small family when it is a plain file in a folder of its own.
std::string ResultOnAPlainFile(const Tool& tool) {
  TempDir plain;
  WriteFile(plain.File("family.GED"), kFamily);
  EXPECT_EQ(RunTool(tool, plain.Path()).exitStatus, 0);
  return ReadFile(plain.File("family.GED")).value_or("");
}

TEST(ToolsOnSymbolicLinks, TheFileBehindTheLinkIsReplacedAndTheLinkStays) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    const std::string expected = ResultOnAPlainFile(tool);
    ASSERT_NE(expected, kFamily);

    // work/family.GED -> ../links/family.GED -> ../real/family.GED, relative links in other
    // folders than the working directory.
    TempDir top;
    for (const char* folder : {"work", "links", "real"}) {
      ASSERT_EQ(mkdir(top.File(folder).c_str(), 0755), 0);
    }
    WriteFile(top.File("real/family.GED"), kFamily);
    ASSERT_EQ(chmod(top.File("real/family.GED").c_str(), 0640), 0);
    ASSERT_EQ(symlink("../real/family.GED", top.File("links/family.GED").c_str()), 0);
    ASSERT_EQ(symlink("../links/family.GED", top.File("work/family.GED").c_str()), 0);

    const BoundedResult result = RunTool(tool, top.File("work"));
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
    EXPECT_TRUE(IsSymbolicLink(top.File("work/family.GED")));
    EXPECT_TRUE(IsSymbolicLink(top.File("links/family.GED")));
    EXPECT_EQ(ReadFile(top.File("real/family.GED")), expected);
    EXPECT_EQ(ReadFile(top.File("work/family.GED")), expected);
    struct stat status;
    ASSERT_EQ(stat(top.File("real/family.GED").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(ListDirectory(top.File("work")), std::vector<std::string>{"family.GED"});
    EXPECT_EQ(ListDirectory(top.File("real")), std::vector<std::string>{"family.GED"});
  }
}

TEST(ToolsOnSymbolicLinks, ATargetOnAnotherFileSystemIsReplacedThere) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    TempDir work;
    struct stat memory, here;
    if (stat("/dev/shm", &memory) != 0 || stat(work.Path().c_str(), &here) != 0 ||
        memory.st_dev == here.st_dev) {
      GTEST_SKIP() << "no second file system at /dev/shm";
    }
    std::string other = "/dev/shm/gt-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(other.data()), nullptr);
    WriteFile(other + "/family.GED", kFamily);
    ASSERT_EQ(symlink((other + "/family.GED").c_str(), work.File("family.GED").c_str()), 0);

    const BoundedResult result = RunTool(tool, work.Path());
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
    EXPECT_TRUE(IsSymbolicLink(work.File("family.GED")));
    const std::string changed = ReadFile(other + "/family.GED").value_or("");
    EXPECT_NE(changed, kFamily);
    EXPECT_NE(changed.find("\r\n"), std::string::npos);
    EXPECT_EQ(ListDirectory(other), std::vector<std::string>{"family.GED"});
    EXPECT_EQ(ListDirectory(work.Path()), std::vector<std::string>{"family.GED"});
    unlink((other + "/family.GED").c_str());
    rmdir(other.c_str());
  }
}

#ifdef GT_READ_FAULT_HOOK

// Every read of the run from the Nth on fails.
std::map<std::string, std::string> FailReadsFrom(int n) {
  return {{"GT_FAIL_READS_FROM", std::to_string(n)}};
}

// Enough for every read the programs make of the small family and its index.
constexpr int kLastFailingRead = 40;

TEST(ReadFailures, TheToolsLeaveTheirInputAsItWasAndSaySo) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    const std::string expected = ResultOnAPlainFile(tool);
    int failed = 0;
    for (int n = 1; n <= kLastFailingRead; ++n) {
      SCOPED_TRACE("reads fail from " + std::to_string(n));
      TempDir dir;
      WriteFile(dir.File("family.GED"), kFamily);
      const BoundedResult result = RunTool(tool, dir.Path(), FailReadsFrom(n));
      if (result.exitStatus == 0) {
        // The run made fewer reads than n: it must be the whole, normal run.
        EXPECT_EQ(ReadFile(dir.File("family.GED")), expected);
        EXPECT_GT(n, 1);
        break;
      }
      ++failed;
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_NE(result.standardOutput.find("ERROR"), std::string::npos) << result.standardOutput;
      EXPECT_EQ(ReadFile(dir.File("family.GED")), kFamily);
      EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"family.GED"});
      EXPECT_LT(n, kLastFailingRead) << "the run never got through";
    }
    EXPECT_GT(failed, 0);
  }
}

TEST(ReadFailures, VesmarkKeepsThePageItHadOrWritesAWholeOne) {
  TempDir dir;
  WriteFile(dir.File("family.GED"), kFamily);
  const BoundedRun clean{
      .program = VESMARK_PATH, .arguments = {"family"}, .workingDirectory = dir.Path()};
  ASSERT_EQ(RunBounded(clean).exitStatus, 0);
  const std::string page = ReadFile(dir.File("family.html")).value_or("");
  ASSERT_NE(page.find("Carl Abbot"), std::string::npos);
  int failed = 0;
  for (int n = 1; n <= kLastFailingRead; ++n) {
    SCOPED_TRACE("reads fail from " + std::to_string(n));
    // The page in place is marked, so that a new page, even an equal one, shows.
    WriteFile(dir.File("family.html"), "old page");
    BoundedRun run = clean;
    run.environment = FailReadsFrom(n);
    const BoundedResult result = RunBounded(run);
    if (result.exitStatus == 0) {
      EXPECT_EQ(ReadFile(dir.File("family.html")), page);
      break;
    }
    ++failed;
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(ReadFile(dir.File("family.html")), "old page");
    EXPECT_FALSE((result.standardOutput + result.standardError).empty());
    EXPECT_LT(n, kLastFailingRead) << "the run never got through";
  }
  EXPECT_GT(failed, 0);
}

TEST(ReadFailures, TolvarEndsThePageAndSaysItIsIncomplete) {
  TempDir site;
  mkdir(site.File("data").c_str(), 0755);
  WriteFile(site.File("data/family.GED"), kFamily);
  for (const char* query : {"D=family&V=E", "D=family&P=I3", "D=family&P=I3&V=A+"}) {
    SCOPED_TRACE(query);
    BoundedRun run{.program = TOLVAR_PATH,
                   .workingDirectory = site.Path(),
                   .environment = {{"QUERY_STRING", query}, {"HTTP_ACCEPT_LANGUAGE", "en"}}};
    const std::string page = RunBounded(run).standardOutput;
    ASSERT_NE(page.find("Abbot"), std::string::npos);
    int incomplete = 0;
    for (int n = 1; n <= kLastFailingRead; ++n) {
      SCOPED_TRACE("reads fail from " + std::to_string(n));
      run.environment["GT_FAIL_READS_FROM"] = std::to_string(n);
      const BoundedResult result = RunBounded(run);
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_TRUE(result.standardOutput.ends_with("</body></html>\r\n"));
      // A failed read may come too late to matter (the rest was read already); any page other
      // than the whole one says that the database could not be read, and a list that was cut
      // short gives no total.
      if (result.standardOutput == page) continue;
      ++incomplete;
      EXPECT_NE(result.standardOutput.find("could not be read"), std::string::npos)
          << result.standardOutput;
      EXPECT_EQ(result.standardOutput.find("Number of people"), std::string::npos);
      EXPECT_LT(n, kLastFailingRead) << "the run never got through";
    }
    EXPECT_GT(incomplete, 0);
  }
}

#endif  // GT_READ_FAULT_HOOK

}  // namespace
