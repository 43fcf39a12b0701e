// The indexes while their GEDCOM file is published anew (a new file renamed into its place): a
// process that opened the old file keeps reading the old file through an index of the old file,
// and never puts that index in place of the new file's; and the temporary files that killed
// builds left behind, which a later build removes once their process is gone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gedcom/database.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/index_temp_files.h"
#include "names/name_index.h"
#include "gedcom/record_index.h"
#include "support/data_directory.h"
#include "support/test_support.h"

using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Two versions of one database: the same identifiers, other names, other positions.
constexpr std::string_view kOld =
    "0 HEAD\n0 @I1@ INDI\n1 NAME Old /One/\n0 @I2@ INDI\n1 NAME Old /Two/\n0 TRLR\n";
constexpr std::string_view kNew =
    "0 HEAD\n1 NOTE a longer header, so that every record lies elsewhere\n"
    "0 @I2@ INDI\n1 NAME New /Two/\n0 @I1@ INDI\n1 NAME New /One/\n0 TRLR\n";

std::uint64_t Inode(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class ReplacedGedcomTest : public ::testing::Test {
 protected:
  std::string Gedcom() const { return dir_.File("x.GED"); }
  std::string Base() const { return dir_.File("x"); }
  std::string IndexPath() const { return dir_.File("x.IDX"); }

  // Publishes `content` as the GEDCOM file the proper way: written beside it, a modification
  // time one second after the current file's, renamed into place.
  void Publish(std::string_view content) {
    const std::string beside = dir_.File(".x.GED.new");
    WriteFile(beside, content);
    if (std::filesystem::exists(Gedcom())) {
      std::filesystem::last_write_time(
          beside, std::filesystem::last_write_time(Gedcom()) + std::chrono::seconds(1));
    }
    std::filesystem::rename(beside, Gedcom());
  }

  // The NAME line of record `id` as the index of `gedcom` leads to it; empty when it does not
  // lead to the record's own level-0 line.
  static std::string NameThrough(RecordIndex& index, BufferedFile& gedcom, const std::string& id) {
    if (!LookupRecord(index, id)) return "";
    std::string line;
    ReadGedcomLine(gedcom, &line);
    if (line != "@" + id + "@ INDI") return "";
    ReadGedcomLine(gedcom, &line);
    return line;
  }

  TempDir dir_;
};

TEST_F(ReplacedGedcomTest, ProcessWithTheOldFileBuildsForItselfAndLeavesTheNewIndexInPlace) {
  Publish(kOld);
  auto oldFile = OpenBufferedFile(Gedcom(), true);
  auto oldIndex = OpenIndex(*oldFile, Base());
  ASSERT_TRUE(oldIndex->current);

  Publish(kNew);
  // A request that starts now opens the new file and finds the old index stale.
  auto newFile = OpenBufferedFile(Gedcom(), true);
  auto newIndex = OpenIndex(*newFile, Base());
  ASSERT_TRUE(newIndex->current);
  const std::optional<std::string> newIndexBytes = ReadFile(IndexPath());
  const std::uint64_t newIndexInode = Inode(IndexPath());
  EXPECT_EQ(NameThrough(*newIndex, *newFile, "I1"), "NAME New /One/");

  // The request that began on the old file builds again (as after a discard): its index is of
  // the old file and stays its own.
  EXPECT_TRUE(BuildIndex(*oldIndex));
  EXPECT_EQ(NameThrough(*oldIndex, *oldFile, "I1"), "NAME Old /One/");
  EXPECT_EQ(NameThrough(*oldIndex, *oldFile, "I2"), "NAME Old /Two/");
  EXPECT_EQ(ReadFile(IndexPath()), newIndexBytes);
  EXPECT_EQ(Inode(IndexPath()), newIndexInode);

  // Discarding it does not delete the new file's index either.
  DiscardIndex(*oldIndex);
  EXPECT_EQ(Inode(IndexPath()), newIndexInode);
  EXPECT_EQ(ListDirectory(dir_.Path()), (std::vector<std::string>{"x.GED", "x.IDX"}));

  // The new file's index is current for the next request: it opens without a build.
  auto nextFile = OpenBufferedFile(Gedcom(), true);
  auto nextIndex = OpenIndex(*nextFile, Base());
  EXPECT_TRUE(nextIndex->current);
  EXPECT_EQ(Inode(IndexPath()), newIndexInode);
  EXPECT_EQ(NameThrough(*nextIndex, *nextFile, "I2"), "NAME New /Two/");
}

TEST_F(ReplacedGedcomTest, OldFileOpenedBeforeTheReplacementIsIndexedFromItsOwnBytes) {
  for (const IndexScanMethod scan : {IndexScanMethod::kAuto, IndexScanMethod::kLineReader}) {
    SCOPED_TRACE(static_cast<int>(scan));
    std::filesystem::remove(IndexPath());
    Publish(kOld);
    auto oldFile = OpenBufferedFile(Gedcom(), true);
    // Replaced between the open of the GEDCOM file and the open of its index: the build must
    // read the file this process has open, not the one under the name.
    Publish(kNew);
    auto oldIndex = OpenIndex(*oldFile, Base(), IndexBuildOptions{{}, scan});
    EXPECT_TRUE(oldIndex->current);
    EXPECT_EQ(NameThrough(*oldIndex, *oldFile, "I1"), "NAME Old /One/");
    EXPECT_EQ(NameThrough(*oldIndex, *oldFile, "I2"), "NAME Old /Two/");
    // Nothing was put in place for the new file.
    EXPECT_EQ(ListDirectory(dir_.Path()), (std::vector<std::string>{"x.GED"}));
  }
}

TEST_F(ReplacedGedcomTest, IndexOfTheNewFileFoundByAnOldRequestIsNotDeleted) {
  Publish(kOld);
  auto oldFile = OpenBufferedFile(Gedcom(), true);
  Publish(kNew);
  auto newFile = OpenBufferedFile(Gedcom(), true);
  auto newIndex = OpenIndex(*newFile, Base());
  const std::uint64_t newIndexInode = Inode(IndexPath());
  // An old request that finds the new index under the name (its time is not the old file's)
  // builds one of its own.
  auto oldIndex = OpenIndex(*oldFile, Base());
  EXPECT_EQ(NameThrough(*oldIndex, *oldFile, "I2"), "NAME Old /Two/");
  EXPECT_EQ(Inode(IndexPath()), newIndexInode);
  EXPECT_EQ(ListDirectory(dir_.Path()), (std::vector<std::string>{"x.GED", "x.IDX"}));
}

// ---- Temporary files of killed builds ---------------------------------------------------------

TEST(IndexTempFilesTest, OnlyNamesOfTheBuildsOwnShapeCarryAProcess) {
  struct Case {
    std::string_view name;
    std::optional<std::uint64_t> pid;
  };
  const Case cases[] = {
      {"x.IDX.4711.0", 4711},
      {"x.IDX.4711.12", 4711},
      {"x.IDX.4711.new", 4711},
      {"x.IDX.1.0", 1},
      {"x.IDX.4711", std::nullopt},           // no counter
      {"x.IDX.4711.", std::nullopt},          // an empty counter
      {"x.IDX..0", std::nullopt},             // no process id
      {"x.IDX.0.0", std::nullopt},            // no process has id 0
      {"x.IDX.04711.0", std::nullopt},        // leading zeros are never written
      {"x.IDX.4711.01", std::nullopt},        //
      {"x.IDX.4711.0.bak", std::nullopt},     // something behind the counter
      {"x.IDX.47a1.0", std::nullopt},         // not a number
      {"x.IDX.-4711.0", std::nullopt},        //
      {"x.IDX.4711.NEW", std::nullopt},       // the builds write "new" in small letters
      {"x.IDX.99999999999.0", std::nullopt},  // beyond every process id
      {"x.idx.4711.0", std::nullopt},         // another file's name
      {"x.IDXX.4711.0", std::nullopt},        //
      {"y.IDX.4711.0", std::nullopt},         //
      {"x.IDX", std::nullopt},                // the index itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IndexTempFileProcess("x.IDX", c.name), c.pid);
  }
}

// The id of a process that has just ended (and been waited for, so the id is free).
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

class LeftoverTempFilesTest : public InDataDirectory {
 protected:
  // Plants, beside the index `indexFile` (of data/), the files a killed build of an ended process
  // left, those of a build that still runs, and names of other shapes; gives the names that must
  // stay, in the order ListDirectory gives them.
  std::vector<std::string> Plant(const std::string& indexFile) {
    const std::string dead = std::to_string(EndedProcess());
    const std::string alive = std::to_string(getppid());  // the runner of this test
    const std::string mine = std::to_string(getpid());
    for (const std::string& gone : {indexFile + "." + dead + ".0", indexFile + "." + dead + ".3",
                                    indexFile + "." + dead + ".new"}) {
      WriteFile(dir_.File("data/" + gone), "left behind");
    }
    std::vector<std::string> kept = {
        indexFile + "." + alive + ".0", indexFile + "." + mine + ".7",
        indexFile + "." + dead,         indexFile + "." + dead + ".0.bak",
        indexFile + ".0" + dead + ".0", "other" + indexFile.substr(1) + "." + dead + ".0",
    };
    for (const std::string& name : kept) WriteFile(dir_.File("data/" + name), "keep");
    std::filesystem::create_directory(dir_.File("data/" + indexFile + "." + dead + ".9"));
    kept.push_back(indexFile + "." + dead + ".9");  // a directory: never a build's file
    return kept;
  }

  static std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(LeftoverTempFilesTest, RecordIndexBuildRemovesThoseOfEndedProcessesOnly) {
  WriteFile(dir_.File("data/x.GED"), kOld);
  std::vector<std::string> expected = Plant("x.IDX");
  GedcomDatabase* db = nullptr;
  ASSERT_TRUE(OpenDatabase("x", &db));  // builds the index
  ASSERT_TRUE(db->index->current);
  expected.push_back("x.GED");
  expected.push_back("x.IDX");
  EXPECT_EQ(ListDirectory(dir_.File("data")), Sorted(expected));
}

TEST_F(LeftoverTempFilesTest, NameIndexBuildRemovesThoseOfEndedProcessesOnly) {
  WriteFile(dir_.File("data/x.GED"), kOld);
  GedcomDatabase* db = nullptr;
  ASSERT_TRUE(OpenDatabase("x", &db));
  std::vector<std::string> expected = Plant("x.NDX");
  ASSERT_NE(OpenNameIndex(*db), nullptr);
  expected.insert(expected.end(), {"x.GED", "x.IDX", "x.NDX"});
  EXPECT_EQ(ListDirectory(dir_.File("data")), Sorted(expected));
}

TEST_F(LeftoverTempFilesTest, NameIndexOfAReplacedFileIsBuiltForTheOldRequestAlone) {
  WriteFile(dir_.File("data/x.GED"), kOld);
  GedcomDatabase* db = nullptr;
  ASSERT_TRUE(OpenDatabase("x", &db));
  WriteFile(dir_.File("data/.x.GED.new"), kNew);
  std::filesystem::rename(dir_.File("data/.x.GED.new"), dir_.File("data/x.GED"));

  const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
  ASSERT_NE(index, nullptr);
  const std::optional<std::uint64_t> slot = FindSurname(*index, "One");
  NameSurname surname;
  ASSERT_TRUE(slot && SurnameAt(*index, *slot, &surname));
  std::vector<std::string> names;
  EXPECT_TRUE(ReadSurnamePeople(*index, surname, [&names](const NamePerson& person) {
    names.emplace_back(person.name);
    return true;
  }));
  EXPECT_EQ(names, (std::vector<std::string>{"Old /One/"}));
  // The name is left to the new file's index, which the next request builds.
  EXPECT_EQ(ListDirectory(dir_.File("data")), (std::vector<std::string>{"x.GED", "x.IDX"}));
}

}  // namespace
