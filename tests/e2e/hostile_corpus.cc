/*
 * Supplies the table of broken databases and puts any one of them into a directory on request. The
 * case's name alone decides how: five names lead to code that generates the files, and the others
 * are copied from the source tree. The generated files keep a small valid family around the
 * damage, so that the views have relatives to follow. Problems with files are reported as test
 * failures and do not stop the run.
 */
#include "hostile_corpus.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace testing_support {
namespace {

// Writes the file in pieces, so that no test holds a large file in memory.
class FileWriter {
 public:
  // Binary mode keeps each LF as written. A file that cannot be opened fails the test without
  // throwing, and the writes that follow have no effect.
  explicit FileWriter(const std::string& path) : out_(path, std::ios::binary) {
    if (!out_) ADD_FAILURE() << "cannot write " << path;
  }
  FileWriter& operator<<(std::string_view text) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    return *this;
  }

 private:
  std::ofstream out_;
};

constexpr std::string_view kHead = "0 HEAD\n1 CHAR UTF-8\n";

// A person whose NOTE has one line of a megabyte.
void WriteMegabyteLine(const std::string& path) {
  FileWriter out(path);
  out << kHead << "0 @I1@ INDI\n1 NAME Wide /Note/\n1 FAMS @F1@\n1 NOTE ";
  const std::string block(4096, 'w');
  // The NOTE line was left open above, so these 256 blocks of 4,096 bytes join into one value of
  // 1,048,576 bytes. The LF that ends it comes with the next record.
  for (int i = 0; i < 256; ++i) out << block;
  out << "\n0 @I2@ INDI\n1 NAME Next /Note/\n1 FAMC @F1@\n"
      << "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n0 TRLR\n";
}

// A person whose record has a million lines: a note continued 999,990 times.
void WriteMillionLines(const std::string& path) {
  FileWriter out(path);
  out << kHead << "0 @I1@ INDI\n1 NAME Many /Lines/\n1 SEX M\n1 FAMS @F1@\n1 NOTE start\n";
  std::string chunk;
  // With the record's seven other lines this makes 999,997 lines in one person. The BIRT after the
  // loop still belongs to that person, so a reader has to get through the whole note to find it.
  for (int i = 0; i < 999990; ++i) {
    chunk += "2 CONT line ";
    chunk += std::to_string(i);
    chunk += '\n';
    // Text is gathered to about 60,000 bytes before each write. What is left after the last full
    // chunk goes out behind the loop.
    if (chunk.size() > 60000) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk << "1 BIRT\n2 DATE 1900\n"
      << "0 @I2@ INDI\n1 NAME Child /Lines/\n1 FAMC @F1@\n"
      << "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n0 TRLR\n";
}

// Level numbers that jump from 0 straight to 99999, and a staircase of levels 1 to 99999.
void WriteLevelJumps(const std::string& path) {
  FileWriter out(path);
  // The first person drops from level 1 to 99999 and comes straight back to level 1, so SEX and
  // FAMS after the jump are ordinary fields again.
  out << kHead << "0 @I1@ INDI\n1 NAME Deep /Jump/\n99999 NOTE far below\n1 SEX M\n"
      << "1 FAMS @F1@\n0 @I2@ INDI\n1 NAME Stair /Case/\n1 FAMC @F1@\n";
  std::string chunk;
  // Each NOTE is one level below the one before it, so no level is skipped here, unlike in the
  // first person.
  for (int level = 1; level <= 99999; ++level) {
    chunk += std::to_string(level);
    chunk += " NOTE step\n";
    if (chunk.size() > 60000) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk << "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n99999 _DEEP\n0 TRLR\n";
}

// Three people with names of 10,000 characters (given names and surnames of 5,000 each).
void WriteLongNames(const std::string& path) {
  FileWriter out(path);
  out << kHead;
  const std::string given(5000, 'g');
  for (int n = 1; n <= 3; ++n) {
    // The closing "x" brings the surname to 5,000 characters. Persons 1 and 3 share the surname of
    // S's that the case table asks for; person 2 has T's, so two long surnames exist side by side.
    out << "0 @I" << std::to_string(n) << "@ INDI\n1 NAME " << given << " /"
        << std::string(4999, n == 2 ? 'T' : 'S') << "x/\n1 FAMS @F1@\n";
  }
  out << "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n0 TRLR\n";
}

void CopyCorpusFile(const std::string& name, const std::string& directory) {
  const std::string from = SourceDir() + "/tests/data/hostile/" + name;
  const std::optional<std::string> bytes = ReadFile(from);
  if (!bytes) {
    ADD_FAILURE() << "missing corpus file " << from;
    return;
  }
  WriteFile(directory + "/" + name, *bytes);
}

}  // namespace

std::string ChainDatabase(int n) {
  // For example, 7 gives "chain007". The longest name of the chain, "chain299", takes 9 bytes with
  // its terminating null.
  char name[16];
  std::snprintf(name, sizeof name, "chain%03d", n);
  return name;
}

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. It can also be used during static initialisation, when the test suite is instantiated
// from it. A new name needs either its own branch in WriteHostileCase or a file of that name in
// the corpus folder.
const std::vector<HostileCase>& HostileCases() {
  static const std::vector<HostileCase> cases = {
      {"grandfather", "I1", "Loop"},
      {"mutual-a", "I1", "West"},
      {"chain000", "I1", "Chain"},
      {"nul-and-eof", "I1", "Name"},
      {"invalid-utf8", "I1", "Bytes"},
      {"truncated-utf16", "I1", "Short", true},
      {"bom-only", "I1", "None"},
      {"no-trlr", "I2", "Line"},
      {"long-ids", "I" + std::string(498, 'B'), "Identifier"},
      {"long-names", "I1", std::string(4999, 'S') + "x"},
      {"level-jumps", "I2", "Case"},
      {"megabyte-line", "I1", "Note"},
      {"million-lines", "I1", "Lines"},
  };
  return cases;
}

void WriteHostileCase(const HostileCase& hostile, const std::string& directory) {
  const std::string path = directory + "/" + hostile.name + ".GED";
  if (hostile.name == "megabyte-line") {
    WriteMegabyteLine(path);
  } else if (hostile.name == "million-lines") {
    WriteMillionLines(path);
  } else if (hostile.name == "level-jumps") {
    WriteLevelJumps(path);
  } else if (hostile.name == "long-names") {
    WriteLongNames(path);
  } else if (hostile.name == "chain000") {
    // Each I1 is the child of the next database's I1 and the father of the previous one's.
    for (int n = 0; n < kChainLength; ++n) {
      FileWriter out(directory + "/" + ChainDatabase(n) + ".GED");
      out << kHead << "0 @I1@ INDI\n1 NAME Link" << std::to_string(n) << " /Chain/\n1 SEX M\n";
      // Database 1, for example, points up to "@chain002:F1@" and down to "@chain000:I1@". The
      // last database has no FAMC and the first no CHIL, so the chain ends at both sides.
      if (n + 1 < kChainLength) out << "1 FAMC @" << ChainDatabase(n + 1) << ":F1@\n";
      out << "1 FAMS @F1@\n0 @F1@ FAM\n1 HUSB @I1@\n";
      if (n > 0) out << "1 CHIL @" << ChainDatabase(n - 1) << ":I1@\n";
      out << "0 TRLR\n";
    }
  } else {
    CopyCorpusFile(hostile.name + ".GED", directory);
    if (hostile.name == "mutual-a") CopyCorpusFile("mutual-b.GED", directory);
  }
}

}  // namespace testing_support
