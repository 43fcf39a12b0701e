// A database file shortened while the generator writes its page must end the run like a failed
// read (message, temporary page removed, status 1), never crash or publish a page that lacks
// people.
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/file_ops.h"
#include "gedcom/database.h"
#include "generator/generate_pages.h"
#include "localisation/language.h"
#include "support/test_support.h"
#include "support/working_directory.h"

using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

class ShortenedDatabase : public InWorkingDirectory {
 protected:
  void SetUp() override {
    InWorkingDirectory::SetUp();
    SetDataDirectory("");
  }
  void TearDown() override {
    CloseAllDatabases();
    SetDataDirectory("data/");
    SetCharsetRules(CharsetRules::kCgi);
    InWorkingDirectory::TearDown();
  }
};

std::string ManyPeople(int count) {
  std::string text = "0 HEAD\n1 CHAR UTF-8\n";
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    text += "0 @I" + n + "@ INDI\n1 NAME Person" + n + " /Family/\n1 BIRT\n2 DATE 1900\n";
  }
  return text + "0 TRLR\n";
}

// Runs the generator on "big" while its header template is a pipe: the run waits in it, after it
// has opened the database (and built its index) and before it walks the people, until `fileName`
// has been cut to its size divided by `divisor`. Standard output goes to "stdout.txt". The exit
// status.
int GenerateWhileCutting(const std::string& fileName, std::uintmax_t divisor) {
  SetLanguageDirectory(testing_support::SourceDir() + "/lang");
  if (mkfifo("header", 0600) != 0) return -1;
  std::thread cutter([&fileName, divisor] {
    const int pipe = open("header", O_WRONLY | O_CLOEXEC);
    if (pipe < 0) return;
    const auto size = static_cast<off_t>(std::filesystem::file_size(fileName) / divisor);
    if (truncate(fileName.c_str(), size) == 0) (void)!write(pipe, "<p>header</p>\n", 14);
    close(pipe);
  });
  const int savedOut = dup(STDOUT_FILENO);
  const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  dup2(out, STDOUT_FILENO);
  close(out);
  const char* argv[] = {"Vesmark", "big", nullptr};
  const int status = GeneratePages(2, argv);
  dup2(savedOut, STDOUT_FILENO);
  close(savedOut);
  cutter.join();
  SetLanguageDirectory("");
  return status;
}

TEST_F(ShortenedDatabase, AFileShortenedWhileThePageIsWrittenKeepsTheOldPage) {
  WriteFile("big.GED", ManyPeople(2000));
  WriteFile("big.html", "old page");
  WriteFile("big.html.BAK", "old backup");
  const int status = GenerateWhileCutting("big.GED", 2);

  EXPECT_EQ(status, 1);
  EXPECT_EQ(ReadFile("big.html").value_or(""), "old page");
  EXPECT_EQ(ReadFile("big.html.BAK").value_or(""), "old backup");
  EXPECT_EQ(ReadFile("stdout.txt").value_or(""),
            "Could not read big.GED: the file was shortened or could not be read while the page "
            "was written\r\n");
  // Nothing but the test's own files is left: no temporary page.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "big.GED" || name == "big.IDX" || name == "big.html" ||
                name == "big.html.BAK" || name == "header" || name == "stdout.txt")
        << name;
  }
}

// The record index cut short in place while the page is written: the lookups after that fail, so
// the page would lack families; the run ends with a message and the old page stays.
TEST_F(ShortenedDatabase, AnIndexCutShortWhileThePageIsWrittenKeepsTheOldPage) {
  std::string gedcom = "0 HEAD\n1 CHAR UTF-8\n";
  for (int k = 1; k <= 600; ++k) {
    const std::string f = std::to_string(k);
    gedcom += "0 @I" + f + "@ INDI\n1 NAME Person" + f + " /Family/\n1 FAMS @F" + f + "@\n0 @F" +
              f + "@ FAM\n1 HUSB @I" + f + "@\n";
  }
  WriteFile("big.GED", gedcom + "0 TRLR\n");
  WriteFile("big.html", "old page");
  const int status = GenerateWhileCutting("big.IDX", 3);

  EXPECT_EQ(status, 1);
  EXPECT_EQ(ReadFile("big.html").value_or(""), "old page");
  EXPECT_EQ(ReadFile("stdout.txt").value_or(""),
            "Could not read big.IDX: the file was shortened or could not be read while the page "
            "was written\r\n");
}

}  // namespace
