// The name index pass cut into parts that run on threads of their own: the parts begin at level-0
// lines and must together give exactly the records of one pass, wherever the cut falls (behind a
// blank line, a TRLR line, a line longer than a block, every form of line end); a part that a line
// ends drops the parts behind it; and the index built in parts and runs is the index built in one
// pass in memory, with people of equal keys in file order across the parts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/file_ops.h"
#include "foundation/output_sink.h"
#include "gedcom/buffered_file.h"
#include "gedcom/index_temp_files.h"
#include "gedcom/name_index.h"
#include "gedcom/name_index_scan.h"
#include "support/data_directory.h"
#include "support/generated_database.h"
#include "support/name_index_contents.h"
#include "support/test_support.h"

namespace {

std::string RecordText(const NameRecord& r) {
  return r.id + "|" + r.name + "|" + (r.hasName ? "n" : "-") + "|" + r.birthDate + "|" +
         r.deathDate + "|" + (r.resnPrivacy ? "p" : "-") + (r.hasDeathLine ? "d" : "-") + "|" +
         std::to_string(r.earliestEventYear);
}

// The records of a pass and how it ended: "completed" or "failed" last.
using Records = std::vector<std::string>;

// Blocks of a few kilobytes, as the many small files of the tests need no more.
NameScanOptions SmallBlocks() {
  NameScanOptions options;
  options.blockBytes = 4096;
  return options;
}

Records OnePass(GedcomDatabase& db) {
  Records records;
  const bool completed = ScanIndividualNames(
      db,
      [&records](const NameRecord& r) {
        records.push_back(RecordText(r));
        return true;
      },
      SmallBlocks());
  records.push_back(completed ? "completed" : "failed");
  return records;
}

// The records of the parts the pass used, in part order, and how many parts there were.
struct PartedRecords {
  Records records;
  std::size_t partsUsed = 0;
};

// The pass in `parts` parts read by `threads` threads (0: one per part). Each part's records
// must come between the `began` and `ended` calls of its part, on the thread that began it.
PartedRecords InParts(GedcomDatabase& db, std::size_t parts, std::size_t smallestPart,
                      std::size_t threads = 0) {
  struct PartLog {
    Records records;
    int began = 0;
    int ended = 0;
    std::size_t worker = 0;
    bool recordOutside = false;  // a record before `began` or after `ended`
  };
  std::vector<PartLog> logs(parts);
  std::vector<NameRecordVisitor> visitors;
  for (std::size_t i = 0; i < parts; ++i) {
    visitors.push_back([&log = logs[i]](const NameRecord& r) {
      if (log.began != 1 || log.ended != 0) log.recordOutside = true;
      log.records.push_back(RecordText(r));
      return true;
    });
  }
  NameScanOptions options = SmallBlocks();
  options.smallestPart = smallestPart;
  NamePartWorkers workers;
  workers.count = threads;
  workers.began = [&logs](std::size_t part, std::size_t worker) {
    ++logs[part].began;
    logs[part].worker = worker;
  };
  workers.ended = [&logs, threads, parts](std::size_t part, std::size_t worker) {
    ++logs[part].ended;
    EXPECT_EQ(logs[part].worker, worker) << "part " << part;
    EXPECT_LT(worker, threads == 0 ? parts : threads);
    return true;
  };
  const PartedNameScan scan = ScanIndividualNamesInParts(db, visitors, options, workers);
  PartedRecords result;
  result.partsUsed = scan.partsUsed;
  for (std::size_t i = 0; i < scan.partsUsed; ++i) {
    EXPECT_EQ(logs[i].began, 1) << "part " << i;
    EXPECT_EQ(logs[i].ended, 1) << "part " << i;
    EXPECT_FALSE(logs[i].recordOutside) << "part " << i;
    result.records.insert(result.records.end(), logs[i].records.begin(), logs[i].records.end());
  }
  result.records.push_back(scan.completed ? "completed" : "failed");
  return result;
}

std::string WithLineEnds(const std::string& lines, const std::string& end) {
  std::string out;
  for (const char ch : lines) {
    if (ch == '\n') {
      out += end;
    } else {
      out += ch;
    }
  }
  return out;
}

class NamePartsTest : public InDataDirectory {};

// Lines around which the cut between two parts is moved; "\n" is replaced by each form of line end.
struct PartCase {
  const char* what;
  std::string lines;
};

TEST_F(NamePartsTest, PartsGiveTheRecordsOfOnePassWhereverTheCutFalls) {
  const std::string longNote(1500, 'x');  // longer than a line
  const PartCase cases[] = {
      {"plain records",
       "0 @I1@ INDI\n1 NAME A /B/\n1 BIRT\n2 DATE 1800\n0 @F1@ FAM\n1 HUSB @I1@\n"},
      {"a blank line before a level-0 line", "0 @I1@ INDI\n1 NAME A /B/\n\n0 @I2@ INDI\n"},
      {"the TRLR line", "0 @I1@ INDI\n1 NAME A /B/\n0 TRLR\n0 @I2@ INDI\n1 NAME C /D/\n"},
      {"a line longer than a line may be", "0 @I1@ INDI\n1 NOTE " + longNote + "\n0 @I2@ INDI\n"},
      {"a level-0 line inside another line",
       "0 @I1@ INDI\n1 NOTE 20 0 @I7@ INDI\n2 CONT 0 @I8@ INDI\n1 NAME G /H/\n"},
      {"level-0 lines of other forms", "0 @I1@ INDI\n00 @I2@ INDI\n 0 @I3@ INDI\n1 NAME E /F/\n"},
  };
  const char* lineEnds[] = {"\n", "\r", "\r\n", "\n\r"};
  std::string people;
  for (int i = 10; i < 40; ++i) {
    people += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME P" + std::to_string(i) +
              " /Q/\n1 DEAT\n2 DATE " + std::to_string(1700 + i) + "\n";
  }
  for (const PartCase& c : cases) {
    for (const char* end : lineEnds) {
      SCOPED_TRACE(std::string(c.what) + ", line end " + std::to_string(end[0]) +
                   (end[1] != '\0' ? " " + std::to_string(end[1]) : std::string()));
      // The case between two runs of people, and padding before and after it whose sizes add up
      // to the same: the middle of the file, near which the second part begins, moves from
      // behind the case to before it, a few bytes at a time, over every line of the case.
      const std::size_t caseBytes = WithLineEnds(c.lines, end).size();
      const std::size_t room = 2 * caseBytes + 400;
      // Steps of a few bytes: every level-0 line of the case is the first behind the middle for
      // at least one of them.
      const std::size_t step = std::max<std::size_t>(1, room / 64);
      bool split = false;
      for (std::size_t front = 0; front <= room; front += step) {
        const std::string lines = WithLineEnds(
            "0 HEAD\n" + people + "0 @N1@ NOTE " + std::string(front, 'f') + "\n" + c.lines +
                "0 @N2@ NOTE " + std::string(room - front, 'b') + "\n" + people + "0 TRLR\n",
            end);
        // The pass reads only the file: a database without a record index will do, and saves
        // building one for each of the many files.
        const std::string name = dir_.File("data/sweep.GED");
        testing_support::WriteFile(name, lines);
        GedcomDatabase db;
        db.file = OpenBufferedFile(name, true);
        ASSERT_NE(db.file, nullptr);
        const Records expected = OnePass(db);
        // As many threads as parts, and more parts than threads.
        for (const auto& [parts, threads] :
             {std::pair<std::size_t, std::size_t>{2, 0}, {3, 0}, {5, 2}}) {
          const PartedRecords got = InParts(db, parts, 1, threads);
          ASSERT_EQ(got.records, expected)
              << "padding " << front << ", " << parts << " parts, " << threads << " threads";
          split = split || got.partsUsed > 1;
        }
      }
      EXPECT_TRUE(split);  // the sweep did cut the file
    }
  }
}

TEST_F(NamePartsTest, ALineThatEndsThePassDropsThePartsBehindIt) {
  std::string lines = "0 HEAD\n";
  for (int i = 0; i < 200; ++i) lines += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME A /B/\n";
  lines += "0 TRLR\n";
  for (int i = 200; i < 2000; ++i) lines += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME C /D/\n";
  GedcomDatabase* db = Database("trlr", lines);
  ASSERT_NE(db, nullptr);
  const Records expected = OnePass(*db);
  ASSERT_EQ(expected.size(), 201u);
  for (const auto& [parts, threads] : {std::pair<std::size_t, std::size_t>{4, 0}, {9, 2}}) {
    const PartedRecords got = InParts(*db, parts, 1, threads);
    EXPECT_EQ(got.partsUsed, 1u);
    EXPECT_EQ(got.records, expected);
  }
}

TEST_F(NamePartsTest, AVisitorThatEndsItsPartFailsThePass) {
  std::string lines = "0 HEAD\n";
  for (int i = 0; i < 2000; ++i) lines += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME A /B/\n";
  GedcomDatabase* db = Database("stop", lines);
  ASSERT_NE(db, nullptr);
  int seen = 0;
  std::vector<NameRecordVisitor> visitors = {
      [](const NameRecord&) { return true; },
      [&seen](const NameRecord&) { return ++seen < 10; },
  };
  NameScanOptions options;
  options.smallestPart = 1;
  const PartedNameScan scan = ScanIndividualNamesInParts(*db, visitors, options);
  EXPECT_EQ(seen, 10);  // the second part ran, and stopped at its visitor's word
  EXPECT_FALSE(scan.completed);

  // So does a part whose end is refused, and the first part that the pass uses is the last.
  for (const std::size_t refused : {0u, 2u}) {
    SCOPED_TRACE(refused);
    const std::vector<NameRecordVisitor> all(4, [](const NameRecord&) { return true; });
    NamePartWorkers workers;
    workers.count = 2;
    workers.ended = [refused](std::size_t part, std::size_t) { return part != refused; };
    const PartedNameScan refusedScan = ScanIndividualNamesInParts(*db, all, options, workers);
    EXPECT_FALSE(refusedScan.completed);
    EXPECT_EQ(refusedScan.partsUsed, refused + 1);
  }
}

TEST_F(NamePartsTest, SmallFilesAndFilesWithoutAPlaceToCutAreOnePart) {
  std::string lines = "0 HEAD\n0 @I1@ INDI\n1 NAME A /B/\n";
  for (int i = 0; i < 3000; ++i) lines += "1 NOTE " + std::string(40, 'n') + "\n";
  GedcomDatabase* db = Database("one", lines + "1 BIRT\n2 DATE 1900\n");
  ASSERT_NE(db, nullptr);
  const Records expected = OnePass(*db);
  // The default smallest part is larger than the file; with none, there is no level-0 line
  // behind the middle to begin a part at.
  for (const std::size_t smallest : {NameScanOptions{}.smallestPart, std::size_t{1}}) {
    const PartedRecords got = InParts(*db, 2, smallest);
    EXPECT_EQ(got.partsUsed, 1u);
    EXPECT_EQ(got.records, expected);
  }
}

TEST_F(NamePartsTest, TheIndexBuiltInPartsIsTheIndexOfOnePass) {
  GenerateDatabase(dir_.File("data/gen.GED"), 3000);
  // People of equal keys in every part: only their death dates tell them apart, and they must
  // keep their file order across the parts. The surname is written with a small letter only from
  // the 401st on, in a later run and part: the first of those in file order is the one shown.
  std::string same = "0 HEAD\n";
  for (int i = 0; i < 600; ++i) {
    const char* surname = i < 400 ? "BO" : (i % 2 == 1 ? "Bo" : "bO");
    same += "0 @I1@ INDI\n1 NAME Al /" + std::string(surname) + "/\n1 DEAT\n2 DATE " +
            std::to_string(1000 + i) + "\n";
  }
  // Given names that fall through the file, so that each run's people come first in the order
  // of the ones before, and each surname written in several ways: the way shown is that of the
  // first person in order that has a small letter, whatever run holds that person.
  std::string cases = "0 HEAD\n";
  for (int i = 0; i < 900; ++i) {
    const int given = 999 - i;
    const char* smith = i % 3 == 0 ? "SMITH" : (i % 3 == 1 ? "Smith" : "smith");
    const char* mack = i == 451 ? "Mack" : "MACK";
    cases += "0 @S" + std::to_string(i) + "@ INDI\n1 NAME G" + std::to_string(given) + " /" +
             (i % 2 == 0 ? smith : mack) + "/\n1 BIRT\n2 DATE " + std::to_string(1500 + i % 7) +
             "\n";
  }
  testing_support::WriteFile(dir_.File("data/same.GED"), same + "0 TRLR\n");
  testing_support::WriteFile(dir_.File("data/cases.GED"), cases + "0 TRLR\n");
  for (const char* name : {"gen", "same", "cases"}) {
    SCOPED_TRACE(name);
    GedcomDatabase* db = nullptr;
    ASSERT_TRUE(OpenDatabase(name, &db));
    const std::string ndx = dir_.File(std::string("data/") + name + ".NDX");
    std::string onePass;
    for (const auto& [threads, parts] :
         {std::pair<std::size_t, std::size_t>{1, 1}, {2, 2}, {2, 7}, {3, 5}}) {
      for (const std::size_t memory : {std::size_t{32} << 20, std::size_t{16} << 10}) {
        NameIndexOptions options;
        options.threads = threads;
        options.parts = parts;
        options.scan.smallestPart = 1;
        options.limits.memoryBytes = memory;
        options.limits.mergeFanIn = 4;  // merge passes of the surname records in little memory
        ASSERT_TRUE(BuildNameIndex(*db, ndx, options));
        const std::unique_ptr<NameIndex> index = OpenNameIndex(*db);
        ASSERT_NE(index, nullptr);
        const std::string built = testing_support::NameIndexContents(*index);
        if (onePass.empty()) {
          onePass = built;
          ASSERT_EQ(built.find("damaged"), std::string::npos);
        } else {
          EXPECT_EQ(built, onePass)
              << threads << " threads, " << parts << " parts, " << memory << " bytes of memory";
        }
      }
    }
    if (std::string_view(name) == "same") {
      EXPECT_NE(onePass.find("  bO [BO]: 600 people"), std::string::npos) << onePass;
    } else if (std::string_view(name) == "cases") {
      EXPECT_NE(onePass.find("  Mack [MACK]: 450 people"), std::string::npos);
      // S898, the last of the Smiths, sorts first (G101) and writes "Smith" (898 % 3 == 1).
      EXPECT_NE(onePass.find("  Smith [SMITH]: 450 people\n    S898|"), std::string::npos)
          << onePass.substr(0, 2000);
    }
  }
  // No temporary file is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.File("data"))) {
    const std::string file = entry.path().filename().string();
    EXPECT_TRUE(file.ends_with(".GED") || file.ends_with(".NDX") || file.ends_with(".IDX") ||
                file.starts_with("."))
        << file;
  }
}

// Reads of the system counted in a child process, which ends at once (as a killed process ends,
// without removing anything) at the read kKilledAtRead.
constexpr int kKilledAtRead = 40;
int readsInChild = 0;
ssize_t ReadUntilKilled(int handle, void* into, std::size_t count, off_t at) {
  if (++readsInChild == kKilledAtRead) _exit(0);
  return pread(handle, into, count, at);
}

TEST_F(NamePartsTest, ABuildKilledHalfwayLeavesOnlyFilesALaterBuildRemoves) {
  std::string lines = "0 HEAD\n";
  for (int i = 0; i < 3000; ++i) {
    lines += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME Given" + std::to_string(i % 97) +
             " /Sur" + std::to_string(i % 31) + "/\n1 BIRT\n2 DATE " +
             std::to_string(1600 + i % 300) + "\n";
  }
  GedcomDatabase* db = Database("killed", lines + "0 TRLR\n");
  ASSERT_NE(db, nullptr);
  const std::string ndx = dir_.File("data/killed.NDX");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Small blocks and little memory: the build has written run files when the reads end it.
    SetSystemReadForTesting(&ReadUntilKilled);
    NameIndexOptions options;
    options.scan.blockBytes = 4096;
    options.limits.memoryBytes = 16 * 1024;
    (void)BuildNameIndex(*db, ndx, options);
    _exit(1);  // the build should not have ended
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.File("data"))) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with("killed.NDX.")) left.push_back(file);
  }
  ASSERT_GE(left.size(), 2u);  // the index under its temporary name and a run at least
  for (const std::string& file : left) {
    EXPECT_EQ(IndexTempFileProcess("killed.NDX", file), static_cast<std::uint64_t>(child)) << file;
  }
  EXPECT_EQ(RemoveAbandonedIndexTemps(ndx), left.size());
  ASSERT_NE(OpenNameIndex(*db), nullptr);
  for (const auto& entry : std::filesystem::directory_iterator(dir_.File("data"))) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("killed.NDX.")) << entry.path();
  }
}

}  // namespace
