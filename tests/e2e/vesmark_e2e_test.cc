// The generator as a user runs it: the files it leaves, its messages and its exit status, also
// when the page cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tool_runs.h"

using testing_support::ListDirectory;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

using Names = std::vector<std::string>;

constexpr char kFamily[] =
    "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME John /Smith/\n1 SEX M\n0 TRLR\n";

// What the page of kFamily starts and ends with.
const std::string kPageStart = "<html><head><title>\r\nfamily</title>\r\n";
const std::string kPageEnd = "<p>Number of people: 1\r\n</body></html>\r\n";

// Takes HTTP_ACCEPT_LANGUAGE out of the environment, so that the language of whoever runs the
// tests cannot affect the result. The template test needs that variable and therefore fills in its
// own ProgramRun.
ProgramResult RunVesmark(const std::string& directory, const std::vector<std::string>& arguments,
                         const std::string& shellPrefix = "") {
  ProgramRun run;
  run.program = VESMARK_PATH;
  run.arguments = arguments;
  run.workingDirectory = directory;
  run.shellPrefix = shellPrefix;
  run.unsetEnvironment = {"HTTP_ACCEPT_LANGUAGE"};
  return testing_support::RunProgram(run);
}

// A page that does not exist gives false instead of being dereferenced. Matching both the start
// and the end shows that the page was written to its last line, not just begun.
bool IsPageOfFamily(const std::optional<std::string>& page) {
  return page && page->starts_with(kPageStart) && page->ends_with(kPageEnd) &&
         page->find("John Smith") != std::string::npos;
}

TEST(Vesmark, UsageWithoutADatabaseName) {
  for (const std::vector<std::string>& arguments : {Names{}, Names{""}, Names{"   "}}) {
    SCOPED_TRACE(arguments.size());
    TempDir dir;
    const auto result = RunVesmark(dir.Path(), arguments);
    EXPECT_EQ(result.standardOutput, "Usage: vesmark databasename\r\n");
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(ListDirectory(dir.Path()).empty());
  }
}

TEST(Vesmark, AMissingDatabaseLeavesThePageAndItsBackup) {
  TempDir dir;
  WriteFile(dir.File("family.html"), "good page");
  WriteFile(dir.File("family.html.BAK"), "older page");
  const auto result = RunVesmark(dir.Path(), {"family"});
  EXPECT_EQ(result.standardOutput,
            "Cannot open file family.GED\r\nERROR: open: No such file or directory\r\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(ReadFile(dir.File("family.html")), "good page");
  EXPECT_EQ(ReadFile(dir.File("family.html.BAK")), "older page");
  // The listing also rules out a family.IDX or temporary file left by the failed run, which the
  // content checks above would miss.
  EXPECT_EQ(ListDirectory(dir.Path()), (Names{"family.html", "family.html.BAK"}));
}

TEST(Vesmark, TheOldPageBecomesTheBackupAndKeepsItsPermissions) {
  struct Case {
    const char* name;
    bool page;
    bool backup;
  };
  for (const Case& c : {Case{"page and backup", true, true}, Case{"page only", true, false},
                        Case{"first run", false, false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("family.GED"), kFamily);
    if (c.page) {
      WriteFile(dir.File("family.html"), "old page");
      // The umask of 027 would turn 0604 into 0600, so finding 0604 on the new page shows that the
      // mode was taken over from the old one.
      ASSERT_EQ(chmod(dir.File("family.html").c_str(), 0604), 0);
    }
    if (c.backup) WriteFile(dir.File("family.html.BAK"), "older page");
    // The trailing blanks of the name are dropped.
    const auto result = RunVesmark(dir.Path(), {"family  "}, "umask 027");
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(IsPageOfFamily(ReadFile(dir.File("family.html"))));
    // Without an old page the umask decides: 0666 without the bits of 027 is 0640.
    EXPECT_EQ(ModeOf(dir.File("family.html")), c.page ? 0604u : 0640u);
    if (c.page) {
      EXPECT_EQ(ReadFile(dir.File("family.html.BAK")), "old page");
    }
    // The comparison depends on order: the names are in byte order, capitals before small letters,
    // so the backup can be appended last. No case has a backup without a page, so c.page alone
    // decides.
    Names expected{"family.GED", "family.IDX", "family.html"};
    if (c.page) expected.push_back("family.html.BAK");
    EXPECT_EQ(ListDirectory(dir.Path()), expected);
  }
}

TEST(Vesmark, TemplatesComeFromTheDatabaseOrTheWorkingDirectoryNeverByLanguage) {
  TempDir dir;
  WriteFile(dir.File("family.GED"), kFamily);
  ASSERT_EQ(mkdir(dir.File("data").c_str(), 0755), 0);
  WriteFile(dir.File("data/family.header"), "database header %v\n");
  WriteFile(dir.File("header"), "plain header\n");
  // Must be ignored although the runs below ask for German.
  WriteFile(dir.File("header.de"), "German header\n");
  // There is no data/family.footer, so the first run also shows the fallback to the working
  // directory. In the page %v comes out as 1.5 and the LF as CR LF.
  WriteFile(dir.File("footer"), "plain footer %v\n");
  ProgramRun run;
  run.program = VESMARK_PATH;
  run.arguments = {"family"};
  run.workingDirectory = dir.Path();
  run.environment = {{"HTTP_ACCEPT_LANGUAGE", "de"}};
  ASSERT_EQ(testing_support::RunProgram(run).exitStatus, 0);
  const auto withDatabaseHeader = ReadFile(dir.File("family.html"));
  ASSERT_TRUE(withDatabaseHeader);
  const std::string body =
      "<body text=\"#000000\" bgcolor=\"#FFFFCC\" link=\"#0000EE\" vlink=\"#551A8B\" "
      "alink=\"#FF0000\">\r\n";
  // Searching for the body tag, the header and the h2 as one string shows that nothing stands
  // between them, so the plain header was not added as well.
  EXPECT_NE(withDatabaseHeader->find(body + "database header 1.5\r\n<h2>"),
            std::string::npos);
  EXPECT_TRUE(withDatabaseHeader->ends_with("plain footer 1.5\r\n</body></html>\r\n"));

  ASSERT_EQ(unlink(dir.File("data/family.header").c_str()), 0);
  ASSERT_EQ(testing_support::RunProgram(run).exitStatus, 0);
  const auto withPlainHeader = ReadFile(dir.File("family.html"));
  ASSERT_TRUE(withPlainHeader);
  EXPECT_NE(withPlainHeader->find(body + "plain header\r\n<h2>"), std::string::npos);
  EXPECT_EQ(withPlainHeader->find("German"), std::string::npos);
}

// Runs the generator where the page cannot be written and checks that the page, its backup and
// the directory are exactly as before.
void ExpectFailureLeavesEverything(const TempDir& dir, const ProgramResult& result,
                                   const std::string& expectedOutput) {
  // The run has already ended here. The caller must have put these two texts in place before it,
  // and compares the directory listing itself.
  EXPECT_EQ(result.standardOutput, expectedOutput);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(ReadFile(dir.File("family.html")), "good page");
  EXPECT_EQ(ReadFile(dir.File("family.html.BAK")), "older page");
}

TEST(Vesmark, AFileSizeLimitLeavesThePageAndItsBackup) {
  TempDir dir;
  std::string big = "0 HEAD\n";
  // Enough people to make the page larger than the 8 * 512 = 4096 bytes allowed below.
  for (int i = 1; i <= 200; ++i) {
    big += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME Person" + std::to_string(i) +
           " /Smith/\n1 SEX F\n";
  }
  WriteFile(dir.File("family.GED"), big + "0 TRLR\n");
  WriteFile(dir.File("family.html"), "good page");
  WriteFile(dir.File("family.html.BAK"), "older page");
  // Build the index first, so that only the page meets the limit (8 blocks of 512 bytes).
  ASSERT_EQ(RunVesmark(dir.Path(), {"family"}).exitStatus, 0);
  // The run above replaced both files: the page is new and the backup holds "good page". The known
  // texts are put back so that any change by the limited run shows.
  WriteFile(dir.File("family.html"), "good page");
  WriteFile(dir.File("family.html.BAK"), "older page");
  const auto result = RunVesmark(dir.Path(), {"family"}, "ulimit -f 8");
  // The error names 00000000 and not family.html, and the listing below requires that no file of
  // that name stays behind.
  ExpectFailureLeavesEverything(dir, result, "ERROR: Could not write 00000000: File too large\r\n");
  EXPECT_EQ(ListDirectory(dir.Path()),
            (Names{"family.GED", "family.IDX", "family.html", "family.html.BAK"}));
}

TEST(Vesmark, AReadOnlyDirectoryLeavesThePageAndItsBackup) {
  TempDir dir;
  WriteFile(dir.File("family.GED"), kFamily);
  WriteFile(dir.File("family.html"), "good page");
  WriteFile(dir.File("family.html.BAK"), "older page");
  ASSERT_EQ(RunVesmark(dir.Path(), {"family"}).exitStatus, 0);  // builds the index
  WriteFile(dir.File("family.html"), "good page");
  WriteFile(dir.File("family.html.BAK"), "older page");
  // The files must be readable for nobody too, whatever umask they were made under; otherwise the
  // run could fail before it reaches the page.
  for (const char* name : {"family.GED", "family.IDX", "family.html", "family.html.BAK"}) {
    ASSERT_EQ(chmod(dir.File(name).c_str(), 0644), 0);
  }
  // Entries can still be opened but not created, renamed or removed. This has to come after the
  // index is built, since that creates family.IDX.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
  ProgramRun run;
  run.workingDirectory = dir.Path();
  run.unsetEnvironment = {"HTTP_ACCEPT_LANGUAGE"};
  if (geteuid() == 0) {
    // Permissions do not bind the superuser: run as nobody, for whom the directory is read-only.
    run.program = "/usr/bin/setpriv";
    run.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", VESMARK_PATH, "family"};
  } else {
    run.program = VESMARK_PATH;
    run.arguments = {"family"};
  }
  const auto result = testing_support::RunProgram(run);
  // Deleting the files needs write permission on the directory, so it is given back before the
  // checks, ready for the cleanup by TempDir.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0700), 0);
  ExpectFailureLeavesEverything(dir, result,
                                "ERROR: Could not create 00000000: Permission denied\r\n");
  EXPECT_EQ(ListDirectory(dir.Path()),
            (Names{"family.GED", "family.IDX", "family.html", "family.html.BAK"}));
}

}  // namespace
