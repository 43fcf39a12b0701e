#include "gedcom/database.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gedcom/gedcom_lines.h"
#include "gedcom/request_context.h"
#include "index_checks.h"
#include "support/data_directory.h"
#include "support/test_support.h"
#include "unicode_forms.h"

using testing_support::ListDirectory;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The texts of a list's nodes, children after their parent, each indented by its depth.
std::string Dump(const RecordNode* node, int depth = 0) {
  std::string out;
  for (; node != nullptr; node = node->next.get()) {
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + node->text + "\n";
    out += Dump(node->children.get(), depth + 1);
  }
  return out;
}

class DatabaseTest : public InDataDirectory {
 protected:
  void WriteDatabase(const std::string& fileName, const std::string& content) {
    WriteFile(dir_.File("data/" + fileName), content);
  }
  std::string DataPath(const std::string& fileName) const { return dir_.File("data/" + fileName); }
  bool IndexExists(const std::string& name) const {
    return std::filesystem::exists(DataPath(name + ".IDX"));
  }
  // The file's modification time to the nanosecond.
  timespec ModificationTime(const std::string& fileName) const {
    struct stat status {};
    EXPECT_EQ(stat(DataPath(fileName).c_str(), &status), 0) << fileName;
    return status.st_mtim;
  }
  void SetModificationTime(const std::string& fileName, timespec time) {
    const timespec times[2] = {time, time};
    ASSERT_EQ(utimensat(AT_FDCWD, DataPath(fileName).c_str(), times, 0), 0) << fileName;
  }
  // Replaces the file's content and gives it back its old modification time: a change that the
  // time does not show (as on a file system that keeps coarse times).
  void RewriteKeepingTime(const std::string& fileName, const std::string& content) {
    const timespec time = ModificationTime(fileName);
    WriteDatabase(fileName, content);
    SetModificationTime(fileName, time);
  }
  // The inode of the file: a rebuilt index is a new file.
  ino_t Inode(const std::string& fileName) const {
    struct stat status {};
    EXPECT_EQ(stat(DataPath(fileName).c_str(), &status), 0) << fileName;
    return status.st_ino;
  }

  GedcomDatabase* Open(const std::string& name) {
    GedcomDatabase* db = nullptr;
    EXPECT_TRUE(OpenDatabase(name, &db)) << name;
    return db;
  }

  // The sub-records of record `id`, read the way pages read a record.
  std::string Record(GedcomDatabase* db, const std::string& id) {
    RecordList tree;
    SeekRecord(db, id);
    ReadRecordTree(db, &tree);
    return Dump(tree.get());
  }
};

const std::string kFamily =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @F1@ FAM\n1 HUSB @I1@\n"
    "0 @N1@ NOTE First line of a note\n1 CONT second line\n"
    "0 @I1@ INDI\n1 NAME John /Smith/\n1 BIRT\n2 DATE 1850\n"
    "0 @I2@ INDI\n1 NAME Mary /Jones/\n"
    "0 TRLR\n";

TEST_F(DatabaseTest, NamesDifferingInLetterCaseOpenOneHandle) {
  WriteDatabase("Family.ged", kFamily);
  GedcomDatabase* first = Open("Family");
  GedcomDatabase* second = Open("fAMILY");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->name, "family");
  EXPECT_EQ(GetCharsetName(first), "UTF-8");
  EXPECT_EQ(OpenDatabaseCount(), 1u);
  // The index was built beside the file, under the lower-case name.
  index_checks::ExpectIndexMatchesGedcom(DataPath("family.IDX"), DataPath("Family.ged"));
}

TEST_F(DatabaseTest, NamesThatCouldLeaveTheDataDirectoryAreRefused) {
  WriteFile(dir_.File("secret.GED"), kFamily);
  WriteDatabase("a.b.GED", kFamily);
  for (const std::string name :
       {"../secret", "..", "a/b", "a\\b", "c:x", "a*b", "a?b", "", "x..y", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    GedcomDatabase* db = nullptr;
    EXPECT_FALSE(OpenDatabase(name, &db));
    EXPECT_EQ(db, nullptr);
  }
  EXPECT_EQ(OpenDatabaseCount(), 0u);
  // A single dot is an ordinary character.
  EXPECT_NE(Open("a.b"), nullptr);
}

TEST_F(DatabaseTest, MissingDatabaseFailsAndNamesTheFileTried) {
  GedcomDatabase* db = nullptr;
  std::string fileName;
  EXPECT_FALSE(OpenDatabase("Nosuch", &db, &fileName));
  EXPECT_EQ(db, nullptr);
  EXPECT_EQ(fileName, DataPath("nosuch.GED"));
  EXPECT_EQ(OpenDatabaseCount(), 0u);
}

TEST_F(DatabaseTest, RunningOutOfFileHandlesIsReportedButAMissingDatabaseIsNot) {
  constexpr int kDatabases = 20;
  for (int i = 0; i < kDatabases; ++i) {
    WriteDatabase("db" + std::to_string(i) + ".GED", kFamily);
    Open("db" + std::to_string(i));  // builds the index, so that later opens read two files
  }
  CloseAllDatabases();
  GedcomDatabase* db = nullptr;
  EXPECT_FALSE(OpenDatabase("nosuch", &db));
  EXPECT_FALSE(AnyDatabaseReadFailed());
  // A process that may open only a few more files: its later databases fail to open, and pages
  // must say that they are incomplete.
  const auto withFewHandles = [] {
    const int lowestFree = dup(0);
    close(lowestFree);
    const rlim_t limit = static_cast<rlim_t>(lowestFree) + 7;
    const rlimit few{.rlim_cur = limit, .rlim_max = limit};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) std::_Exit(3);
    int opened = 0;
    for (int i = 0; i < kDatabases; ++i) {
      GedcomDatabase* each = nullptr;
      if (OpenDatabase("db" + std::to_string(i), &each)) ++opened;
    }
    const bool reported = AnyDatabaseReadFailed();
    CloseAllDatabases();
    // Exit 0: some opened, the rest failed, the failure reported and forgotten at the end.
    const bool ok = opened > 0 && opened < kDatabases && reported && !AnyDatabaseReadFailed();
    std::_Exit(ok ? 0 : 4);
  };
  EXPECT_EXIT(withFewHandles(), testing::ExitedWithCode(0), "");
}

TEST_F(DatabaseTest, GeneratorOpensNamesInTheWorkingDirectoryWithItsCharsetRules) {
  // The generator's settings: no data directory, Unicode names kept as written.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir_.Path());
  const std::string dataDirectory = DataDirectory();
  SetDataDirectory("");
  SetCharsetRules(CharsetRules::kGenerator);
  WriteFile(dir_.File("wide.GED"), "0 HEAD\n1 CHAR UNICODE\n0 @I1@ INDI\n");
  GedcomDatabase* db = nullptr;
  std::string fileName;
  EXPECT_TRUE(OpenDatabase("Wide", &db, &fileName));
  EXPECT_EQ(fileName, "wide.GED");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->charsetName, "UNICODE");  // kept as written by the generator
  EXPECT_TRUE(DeliversUtf8(*db));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("wide.IDX")));
  CloseAllDatabases();
  EXPECT_FALSE(OpenDatabase("missing", &db, &fileName));
  EXPECT_EQ(fileName, "missing.GED");
  SetCharsetRules(CharsetRules::kCgi);
  SetDataDirectory(dataDirectory);
  std::filesystem::current_path(saved);

  WriteDatabase("wide.GED", "0 HEAD\n1 CHAR UNICODE\n");
  EXPECT_EQ(GetCharsetName(Open("wide")), "UTF-8");  // the CGI program declares UTF-8
}

TEST_F(DatabaseTest, CloseRemovesTheHandleAndKeepsTheIndexFile) {
  WriteDatabase("family.GED", kFamily);
  GedcomDatabase* db = Open("family");
  GedcomDatabase* other = nullptr;
  WriteDatabase("other.GED", kFamily);
  ASSERT_TRUE(OpenDatabase("other", &other));
  CloseDatabase(&db);
  EXPECT_EQ(db, nullptr);
  EXPECT_EQ(OpenDatabaseCount(), 1u);
  EXPECT_TRUE(IndexExists("family"));
  CloseDatabase(&db);  // null: nothing happens
  EXPECT_EQ(OpenDatabaseCount(), 1u);
}

TEST_F(DatabaseTest, SeekRecordReadsTheRequestedRecordThroughTheIndex) {
  WriteDatabase("family.GED", kFamily);
  GedcomDatabase* db = Open("family");
  EXPECT_EQ(Record(db, "i1"), "NAME John /Smith/\nBIRT\n  DATE 1850\n");
  EXPECT_EQ(Record(db, "I2"), "NAME Mary /Jones/\n");
  EXPECT_EQ(Record(db, "F1"), "HUSB @I1@\n");
  EXPECT_TRUE(IndexExists("family"));  // every lookup landed where it should
  EXPECT_EQ(Record(nullptr, "I1"), "");
}

TEST_F(DatabaseTest, IndexCarriesTheModificationTimeOfItsGedcomFile) {
  WriteDatabase("family.GED", kFamily);
  SetModificationTime("family.GED", {.tv_sec = 1'600'000'000, .tv_nsec = 123'456'789});
  GedcomDatabase* db = Open("family");
  ASSERT_TRUE(IndexExists("family"));
  const timespec stamp = ModificationTime("family.IDX");
  EXPECT_EQ(stamp.tv_sec, 1'600'000'000);
  EXPECT_EQ(stamp.tv_nsec, 123'456'789);
  EXPECT_TRUE(db->index->current);
  index_checks::ExpectIndexMatchesGedcom(DataPath("family.IDX"), DataPath("family.GED"));

  // Opened again with the times equal, the index is used as it is.
  const ino_t built = Inode("family.IDX");
  CloseDatabase(&db);
  db = Open("family");
  EXPECT_TRUE(db->index->current);
  EXPECT_EQ(Inode("family.IDX"), built);
}

TEST_F(DatabaseTest, IndexWhoseTimeDiffersByOneNanosecondIsRebuiltWhenOpened) {
  WriteDatabase("family.GED", kFamily);
  SetModificationTime("family.GED", {.tv_sec = 1'600'000'000, .tv_nsec = 5});
  GedcomDatabase* db = Open("family");
  CloseDatabase(&db);
  // The records move and the file's time changes by the smallest step it keeps.
  WriteDatabase("family.GED", "0 HEAD\n1 NOTE inserted lines\n" + kFamily.substr(7));
  SetModificationTime("family.GED", {.tv_sec = 1'600'000'000, .tv_nsec = 6});
  db = Open("family");
  EXPECT_TRUE(db->index->current);
  EXPECT_EQ(ModificationTime("family.IDX").tv_nsec, 6);
  index_checks::ExpectIndexMatchesGedcom(DataPath("family.IDX"), DataPath("family.GED"));
  EXPECT_EQ(Record(db, "I2"), "NAME Mary /Jones/\n");
}

TEST_F(DatabaseTest, KeyMissingFromACurrentIndexFailsWithoutSearchOrRebuild) {
  WriteDatabase("family.GED", kFamily);
  GedcomDatabase* db = Open("family");
  const ino_t built = Inode("family.IDX");
  for (const std::string id : {"I9", "I9", "@I1@", "X"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(SeekRecord(db, id));
    RecordList tree;
    ReadRecordTree(db, &tree);
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(LoadRecordById(db, id), nullptr);
  }
  EXPECT_TRUE(db->index->current);
  EXPECT_EQ(Inode("family.IDX"), built);
  EXPECT_EQ(Record(db, "I2"), "NAME Mary /Jones/\n");

  // The index is believed: a record added without a change of the file's time is not searched
  // for. (A real change moves the time, and the next open rebuilds the index.)
  CloseDatabase(&db);
  RewriteKeepingTime("family.GED", kFamily + "0 @I3@ INDI\n1 NAME Late\n");
  db = Open("family");
  EXPECT_FALSE(SeekRecord(db, "I3"));
  EXPECT_EQ(Inode("family.IDX"), built);
}

TEST_F(DatabaseTest, KeyMissingFromAnIndexOfDoubtfulAgeIsSearchedAndTheIndexKept) {
  WriteDatabase("family.GED", kFamily);
  GedcomDatabase* db = Open("family");
  CloseDatabase(&db);
  RewriteKeepingTime("family.GED", kFamily + "0 @I3@ INDI\n1 NAME Late\n");
  db = Open("family");
  db->index->current = false;  // as after a failed check of the times
  EXPECT_EQ(Record(db, "I3"), "NAME Late\n");
  EXPECT_FALSE(SeekRecord(db, "I9"));
  EXPECT_TRUE(IndexExists("family"));
}

TEST_F(DatabaseTest, EmptyIdentifierFindsTheFirstIndividualAndKeepsTheIndex) {
  WriteDatabase("family.GED", kFamily);
  GedcomDatabase* db = Open("family");
  const ino_t built = Inode("family.IDX");
  EXPECT_EQ(Record(db, ""), "NAME John /Smith/\nBIRT\n  DATE 1850\n");
  EXPECT_TRUE(IndexExists("family"));
  EXPECT_EQ(Inode("family.IDX"), built);
  EXPECT_TRUE(db->index->current);
}

TEST_F(DatabaseTest, RecordBehindAnEmptyLineIsNotFoundAndNoOtherLinesAreRead) {
  // The search stops at the empty line; the lines behind it must not pass for the record.
  WriteDatabase("gap.GED", "0 @I1@ INDI\n1 NAME One\n\n1 NAME Stray\n0 @I2@ INDI\n1 NAME Two\n");
  GedcomDatabase* db = Open("gap");
  EXPECT_EQ(Record(db, "I1"), "NAME One\n");
  EXPECT_FALSE(SeekRecord(db, "I2"));
  EXPECT_EQ(Record(db, "I2"), "");
}

TEST_F(DatabaseTest, StaleIndexInsideARecordIsDiscardedAndTheFileSearched) {
  WriteDatabase("family.GED", kFamily);
  GedcomDatabase* db = Open("family");
  CloseDatabase(&db);
  // The records move without a change of the file's time: the stored positions now lead into
  // the middle of records.
  RewriteKeepingTime("family.GED",
                     "0 HEAD\n1 NOTE inserted lines\n1 NOTE more\n" + kFamily.substr(7));
  db = Open("family");
  EXPECT_EQ(Record(db, "I2"), "NAME Mary /Jones/\n");
  EXPECT_FALSE(IndexExists("family"));
  // The next lookup rebuilds the index from the new file.
  EXPECT_EQ(Record(db, "I1"), "NAME John /Smith/\nBIRT\n  DATE 1850\n");
  index_checks::ExpectIndexMatchesGedcom(DataPath("family.IDX"), DataPath("family.GED"));
}

TEST_F(DatabaseTest, StaleIndexLandingOnAnotherRecordsLineGivesTheRightPerson) {
  // Two records of equal length swap places: each old position is now exactly the level-0
  // line of the other record.
  const std::string one = "0 @I1@ INDI\n1 NAME One\n";
  const std::string two = "0 @I2@ INDI\n1 NAME Two\n";
  WriteDatabase("swap.GED", one + two);
  GedcomDatabase* db = Open("swap");
  CloseDatabase(&db);
  RewriteKeepingTime("swap.GED", two + one);
  db = Open("swap");
  EXPECT_EQ(Record(db, "I1"), "NAME One\n");
  EXPECT_FALSE(IndexExists("swap"));
  EXPECT_EQ(Record(db, "I2"), "NAME Two\n");
  EXPECT_TRUE(IndexExists("swap"));

  // The same for a record loaded through the index alone: it is refused, not mistaken.
  CloseDatabase(&db);
  RewriteKeepingTime("swap.GED", one + two);
  db = Open("swap");
  EXPECT_EQ(LoadRecordById(db, "I1"), nullptr);
  EXPECT_FALSE(IndexExists("swap"));
}

TEST_F(DatabaseTest, EmptyIdentifierMeansTheFirstIndividual) {
  WriteDatabase("family.GED", kFamily);
  GedcomDatabase* db = Open("family");
  ASSERT_TRUE(ScanForRecord(*db, ""));
  RecordList tree;
  ReadRecordTree(db, &tree);
  EXPECT_EQ(Dump(tree.get()), "NAME John /Smith/\nBIRT\n  DATE 1850\n");
  EXPECT_FALSE(ScanForRecord(*db, "I7"));
}

TEST_F(DatabaseTest, LoadRecordByIdGivesTheLevelZeroTextAndTheSubRecords) {
  WriteDatabase("family.GED", kFamily);
  GedcomDatabase* db = Open("family");
  const RecordList note = LoadRecordById(db, "n1");
  EXPECT_EQ(Dump(note.get()), "NOTE First line of a note\n  CONT second line\n");
  EXPECT_EQ(Dump(LoadRecordById(db, "I2").get()), "INDI\n  NAME Mary /Jones/\n");
  EXPECT_TRUE(IndexExists("family"));
  EXPECT_EQ(LoadRecordById(db, "N7"), nullptr);  // a pointer to a missing note
  EXPECT_TRUE(IndexExists("family"));
  EXPECT_EQ(LoadRecordById(nullptr, "N1"), nullptr);
}

TEST_F(DatabaseTest, NextIndividualWalksTheIndividualsInFileOrder) {
  WriteDatabase("walk.GED",
                "0 HEAD\n0 @I1@ INDI\n1 NAME A\n0 @F1@ FAM\n1 CHIL @I2@\n0 @I2@ INDI\n"
                "0 @I3@ INDI\n1 NAME C\n2 GIVN C\n0 TRLR\n0 @I4@ INDI\n");
  GedcomDatabase* db = Open("walk");
  std::uint32_t level = 0;
  std::string line;
  ReadFirstLine(*db, &level, &line);
  EXPECT_EQ(line, "HEAD");
  std::string id;
  RecordList tree;
  std::vector<std::string> walked;
  while (NextIndividual(*db, &id, &tree, &level, &line)) {
    walked.push_back(id + ": " + Dump(tree.get()));
    // Reading another record in between moves the shared position; the walk restores it.
    const SysPos position = GetDatabasePosition(*db);
    EXPECT_EQ(Record(db, "F1"), "CHIL @I2@\n");
    SetDatabasePosition(*db, position);
  }
  EXPECT_EQ(tree, nullptr);
  EXPECT_EQ(walked, (std::vector<std::string>{"I1: NAME A\n", "I2: ", "I3: NAME C\n  GIVN C\n"}));
}

TEST_F(DatabaseTest, WalkStopsAtAnEmptyLine) {
  WriteDatabase("walk.GED", "0 @I1@ INDI\n\n0 @I2@ INDI\n");
  GedcomDatabase* db = Open("walk");
  std::uint32_t level = 0;
  std::string line;
  std::string id;
  RecordList tree;
  ReadFirstLine(*db, &level, &line);
  EXPECT_TRUE(NextIndividual(*db, &id, &tree, &level, &line));
  EXPECT_EQ(id, "I1");
  EXPECT_FALSE(NextIndividual(*db, &id, &tree, &level, &line));
}

TEST_F(DatabaseTest, AnselRecordContentAndTheTextOfALevelZeroLineAreConverted) {
  WriteDatabase("ansel.GED",
                "0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 NAME M\xE8uller\n0 @N1@ NOTE M\xE8uller\n");
  GedcomDatabase* db = Open("ansel");
  EXPECT_TRUE(db->ansel);
  EXPECT_EQ(GetCharsetName(db), "UTF-8");
  EXPECT_EQ(Record(db, "I1"), "NAME M\xC3\xBCller\n");
  // The first line of a note record is shown as its other lines are.
  EXPECT_EQ(LoadRecordById(db, "N1")->text, "NOTE M\xC3\xBCller");
  std::string recordText;
  EXPECT_TRUE(SeekRecord(db, "N1", &recordText));
  EXPECT_EQ(recordText, "NOTE M\xC3\xBCller");
}

TEST_F(DatabaseTest, Utf16DatabaseIsSearchedAndWalkedLikeAnyOther) {
  WriteDatabase("wide.GED", testing_support::Utf16Of(U"0 HEAD\r\n1 CHAR UNICODE\r\n"
                                                     U"0 @I1@ INDI\r\n1 NAME J\u00F6rg\r\n"
                                                     U"0 @I2@ INDI\r\n1 NAME \U0001F600\r\n",
                                                     false, true));
  GedcomDatabase* db = Open("wide");
  EXPECT_EQ(Record(db, "I2"), "NAME \xF0\x9F\x98\x80\n");
  EXPECT_EQ(Record(db, "I1"), "NAME J\xC3\xB6rg\n");
  EXPECT_TRUE(IndexExists("wide"));
  index_checks::ExpectIndexMatchesGedcom(DataPath("wide.IDX"), DataPath("wide.GED"));
}

TEST_F(DatabaseTest, IndexRebuildKeepsTheReadPositionOfAUtf16File) {
  // The index of a UTF-16 file is built through the file's own reader; a lookup that rebuilds
  // it must still leave the caller's position where it was, found or not.
  WriteDatabase("wide.GED", testing_support::Utf16Of(U"0 HEAD\r\n0 @I1@ INDI\r\n1 NAME A\r\n"
                                                     U"0 @I2@ INDI\r\n1 NAME B\r\n0 TRLR\r\n",
                                                     false, true));
  GedcomDatabase* db = Open("wide");
  std::uint32_t level = 0;
  std::string line;
  ReadFirstLine(*db, &level, &line);
  const SysPos walk = GetDatabasePosition(*db);
  DiscardIndex(*db->index);
  EXPECT_FALSE(LookupRecord(*db->index, "I9"));
  EXPECT_TRUE(IndexExists("wide"));
  EXPECT_EQ(GetDatabasePosition(*db), walk);
  // The walk goes on from where it was.
  std::string id;
  RecordList tree;
  EXPECT_TRUE(NextIndividual(*db, &id, &tree, &level, &line));
  EXPECT_EQ(id, "I1");
}

TEST_F(DatabaseTest, ReadPositionGuardRestoresThePosition) {
  WriteDatabase("family.GED", kFamily);
  GedcomDatabase* db = Open("family");
  SeekRecord(db, "I2");
  const SysPos before = GetDatabasePosition(*db);
  {
    const ReadPositionGuard guard(*db);
    SeekRecord(db, "F1");
    EXPECT_NE(GetDatabasePosition(*db), before);
  }
  EXPECT_EQ(GetDatabasePosition(*db), before);
  EXPECT_EQ(Record(db, "I2"), "NAME Mary /Jones/\n");
}

TEST_F(DatabaseTest, RequestContextReadsTheRequestedPerson) {
  WriteDatabase("family.GED", kFamily);
  std::unique_ptr<RequestContext> context;
  ASSERT_TRUE(OpenRequestContext("Family", "i2", &context));
  EXPECT_EQ(context->personId, "i2");
  EXPECT_EQ(Dump(RequestedPerson(*context).get()), "NAME Mary /Jones/\n");
  EXPECT_EQ(OutputCharsetName(context.get()), "UTF-8");
  CloseRequestContext(&context);
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(OpenDatabaseCount(), 0u);

  // A person who is not there still gives a context, with an empty person.
  ASSERT_TRUE(OpenRequestContext("family", "I99", &context));
  EXPECT_EQ(RequestedPerson(*context), nullptr);
  CloseRequestContext(&context);
}

TEST_F(DatabaseTest, RequestContextWithoutPersonDoesNotSearch) {
  WriteDatabase("family.GED", kFamily);
  std::unique_ptr<RequestContext> context;
  ASSERT_TRUE(OpenRequestContext("family", "", &context));
  EXPECT_EQ(RequestedPerson(*context), nullptr);
  // A search for the empty identifier would have found no index entry and discarded the index.
  EXPECT_TRUE(IndexExists("family"));
  CloseRequestContext(&context);
}

TEST_F(DatabaseTest, RequestContextForAMissingDatabaseFails) {
  std::unique_ptr<RequestContext> context;
  std::string fileName;
  EXPECT_FALSE(OpenRequestContext("nosuch", "I1", &context, &fileName));
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(fileName, DataPath("nosuch.GED"));
  EXPECT_EQ(OutputCharsetName(nullptr), "");
  CloseRequestContext(&context);  // nothing to close
}

}  // namespace
