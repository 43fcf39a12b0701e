// The pass over the GEDCOM file that the name index is built from: what it takes of a record and
// where it stops, for every form of line end and wherever the buffered file's blocks end (inside
// a NAME line, between the two bytes of a line end, inside a line longer than a block); and the
// sort must keep people with equal keys in file order however many runs it writes.
#include "names/name_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file_ops.h"
#include "names/name_index.h"
#include "support/data_directory.h"
#include "support/test_support.h"

using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

class NameScanTest : public InDataDirectory {
 protected:
  // Every record the pass gives, one text each, and whether the pass reached its end.
  static std::vector<std::string> Records(GedcomDatabase& db) {
    std::vector<std::string> records;
    const bool completed = ScanIndividualNames(
        db,
        [&records](const NameRecord& r) {
          records.push_back(r.id + "|" + r.name + "|" + (r.hasName ? "n" : "-") + "|" +
                            r.birthDate + "|" + r.deathDate + "|" + (r.resnPrivacy ? "p" : "-") +
                            (r.life.hasDeathLine ? "d" : "-") + "|" +
                            std::to_string(r.life.earliestEventYear));
          return true;
        });
    records.push_back(completed ? "completed" : "failed");
    return records;
  }
};

// Lines that test what the pass takes and where it stops; "\n" is replaced by each form of line
// end below.
struct ScanCase {
  const char* what;
  std::string lines;
  std::vector<std::string> expected;  // the records with LF line ends
};

std::vector<ScanCase> ScanCases() {
  const std::string longNote(2500, 'x');
  const std::string longName = "1 NAME Ann /" + std::string(600, 'q') + "/\n";
  return {
      {"the values of a record",
       "0 HEAD\n0 @I1@ INDI\n1 NAME Ann /Lee/\n2 GIVN Ann\n1 BIRT\n2 PLAC X\n2 DATE 3 MAR 1850\n"
       "1 DEAT\n2 DATE 1900\n1 RESN privacy\n1 CHAN\n2 DATE 1 JAN 1700\n0 TRLR\n",
       {"I1|Ann /Lee/|n|3 MAR 1850|1900|pd|1850", "completed"}},
      {"a level-1 line between an event and its date ends the event",
       "0 @I1@ INDI\n1 BIRT\n1 SEX M\n2 DATE 1901\n1 CHAN\n1 FAMS @F1@\n2 DATE 1800\n"
       "1 DEAT\n1 OCCU Smith\n2 DATE 1950\n0 TRLR\n",
       {"I1||-|||-d|1800", "completed"}},
      {"tags in small letters, a second NAME, BURI and CREM",
       "0 @I1@ INDI\n1 name Bo /Ek/\n1 NAME Other /Name/\n1 birt\n2 date ABT 1700\n1 cReM\n"
       "0 @I2@ INDI\n1 buri\n2 DATE 12MAR1850\n",
       {"I1|Bo /Ek/|n|ABT 1700||-d|1700", "I2||-|||-d|0", "completed"}},
      {"lines without the plain form",
       "0 @I1@ INDI\n  1   NAME Cy /Do/\n01 BIRT\n2  DATE 1777\n1  DEAT\n 2 DATE 1888\n"
       "1 \n1\n2 \x1A\n1 N\n10 DATE 1111\n",
       {"I1|Cy /Do/|n|1777|1888|-d|1777", "completed"}},
      {"a NAME line longer than a line is cut, a line longer than a block passed over",
       "0 @I1@ INDI\n1 NOTE " + longNote + "\n" + longName + "1 BIRT\n2 DATE 1500\n",
       {"I1|Ann /" + std::string(512 - 12, 'q') + "|n|1500||--|1500", "completed"}},
      {"a blank line ends the pass",
       "0 @I1@ INDI\n1 NAME A /B/\n\n0 @I2@ INDI\n",
       {"I1|A /B/|n|||--|0", "completed"}},
      {"a line without level ends the pass",
       "0 @I1@ INDI\n1 NAME A /B/\nNAME\n0 @I2@ INDI\n",
       {"I1|A /B/|n|||--|0", "completed"}},
      {"the last line without line end",
       "0 @I1@ INDI\n1 NAME A /B/\n0 @I2@ INDI\n1 NAME C",
       {"I1|A /B/|n|||--|0", "I2|C|n|||--|0", "completed"}},
      {"tags that share their first letters with the tags looked for",
       "0 @I1@ INDI\n1 RIN 5\n1 RESI\n2 DATE 1790\n1 NOTE x\n1 NAMEX A /B/\n1 NA\n1 CHR\n"
       "2 DATE 1710\n1 CHIL @I2@\n2 DA\n2 DAY 1\n2 DATE 1705\n1 BI\n1 BUR\n1 CR\n1 DEA\n"
       "1 BURI\n2 DATE 1799\n1 DEATH\n2 DATE 1800\n1 RESN PRIVAT\n1 CREMATED\n",
       {"I1|X A /B/|n||1800|-d|1705", "completed"}},
      {"dates below a change stamp count for nothing, whatever their spelling",
       "0 @I1@ INDI\n1 chan\n2 date 1500\n2 NOTE n\n2 DATE 1400\n 2 DATE 1300\n3 DATE 1200\n"
       "1 CHAN\n2 DATE 1100\n1 SEX M\n2 DATE 1650\n1 cHaN\n1 bIrT\n2 dAtE 1660\n",
       {"I1||-|1660||--|1650", "completed"}},
      {"lines of other records that look like those of an individual",
       "0 @F1@ FAM\n1 NAME X /Y/\n1 BIRT\n2 DATE 1000\n1 DEAT\n1 RESN PRIVACY\n1 CHAN\n"
       "0 @N1@ NOTE\n1 BIRT\n2 DATE 1001\n0 @I1@ INDI\n1 SEX F\n0 @S1@ SOUR\n1 NAME Z\n",
       {"I1||-|||--|0", "completed"}},
      {"records of other kinds and identifiers",
       "0 @F1@ FAM\n1 NAME X\n0 @I1@ indi\n0 NOTE\n1 NAME Y\n"
       "0 @I" +
           std::string(30, '9') + "@ INDI\n0 @@ INDI\n",
       {"I1||-|||--|0", "I" + std::string(22, '9') + "||-|||--|0", "||-|||--|0", "completed"}},
  };
}

TEST_F(NameScanTest, EachCaseGivesItsRecordsWithEveryLineEndWhereverABlockEnds) {
  struct LineEnd {
    const char* name;
    std::string text;
  };
  const LineEnd lineEnds[] = {{"LF", "\n"}, {"CR", "\r"}, {"CR LF", "\r\n"}, {"LF CR", "\n\r"}};
  constexpr std::size_t kBlock = kCacheBlockSize;  // the blocks the buffered file reads
  int file = 0;
  for (const ScanCase& c : ScanCases()) {
    for (const LineEnd& end : lineEnds) {
      std::string lines;
      for (const char ch : c.lines) {
        if (ch == '\n') {
          lines += end.text;
        } else {
          lines += ch;
        }
      }
      // Lines before the case that fill the first kBlock - shift bytes, so that the end of the
      // first block falls at several places of the case.
      for (const std::size_t shift : {std::size_t{1}, std::size_t{2}, std::size_t{9},
                                      std::size_t{14}, std::size_t{40}}) {
        SCOPED_TRACE(std::string(c.what) + ", " + end.name + ", block end " +
                     std::to_string(shift) + " bytes into the case");
        std::string padding = "0 HEAD" + end.text;
        while (padding.size() < kBlock - shift - 80)
          padding += "1 NOTE " + std::string(60, 'p') + end.text;
        padding += "1 NOTE " +
                   std::string(kBlock - shift - padding.size() - 7 - end.text.size(), 'p') +
                   end.text;
        ASSERT_EQ(padding.size(), kBlock - shift);
        GedcomDatabase* db = Database("f" + std::to_string(file++), padding + lines);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(Records(*db), c.expected);
      }
    }
  }
}

TEST_F(NameScanTest, PeopleWithEqualKeysKeepTheirFileOrderThroughRunsAndMerges) {
  // Equal identifiers, names and birth years: only the death dates tell the people apart.
  std::string lines = "0 HEAD\n";
  constexpr int kPeople = 300;
  for (int i = 0; i < kPeople; ++i) {
    lines += "0 @I1@ INDI\n1 NAME Al /Bo/\n1 DEAT\n2 DATE " + std::to_string(1000 + i) + "\n";
  }
  GedcomDatabase* db = Database("same", lines + "0 TRLR\n");
  ASSERT_NE(db, nullptr);
  for (const std::size_t memory : {std::size_t{1} << 20, std::size_t{4096}}) {
    SCOPED_TRACE(memory);
    NameIndexOptions options;
    options.memoryBytes = memory;
    options.mergeFanIn = 2;
    const std::unique_ptr<NameIndex> index = OpenNameIndex(*db, options);
    ASSERT_NE(index, nullptr);
    NameSurname surname;
    ASSERT_TRUE(SurnameAt(*index, 0, &surname));
    std::vector<std::string> deaths;
    ASSERT_TRUE(ReadSurnamePeople(*index, surname, [&deaths](const NamePerson& person) {
      deaths.emplace_back(person.deathDate);
      return true;
    }));
    ASSERT_EQ(deaths.size(), std::size_t{kPeople});
    for (std::size_t i = 0; i < deaths.size(); ++i) EXPECT_EQ(deaths[i], std::to_string(1000 + i));
    std::filesystem::remove(dir_.File("data/same.NDX"));  // built again with the next limits
  }
}

}  // namespace
