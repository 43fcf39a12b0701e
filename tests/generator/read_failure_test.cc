// A database that fails to read part way through must not replace a good page: the walk would
// take the failure for the end of the file and publish a page without the rest of the people.
#include <string>

#include <gtest/gtest.h>

#include "gedcom/database.h"
#include "gedcom/failing_reads.h"
#include "generator/generate_pages.h"
#include "localisation/language.h"
#include "support/test_support.h"
#include "support/working_directory.h"

using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

class GeneratorReadFailure : public InWorkingDirectory {
 protected:
  void SetUp() override {
    InWorkingDirectory::SetUp();
    SetLanguageDirectory(testing_support::SourceDir() + "/lang");
  }
  void TearDown() override {
    CloseAllDatabases();
    SetDataDirectory("data/");
    SetCharsetRules(CharsetRules::kCgi);
    InWorkingDirectory::TearDown();
  }
};

// Enough individuals that reads of the database's last quarter fail while the index (31 bytes a
// person against about 65 in the file) lies wholly before the failing place.
std::string ManyPeople(int count) {
  std::string text = "0 HEAD\r\n1 CHAR UTF-8\r\n";
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    text += "0 @I" + n + "@ INDI\r\n1 NAME Person" + n + " /Family/\r\n1 BIRT\r\n2 DATE 1900\r\n";
  }
  return text + "0 TRLR\r\n";
}

TEST_F(GeneratorReadFailure, PageAndBackupStayAsTheyWere) {
  const std::string gedcom = ManyPeople(3000);
  WriteFile("big.GED", gedcom);
  WriteFile("big.html", "old page");
  WriteFile("big.html.BAK", "old backup");
  const char* argv[] = {"Vesmark", "big", nullptr};
  // A first run builds the index and shows that the database itself is sound.
  ASSERT_EQ(GeneratePages(2, argv), 0);
  WriteFile("big.html", "old page");
  WriteFile("big.html.BAK", "old backup");
  CloseAllDatabases();
  ASSERT_GT(gedcom.size(), 100000u);
  {
    testing_support::FailingReads failing(gedcom.size() / 4 * 3);
    EXPECT_EQ(GeneratePages(2, argv), 1);
  }
  EXPECT_EQ(ReadFile("big.html").value_or(""), "old page");
  EXPECT_EQ(ReadFile("big.html.BAK").value_or(""), "old backup");
}

}  // namespace
