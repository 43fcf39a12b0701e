// A database file shortened while the generator writes its page must end the run like a failed
// read (message, temporary page removed, status 1), never crash or publish a page that lacks
// people: whether the file is read through the block cache or a mapping.
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/file_ops.h"
#include "gedcom/database.h"
#include "generator/generate_pages.h"
#include "generator/shortened_file_guard.h"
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

TEST_F(ShortenedDatabase, MappedReadsDeliverTheFileAsSystemReadsDo) {
  WriteFile("big.GED", ManyPeople(2000));
  GedcomDatabase* db = nullptr;
  std::string fileName;
  ASSERT_TRUE(OpenDatabase("big", &db, &fileName));
  ASSERT_TRUE(db->file->MapForReading());
  // Records far apart and near the end, reached by jumps through the index.
  for (const char* id : {"I1999", "I7", "I1000", "I2000", "I1"}) {
    SCOPED_TRACE(id);
    RecordList record = LoadRecordById(db, id);
    ASSERT_NE(record, nullptr);
    std::string name;
    ASSERT_TRUE(FindSubRecordText("NAME", record->children.get(), &name));
    EXPECT_EQ(name, std::string("Person") + (id + 1) + " /Family/");
  }
  EXPECT_EQ(LoadRecordById(db, "I2001"), nullptr);
}

TEST_F(ShortenedDatabase, EndsTheRunWithAMessageAndRemovesTheTemporaryPage) {
  WriteFile("big.GED", ManyPeople(2000));
  WriteFile("page.tmp", "half a page");
  GedcomDatabase* db = nullptr;
  std::string fileName;
  ASSERT_TRUE(OpenDatabase("big", &db, &fileName));
  ASSERT_TRUE(db->file->MapForReading());
  EXPECT_EXIT(
      {
        const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        const ShortenedFileGuard guard("big.GED", "page.tmp");
        if (truncate("big.GED", 0) != 0) std::_Exit(3);
        RecordList record = LoadRecordById(db, "I1500");
        std::_Exit(record == nullptr ? 4 : 5);  // reached only when no signal came
      },
      testing::ExitedWithCode(1), "");
  EXPECT_FALSE(FileExists("page.tmp"));
  EXPECT_EQ(ReadFile("stdout.txt").value_or(""),
            "Could not read big.GED: the file was shortened or could not be read while the page "
            "was written\r\n");
}

TEST_F(ShortenedDatabase, AFileShortenedWhileThePageIsWrittenKeepsTheOldPage) {
  SetLanguageDirectory(testing_support::SourceDir() + "/lang");
  const std::string gedcom = ManyPeople(2000);
  WriteFile("big.GED", gedcom);
  WriteFile("big.html", "old page");
  WriteFile("big.html.BAK", "old backup");
  // The header template is a pipe: the run waits in it, after it has opened the database and
  // before it walks the people, until the file has been cut to half its size.
  ASSERT_EQ(mkfifo("header", 0600), 0);
  std::thread shortener([&gedcom] {
    const int pipe = open("header", O_WRONLY | O_CLOEXEC);
    if (pipe < 0) return;
    if (truncate("big.GED", static_cast<off_t>(gedcom.size() / 2)) == 0) {
      (void)!write(pipe, "<p>header</p>\n", 14);
    }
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
  shortener.join();
  SetLanguageDirectory("");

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

}  // namespace
