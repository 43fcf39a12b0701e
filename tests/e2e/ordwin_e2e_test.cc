// The sorter as a user runs it: transcript, output bytes, exit status and the files left behind.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/output_sink.h"
#include "gedgen_lib.h"
#include "support/test_support.h"
#include "tool_runs.h"

using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

using Names = std::vector<std::string>;
using namespace std::string_literals;

// Builds the whole standard output expected of a run that gets as far as the final pass. The lines
// of `phase2` come without line ends, since CR LF is added here. Tests compare it for equality, so
// one extra or missing message fails them; a run that stops in phase 1 needs its own text, as
// "Phase 2" and "Final pass" are fixed parts.
std::string Transcript(const std::string& file, const std::vector<std::string>& phase2) {
  std::string text = "\r\nSorting file " + file + "\r\nPhase 1\r\nPhase 2\r\n";
  for (const std::string& line : phase2) text += line + "\r\n";
  return text + "Final pass\r\n";
}

// Folds just the ASCII letters a to z, whatever the locale, and passes other bytes unchanged. That
// is enough for the ASCII names of People.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The parts of a generated individual that matter to the order. The id takes no part in comparing,
// but shows in the output which of two equally named people came first.
struct Person {
  std::string id;
  std::string given;
  std::string surname;
};

// `count` individuals with few different names, so that many sort equal.
std::vector<Person> People(std::size_t count) {
  // Some names differ only in case, so they are equal once folded: person 1 is "Ann adams" and
  // person 3 "Ann ADAMS", and I1 must stay before I3. The tables therefore test the folding and
  // the stability together.
  static const char* const kSurnames[] = {"Smith", "adams", "Zorn", "ADAMS", "Berg", "smith"};
  static const char* const kGiven[] = {"Ann", "Bob", "ann"};
  std::vector<Person> people;
  for (std::size_t i = 0; i < count; ++i) {
    // The given name changes after five people and the surname with each one, so a pair comes back
    // after 30 people: I0 and I30 are both "Ann Smith". I5 is "Bob smith", which has the surname
    // of I0 but sorts behind it.
    people.push_back({"I" + std::to_string(i), kGiven[(i / 5) % 3], kSurnames[i % 6]});
  }
  return people;
}

std::string IndividualLines(const Person& p) {
  return "0 @" + p.id + "@ INDI\n1 NAME " + p.given + " /" + p.surname + "/\n1 SEX F\n";
}

// A file of HEAD, the people in the given order and TRLR, with LF line ends.
std::string FileOf(const std::vector<Person>& people) {
  // With the people in sorted order this also gives the expected result, once Crlf has changed the
  // line ends: the header stays first, and the trailer stays last because it goes with the other
  // records, behind the individuals.
  std::string text = "0 HEAD\n1 CHAR UTF-8\n";
  for (const Person& p : people) text += IndividualLines(p);
  return text + "0 TRLR\n";
}

// The people in the order the sorter must give them: by surname, then by whole name, letters
// folded, equal names in their old order.
std::vector<Person> Sorted(std::vector<Person> people) {
  // The sort has to be stable, because equal names must keep their old order; std::sort could swap
  // them and make the expected file wrong.
  std::stable_sort(people.begin(), people.end(), [](const Person& a, const Person& b) {
    const std::string surnameA = Upper(a.surname), surnameB = Upper(b.surname);
    if (surnameA != surnameB) return surnameA < surnameB;
    // Reached with equal folded surnames, so the given name decides: "ANN /SMITH/" comes before
    // "BOB /SMITH/".
    return Upper(a.given + " /" + a.surname + "/") < Upper(b.given + " /" + b.surname + "/");
  });
  return people;
}

TEST(Ordwin, UsageWithoutArgument) {
  TempDir dir;
  // An empty argument must count as no argument, not as a file name to be completed.
  for (const Names& arguments : {Names{}, Names{""}}) {
    const auto result = RunOrdwin(dir.Path(), arguments);
    EXPECT_EQ(result.standardOutput,
              "\r\nUsage: Ordwin databasename\r\n\r\nThis will sort the individuals in a GEDCOM "
              "file databasename.ged\r\ninto alphabetical order.\r\n");
    EXPECT_EQ(result.exitStatus, 1);
  }
  EXPECT_TRUE(ListDirectory(dir.Path()).empty());
}

TEST(Ordwin, MissingFile) {
  TempDir dir;
  const auto result = RunOrdwin(dir.Path(), {"family"});
  // The message shows the completed name: "family" has no dot, so ".GED" was added.
  EXPECT_EQ(result.standardOutput, "Sorry, file family.GED was not found.\r\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(ListDirectory(dir.Path()).empty());
}

TEST(Ordwin, SortsIndividualsBehindHeadAndSubmission) {
  TempDir dir;
  WriteFile(dir.File("test.GED"),
            "0 HEAD\n1 CHAR UTF-8\n0 @S1@ SUBN\n0 @I1@ INDI\n1 NAME John /Smith/\n  1   SEX M\n"
            "0 @N1@ NOTE the INDIvidual note\n0 @I2@ INDI\n1 NAME de /la Cruz/\n1 BIRT\n"
            "3 DATE 1850\n0 @F1@ FAM\n1 HUSB @I1@\n0 @I3@ INDI\n1 NAME Ann /LA CRUZ/\n"
            "0 @I4@ INDI\n1 NAME Prince John\n0 @I5@ INDI\n0 TRLR\n");
  const auto result = RunOrdwin(dir.Path(), {"test"});
  // The count is six although the file has five INDI records: the note N1 has "INDI" in the text
  // of its record line and is expected among the individuals.
  EXPECT_EQ(result.standardOutput, Transcript("test.GED", {"00000001 (6)  -->  00000002 (6)"}));
  EXPECT_EQ(result.exitStatus, 0);
  // Ann comes before "de" because both surnames fold to "LA CRUZ" and the whole names decide.
  // Records without a surname follow the others: N1 and I5, which have no name, in input order,
  // then "Prince John". The jump from level 1 to level 3 is filled with an empty level 2 line, and
  // the extra blanks around the level of "SEX M" go.
  EXPECT_EQ(ReadFile(dir.File("test.GED")),
            Crlf("0 HEAD\n1 CHAR UTF-8\n0 @S1@ SUBN\n0 @I3@ INDI\n1 NAME Ann /LA CRUZ/\n"
                 "0 @I2@ INDI\n1 NAME de /la Cruz/\n1 BIRT\n2 \n3 DATE 1850\n0 @I1@ INDI\n"
                 "1 NAME John /Smith/\n1 SEX M\n0 @N1@ NOTE the INDIvidual note\n0 @I5@ INDI\n"
                 "0 @I4@ INDI\n1 NAME Prince John\n0 @F1@ FAM\n1 HUSB @I1@\n0 TRLR\n"));
  EXPECT_EQ(ListDirectory(dir.Path()), Names{"test.GED"});
}

// "0 HEAD" is kept in front only as the first record, and a SUBN record only right behind it.
// Elsewhere they keep their input order among the other records, which follow the sorted
// individuals.
TEST(Ordwin, HeadAndSubmissionStayFirstOnlyInTheirPlaces) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      // A header behind another record goes with the other records.
      {"0 @I2@ INDI\n1 NAME b /B/\n0 @N1@ NOTE x\n0 HEAD\n0 @S1@ SUBN\n0 @I1@ INDI\n1 NAME a /A/\n",
       "0 @I1@ INDI\n1 NAME a /A/\n0 @I2@ INDI\n1 NAME b /B/\n0 @N1@ NOTE x\n0 HEAD\n0 @S1@ "
       "SUBN\n"},
      // A submission record that does not follow the header directly.
      {"0 HEAD\n0 @F1@ FAM\n0 @S1@ SUBN\n0 @I2@ INDI\n1 NAME b /B/\n0 @I1@ INDI\n1 NAME a /A/\n",
       "0 HEAD\n0 @I1@ INDI\n1 NAME a /A/\n0 @I2@ INDI\n1 NAME b /B/\n0 @F1@ FAM\n0 @S1@ SUBN\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    WriteFile(dir.File("t.ged"), c.input);
    const auto result = RunOrdwin(dir.Path(), {"t.ged"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(ReadFile(dir.File("t.ged")), Crlf(c.output));
  }
}

TEST(Ordwin, CompletesTheNameOnlyWithoutADot) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("data").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("work").c_str(), 0755), 0);
  const std::string content = "0 @I1@ INDI\n1 NAME b /B/\n0 @I2@ INDI\n1 NAME a /A/\n";
  const std::string sorted = Crlf("0 @I2@ INDI\n1 NAME a /A/\n0 @I1@ INDI\n1 NAME b /B/\n");
  WriteFile(dir.File("data/family"), content);
  WriteFile(dir.File("work/family.ged"), content);
  // A neighbour whose name also begins with "family.GED"; it must be neither chosen nor changed
  // when "family" is completed.
  WriteFile(dir.File("work/family.GED.ged"), content);

  // The dots of the path are enough to stop the completion, so the file without an ending is
  // found. The backslashes must work as folder separators, while the transcript repeats the
  // argument as it was typed.
  const auto dotted = RunOrdwin(dir.File("work"), {"..\\data\\family"});
  EXPECT_EQ(dotted.standardOutput,
            Transcript("..\\data\\family", {"00000001 (2)  -->  00000002 (2)"}));
  EXPECT_EQ(ReadFile(dir.File("data/family")), sorted);

  const auto bare = RunOrdwin(dir.File("work"), {"family"});  // finds family.ged
  // The transcript shows the completed name "family.GED", not the spelling "family.ged" found on
  // disk.
  EXPECT_EQ(bare.standardOutput, Transcript("family.GED", {"00000001 (2)  -->  00000002 (2)"}));
  EXPECT_EQ(ReadFile(dir.File("work/family.ged")), sorted);
  EXPECT_EQ(ReadFile(dir.File("work/family.GED.ged")), content);
  EXPECT_EQ(ListDirectory(dir.File("work")), (Names{"family.GED.ged", "family.ged"}));
}

TEST(Ordwin, SplitsAbove400AndKeepsEqualNamesInOrder) {
  struct Case {
    std::size_t count;
    std::vector<std::string> phase2;
  };
  // Up to 400 individuals are sorted in one piece; more are halved, the smaller half first: 401
  // gives 200 and 201. File numbers are hexadecimal and show the order of work. With 1000, the
  // first half (00000002) is split, sorted and merged into 00000008 before the second half
  // (00000003) is split at all, and 0000000E is the last merge. Numbering starts at 1 here because
  // 00000000 has gone to the records that are not individuals.
  const Case cases[] = {
      {400, {"00000001 (400)  -->  00000002 (400)"}},
      {401,
       {"00000001 (401)  -->  00000002 (200) + 00000003 (201)",
        "00000002 (200)  -->  00000004 (200)", "00000003 (201)  -->  00000005 (201)",
        "00000004 (200) + 00000005 (201)  -->  00000006 (401)"}},
      {1000,
       {"00000001 (1000)  -->  00000002 (500) + 00000003 (500)",
        "00000002 (500)  -->  00000004 (250) + 00000005 (250)",
        "00000004 (250)  -->  00000006 (250)", "00000005 (250)  -->  00000007 (250)",
        "00000006 (250) + 00000007 (250)  -->  00000008 (500)",
        "00000003 (500)  -->  00000009 (250) + 0000000A (250)",
        "00000009 (250)  -->  0000000B (250)", "0000000A (250)  -->  0000000C (250)",
        "0000000B (250) + 0000000C (250)  -->  0000000D (500)",
        "00000008 (500) + 0000000D (500)  -->  0000000E (1000)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    TempDir dir;
    const std::vector<Person> people = People(c.count);
    WriteFile(dir.File("big.GED"), FileOf(people));
    const auto result = RunOrdwin(dir.Path(), {"big"});
    EXPECT_EQ(result.standardOutput, Transcript("big.GED", c.phase2));
    EXPECT_EQ(result.exitStatus, 0);
    // Compares the whole file, so a merge that took equal names from the second half first would
    // fail here, even with a correct transcript.
    EXPECT_EQ(ReadFile(dir.File("big.GED")), Crlf(FileOf(Sorted(people))));
    EXPECT_EQ(ListDirectory(dir.Path()), Names{"big.GED"});
  }
}

TEST(Ordwin, SkipsTemporaryNamesOfExistingFiles) {
  TempDir dir;
  // Leaves 00000002 as the one free name below 00000009, so the sorter has to test each name it
  // takes and not just find a first free number and count on from there.
  const Names existing = {"00000000", "00000001", "00000003", "00000004",
                          "00000005", "00000006", "00000007", "00000008"};
  for (const std::string& name : existing) WriteFile(dir.File(name), "keep " + name);
  const std::vector<Person> people = People(3);
  WriteFile(dir.File("t.GED"), FileOf(people));
  const auto result = RunOrdwin(dir.Path(), {"t"});
  // Others in 00000002, individuals in 00000009, sorted into 0000000A.
  EXPECT_EQ(result.standardOutput, Transcript("t.GED", {"00000009 (3)  -->  0000000A (3)"}));
  EXPECT_EQ(ReadFile(dir.File("t.GED")), Crlf(FileOf(Sorted(people))));
  Names expected = existing;
  expected.push_back("t.GED");
  // The listing must match exactly: no temporary file may stay, and none of the files that were
  // there before may be removed.
  EXPECT_EQ(ListDirectory(dir.Path()), expected);
  for (const std::string& name : existing) EXPECT_EQ(ReadFile(dir.File(name)), "keep " + name);
}

TEST(Ordwin, WritesUtf16InputAsUtf8WithoutMark) {
  const std::string text = "0 HEAD\n0 @I1@ INDI\n1 NAME Zo\xE9 /Z/\n0 @I2@ INDI\n1 NAME A /A/\n";
  std::string utf16 = "\xFF\xFE";
  for (const char c : text) {
    // Little-endian order: the low byte comes first and the high byte is 0. This works for
    // characters up to U+00FF, so the byte E9 becomes the unit 00E9, which is C3 A9 in the UTF-8
    // result.
    utf16 += c;
    utf16 += '\0';
  }
  TempDir dir;
  WriteFile(dir.File("u.ged"), utf16);
  const auto result = RunOrdwin(dir.Path(), {"u.ged"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ReadFile(dir.File("u.ged")),
            Crlf("0 HEAD\n0 @I2@ INDI\n1 NAME A /A/\n0 @I1@ INDI\n1 NAME Zo\xC3\xA9 /Z/\n"));
}

TEST(Ordwin, WritesTheSameFileForEveryLineEnd) {
  // A generated file of more than 400 individuals (split, sorted in pieces and merged) in each
  // line end: the sorted file and the transcript are those of the CR LF form, byte for byte.
  std::string expectedFile;
  std::string expectedTranscript;
  // CR LF has to come first, since its pass sets the expected file and transcript that the later
  // passes compare with.
  for (const GedgenLineEnd lineEnd :
       {GedgenLineEnd::kCrLf, GedgenLineEnd::kCr, GedgenLineEnd::kLfCr, GedgenLineEnd::kLf}) {
    // The trace shows the length of the line end, as the characters themselves would not be
    // readable in a message; CR and LF both show 1.
    SCOPED_TRACE(LineEndText(lineEnd).size());
    GedgenOptions options;
    options.individuals = 900;
    // The same seed in each pass gives the same individuals, so that the passes differ in their
    // line ends alone.
    options.seed = 3;
    options.lineEnd = lineEnd;
    std::string content;
    OutputSink out(&content);
    WriteSyntheticGedcom(options, out);
    ASSERT_TRUE(out.Finish());
    TempDir dir;
    WriteFile(dir.File("gen.ged"), content);
    const auto result = RunOrdwin(dir.Path(), {"gen.ged"});
    EXPECT_EQ(result.exitStatus, 0);
    const std::string sorted = ReadFile(dir.File("gen.ged")).value_or("");
    if (lineEnd == GedgenLineEnd::kCrLf) {
      // The input of this pass already has CR LF ends, so sorting may only move bytes: a different
      // size means that something was lost or added. The next check makes sure that the generated
      // file was not in order to begin with. Both are ASSERTs, because the other passes have
      // nothing valid to compare with if this one fails.
      ASSERT_EQ(sorted.size(), content.size());
      ASSERT_NE(sorted, content);
      expectedFile = sorted;
      expectedTranscript = result.standardOutput;
    } else {
      EXPECT_EQ(sorted, expectedFile);
      EXPECT_EQ(result.standardOutput, expectedTranscript);
    }
  }
}

TEST(Ordwin, KeepsZeroBytesInsideLinesByteForByte) {
  // 0 bytes in the name that decides the order, behind the level numbers of a record line and of
  // a line below it, and at the end of a record line.
  const std::string input =
      "0 HEAD\n0 @I1@ INDI\n1 NAME b\0x /B/\n1 \0\0NOTE two\n0 @I2@ INDI\0\n1 NAME a /A\0/\n"
      "0\0@F1@ FAM\n0 TRLR\n"s;
  // The 0 bytes stay, but the record line "0\0@F1@ FAM" gains a blank behind its level number. "0
  // @I2@ INDI\0" must still count as an individual, or I2 would not move to the front. The `s`
  // suffix keeps the literals from ending at their first 0 byte.
  const std::string sorted =
      "0 HEAD\r\n0 @I2@ INDI\0\r\n1 NAME a /A\0/\r\n0 @I1@ INDI\r\n1 NAME b\0x /B/\r\n"
      "1 \0\0NOTE two\r\n0 \0@F1@ FAM\r\n0 TRLR\r\n"s;
  TempDir dir;
  WriteFile(dir.File("z.ged"), input);
  const auto result = RunOrdwin(dir.Path(), {"z.ged"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ReadFile(dir.File("z.ged")), sorted);
}

TEST(Ordwin, SkipsBlankLinesAndSortsTheRecordsAfterThem) {
  TempDir dir;
  // Has empty lines, lines of blanks or a tab, and a lone CR LF, both inside and between records.
  // A blank line must not end a record: "1 SEX M" still has to move with I2.
  WriteFile(dir.File("b.ged"),
            "0 HEAD\n\n0 @I2@ INDI\n   \n1 NAME b /B/\n\n2 GIVN b\n\r\n1 SEX M\n\n\n"
            "0 @I1@ INDI\n1 NAME a /A/\n \t \n0 TRLR\n\n");
  const auto result = RunOrdwin(dir.Path(), {"b.ged"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ReadFile(dir.File("b.ged")),
            Crlf("0 HEAD\n0 @I1@ INDI\n1 NAME a /A/\n0 @I2@ INDI\n1 NAME b /B/\n2 GIVN b\n"
                 "1 SEX M\n0 TRLR\n"));
}

TEST(Ordwin, StopsBeforeReplacingAFileWithLinesItCannotKeep) {
  struct Case {
    // A std::string, not a C string, because some contents hold 0 bytes and would be cut there.
    std::string content;
    std::string error;
  };
  // Line numbers count from 1 over the lines of the input. In the UTF-32 case the blank added
  // behind the level number makes the line start with the bytes 30 20 00 00, and the name "a /A/"
  // would bring it to the start of the result.
  const Case cases[] = {
      {"0 HEAD\n0 @I1@ INDI\n1 NAME a /A/\nthis is no GEDCOM line\n0 @I2@ INDI\n0 TRLR\n",
       "ERROR: Line 4 of g.ged has no level number"},
      {"0 HEAD\n0 @I1@ INDI\n1 NOTE " + std::string(600, 'x') + "\n0 TRLR\n",
       "ERROR: Line 3 of g.ged is longer than 512 characters"},
      {"0 HEAD\n0 TRLR\n\x1A\n0 @I9@ INDI\n", "ERROR: Line 3 of g.ged has no level number"},
      // The last line starts with an end-of-file character, but a record follows it on the line.
      {"0 HEAD\n0 TRLR\n\x1A"
       "0 @I9@ INDI",
       "ERROR: Line 3 of g.ged has no level number"},
      // Sorted first, "0 " and two 0 bytes would start the file as UTF-32 does.
      {"0 @I1@ INDI\n1 NAME b /B/\n0\0\0@I2@ INDI\n1 NAME a /A/\n"s,
       "ERROR: Line 3 of g.ged starts with two 0 bytes behind its level number; a sorted file "
       "starting with it would be read as UTF-32"},
      // UTF-16 with a lone surrogate, and with a byte cut off at the end.
      {"\xFF\xFE"
       "0\0 \0H\0\n\0"
       "0\0 \0\x00\xD8\n\0"s,
       "ERROR: g.ged is not valid UTF-16: some of its units are no characters or are cut off by "
       "its end, and cannot be written back"},
      {"\xFF\xFE"
       "0\0 \0H\0\n\0"
       "0"s,
       "ERROR: g.ged is not valid UTF-16: some of its units are no characters or are cut off by "
       "its end, and cannot be written back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TempDir dir;
    WriteFile(dir.File("g.ged"), c.content);
    const auto result = RunOrdwin(dir.Path(), {"g.ged"});
    // "Phase 2" is missing from the expected text: these inputs must be refused while they are
    // read, before any sorting.
    EXPECT_EQ(result.standardOutput, "\r\nSorting file g.ged\r\nPhase 1\r\n" + c.error +
                                         "\r\nThe file g.ged was left unchanged.\r\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(ReadFile(dir.File("g.ged")), c.content);
    EXPECT_EQ(ListDirectory(dir.Path()), Names{"g.ged"});
  }
}

// A file whose header record, individuals and other records have about the given sizes.
std::string SizedFile(std::size_t headBytes, std::size_t individuals, std::size_t otherBytes) {
  // Sizes are reached in whole lines or records and so are slightly passed. A header line has 43
  // bytes: 2600 asked for gives 7 + 61 * 43 = 2630, and 10 gives 50. The sizes count LF ends; the
  // sorter's CR LF output is one byte a line longer.
  std::string text = "0 HEAD\n";
  while (text.size() < headBytes) text += "1 NOTE header text header text header text\n";
  for (const Person& p : People(individuals)) text += IndividualLines(p);
  const std::size_t start = text.size();
  for (int i = 0; text.size() - start < otherBytes; ++i) {
    text += "0 @F" + std::to_string(i) + "@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n";
  }
  return text + "0 TRLR\n";
}

TEST(Ordwin, AFileSizeLimitLeavesTheInputAndNoTemporaryFile) {
  // ulimit -f 8 allows files of 4096 bytes; the individuals (about 1600 bytes, about 3500 with the
  // sort keys of the sorter's own files) always fit.
  struct Case {
    std::string content;
    std::vector<std::string> failure;
  };
  // The two cases fail at different steps of the final pass. In the first, about 2700 bytes of
  // header fit, but not with about 1700 bytes of individuals behind them. In the second those two
  // take less than 2000 bytes, and the 2600 bytes of other records pass the limit.
  const Case cases[] = {
      // The header and the individuals together pass the limit.
      {SizedFile(2600, 40, 100),
       {"ERROR: Could not append 00000002 to 00000003", "ERROR: append: File too large"}},
      // Only the complete result passes it.
      {SizedFile(10, 40, 2600), {"ERROR: Could not write 00000003: File too large"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure.front());
    TempDir dir;
    WriteFile(dir.File("big.ged"), c.content);
    const auto result = RunOrdwin(dir.Path(), {"big.ged"}, "ulimit -f 8");
    // The transcript includes "Final pass", so the sorting itself has to succeed under the limit;
    // 40 individuals need no split.
    std::string expected = Transcript("big.ged", {"00000001 (40)  -->  00000002 (40)"});
    for (const std::string& line : c.failure) expected += line + "\r\n";
    EXPECT_EQ(result.standardOutput, expected + "The file big.ged was left unchanged.\r\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(ReadFile(dir.File("big.ged")), c.content);
    EXPECT_EQ(ListDirectory(dir.Path()), Names{"big.ged"});
  }
}

TEST(Ordwin, TheSortedFileKeepsThePermissionBits) {
  TempDir dir;
  WriteFile(dir.File("p.ged"), FileOf(People(5)));
  // The mode must differ from what a new file commonly gets (0644 with a umask of 022), or the
  // test would pass without the bits being copied.
  ASSERT_EQ(chmod(dir.File("p.ged").c_str(), 0640), 0);
  const auto result = RunOrdwin(dir.Path(), {"p.ged"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ModeOf(dir.File("p.ged")), 0640u);
  EXPECT_EQ(ReadFile(dir.File("p.ged")), Crlf(FileOf(Sorted(People(5)))));
}

// A rename cannot cross file systems, so a result made in the working directory could not simply
// be renamed over this file. The test checks that both folders are left without temporary files
// and that the mode is kept here too.
TEST(Ordwin, SortsAFileOnAnotherFileSystem) {
  TempDir dir;
  const OtherFileSystemDir other(dir.Path());
  if (other.Path().empty()) GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string file = other.Path() + "/x.ged";
  WriteFile(file, FileOf(People(7)));
  ASSERT_EQ(chmod(file.c_str(), 0604), 0);
  const auto result = RunOrdwin(dir.Path(), {file});
  EXPECT_EQ(result.standardOutput, Transcript(file, {"00000001 (7)  -->  00000002 (7)"}));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ReadFile(file), Crlf(FileOf(Sorted(People(7)))));
  EXPECT_EQ(ModeOf(file), 0604u);
  EXPECT_TRUE(ListDirectory(dir.Path()).empty());
  EXPECT_EQ(ListDirectory(other.Path()), Names{"x.ged"});
}

}  // namespace
