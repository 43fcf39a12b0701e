/*
 * Checks how temporary names are counted, how names already taken are passed over, and how
 * TempFiles tracks what it creates. A name function hands out the counter's present value and
 * leaves the following one in the counter. The tests that create files by relative name use the
 * InWorkingDirectory fixture and expect counting to begin at 00000000.
 */
#include "foundation/temp_files.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/working_directory.h"

using testing_support::ListDirectory;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

TEST(NextTempName, CountsInBase36WithCarry) {
  struct Case {
    const char* counter;
    const char* following;
  };
  const Case cases[] = {
      {"00000000", "00000001"}, {"00000009", "0000000A"}, {"0000000Y", "0000000Z"},
      {"0000000Z", "00000010"}, {"000000ZZ", "00000100"}, {"0ZZZZZZZ", "10000000"},
      {"ZZZZZZZZ", "00000000"},  // the carry out of the first position is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    TempNameCounter counter{c.counter};
    std::string name;
    NextTempName(counter, name);
    EXPECT_EQ(name, c.counter);
    EXPECT_EQ(counter.value, c.following);
  }
}

TEST(NextFreeTempName, SkipsNamesOfExistingFilesInAnyLetterCase) {
  TempDir dir;
  WriteFile(dir.File("00000000"), "");
  // The lower-case name must block 0000000A, although a case-sensitive file system would allow
  // both.
  WriteFile(dir.File("0000000a"), "");
  TempNameCounter counter{"00000000"};
  const std::string directory = dir.Path() + "/";
  std::string name;
  NextFreeTempName(counter, name, directory);
  EXPECT_EQ(name, directory + "00000001");
  counter.value = "00000009";
  NextFreeTempName(counter, name, directory);
  EXPECT_EQ(name, directory + "00000009");
  // The counter now stands at 0000000A, which is taken in lower case, so the next name is
  // 0000000B.
  NextFreeTempName(counter, name, directory);
  EXPECT_EQ(name, directory + "0000000B");
}

TEST_F(InWorkingDirectory, CreateTempFileTakesTheNextNameThatDoesNotExist) {
  WriteFile("00000000", "kept");
  WriteFile("00000001", "kept");
  TempNameCounter counter;
  std::string name;
  const FileHandle h = CreateTempFile(counter, name);
  ASSERT_NE(h, NoHandle);
  CloseFile(h);
  EXPECT_EQ(name, "00000002");
  EXPECT_EQ(counter.value, "00000003");
}

TEST_F(InWorkingDirectory, TempFilesAreOwnerOnlyAndRemovedTogether) {
  TempFiles temps;
  std::string first, second, third;
  const FileHandle a = temps.Create(first);
  const FileHandle b = temps.Create(second);
  const FileHandle c = temps.Create(third);
  ASSERT_NE(a, NoHandle);
  ASSERT_NE(b, NoHandle);
  ASSERT_NE(c, NoHandle);
  CloseFile(a);
  CloseFile(b);
  CloseFile(c);
  struct stat status;
  ASSERT_EQ(stat(first.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  temps.Delete(first);
  temps.Keep(second);
  // Deleted and kept files both leave the live list, so only the third remains for RemoveAll.
  EXPECT_EQ(temps.Live(), std::vector<std::string>{"00000002"});
  temps.RemoveAll();
  EXPECT_TRUE(temps.Live().empty());
  // The first file went with Delete and the third with RemoveAll; the second survives because Keep
  // gave up its tracking.
  EXPECT_EQ(ListDirectory("."), std::vector<std::string>{"00000001"});
}

}  // namespace
