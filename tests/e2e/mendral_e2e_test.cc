// The repair tool as a user runs it: output bytes, messages, exit status and the files left.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tool_runs.h"

using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

using Names = std::vector<std::string>;

TEST(Mendral, UsageWithoutArgument) {
  TempDir dir;
  const auto result = RunMendral(dir.Path(), {});
  EXPECT_EQ(result.standardOutput,
            "\r\nUsage: Mendral gedfilename\r\n\r\nRun this after using GenealogyJ.  It will "
            "repair some\r\nerrors that GenealogyJ has inserted into the GEDCOM file.\r\n");
  EXPECT_EQ(result.exitStatus, 1);
}

TEST(Mendral, MissingFileMakesNoTemporaryFile) {
  TempDir dir;
  const auto result = RunMendral(dir.Path(), {"tree"});
  EXPECT_EQ(result.standardOutput, "Sorry, file tree.GED was not found.\r\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(ListDirectory(dir.Path()).empty());
}

TEST(Mendral, RepairsNamesAndLinksAndWritesCrLf) {
  TempDir dir;
  // Blank and digits-only lines are copied, and the lines after them repaired as usual; bytes
  // beyond ASCII and lines far longer than 512 characters pass unchanged.
  const std::string note = "1 NOTE " + std::string(700, 'n');
  WriteFile(dir.File("tree.GED"),
            "0 HEAD\n1 NAME x / y/\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Jos\xE9 / Smith/\n"
            "1 FAMS   F3\n\n  12  \n1 famc F2\r\n2 name x / y/\n" +
                note + "\n1 HUSB\n1 CHIL @I7@\n0 TRLR");
  const auto result = RunMendral(dir.Path(), {"tree"});
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ReadFile(dir.File("tree.GED")),
            Crlf("0 HEAD\n1 NAME x /y/\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Jos\xE9 /Smith/\n"
                 "1 FAMS   @F3@\n\n  12  \n1 famc @F2@\n2 name x /y/\n" +
                 note + "\n1 HUSB@@\n1 CHIL @I7@\n0 TRLR\n"));
  EXPECT_EQ(ListDirectory(dir.Path()), Names{"tree.GED"});
}

TEST(Mendral, ReplacesTheCharacterSetFromTheCharFile) {
  struct Case {
    const char* charFile;
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      // The first line is never changed; the header's lines are not repaired.
      {"ANSEL\n", "1 CHAR first\n1 CHAR UTF-8\n1 NAME x / y/\n1 FAMC F1\n0 @I1@ INDI\n1 FAMC F1\n",
       "1 CHAR first\n1 CHAR ANSEL\n1 NAME x / y/\n1 FAMC F1\n0 @I1@ INDI\n1 FAMC @F1@\n"},
      // A bare tag gets the value behind a blank.
      {"ANSEL", "0 HEAD\n1 CHAR\n0 TRLR\n", "0 HEAD\n1 CHAR ANSEL\n0 TRLR\n"},
      // An empty line ends the header part; it is kept.
      {"ANSEL\n", "0 HEAD\n\n1 CHAR UTF-8\n1 FAMC F1\n", "0 HEAD\n\n1 CHAR UTF-8\n1 FAMC @F1@\n"},
      // An empty "CHAR" file replaces nothing, and the header is repaired like all lines.
      {"", "0 HEAD\n1 CHAR UTF-8\n1 FAMC F1\n", "0 HEAD\n1 CHAR UTF-8\n1 FAMC @F1@\n"},
      {"ANSEL\n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    WriteFile(dir.File("CHAR"), c.charFile);
    WriteFile(dir.File("t.ged"), c.input);
    const auto result = RunMendral(dir.Path(), {"t.ged"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(ReadFile(dir.File("t.ged")), Crlf(c.output));
    EXPECT_EQ(ListDirectory(dir.Path()), (Names{"CHAR", "t.ged"}));
  }
}

TEST(Mendral, KeepsLinesAfterEndMarksAndReadsEveryLineEnd) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"0 HEAD\n\x1A\n1 FAMC F1\n", "0 HEAD\r\n\x1A\r\n1 FAMC @F1@\r\n"},
      {"0 HEAD\n1 FAMC F1\n\x1A", "0 HEAD\r\n1 FAMC @F1@\r\n"},  // the old end-of-file character
      {"0 HEAD\r1 FAMC F1\r\r0 TRLR\r", "0 HEAD\r\n1 FAMC @F1@\r\n\r\n0 TRLR\r\n"},
      {"0 HEAD\n\r1 FAMC F1\n\r0 TRLR", "0 HEAD\r\n1 FAMC @F1@\r\n0 TRLR\r\n"},
      {"0 HEAD\r\n1 FAMC F1\n1 HUSB H\r1 WIFE W\n\r",
       Crlf("0 HEAD\n1 FAMC @F1@\n1 HUSB @H@\n1 WIFE @W@\n")},
      // Only a last line made of end marks is the end; text behind a mark on it is kept.
      {"0 HEAD\n1 FAMC F1\n\x1A"
       "1 FAMC F2",
       "0 HEAD\r\n1 FAMC @F1@\r\n\x1A"
       "1 FAMC F2\r\n"},
      {std::string("0 HEAD\n\0\0 1 NOTE x", 18), std::string("0 HEAD\r\n\0\0 1 NOTE x\r\n", 21)},
      {std::string("0 HEAD\n\x1A\0", 9), "0 HEAD\r\n"},
      // 0 bytes are text like any other, also in the lines that are repaired.
      {std::string("0 HEAD\n1 NAME A\0b/ C/\n1 FAMC F\0\n", 32),
       std::string("0 HEAD\r\n1 NAME A\0b/C/\r\n1 FAMC @F\0@\r\n", 36)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir.File("t.ged"), c.input);
    const auto result = RunMendral(dir.Path(), {"t.ged"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(ReadFile(dir.File("t.ged")), c.output);
  }
}

TEST(Mendral, WritesUtf16InputAsUtf8WithoutMark) {
  const std::string text = "0 HEAD\n1 NAME Zo\xE9 / Z/\n1 FAMC F1\n";
  std::string utf16 = "\xFE\xFF";  // big-endian
  for (const char c : text) {
    utf16 += '\0';
    utf16 += c;
  }
  TempDir dir;
  WriteFile(dir.File("u.ged"), utf16);
  const auto result = RunMendral(dir.Path(), {"u.ged"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ReadFile(dir.File("u.ged")), Crlf("0 HEAD\n1 NAME Zo\xC3\xA9 /Z/\n1 FAMC @F1@\n"));
}

namespace {

// UTF-16 bytes of `text` (each char one unit) after the little-endian mark.
std::string Utf16Le(std::string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

}  // namespace

TEST(Mendral, RefusesAFileItCannotWriteBackAsItReadsIt) {
  using namespace std::string_literals;
  const std::string kNotUtf16 =
      "ERROR: t.ged is not valid UTF-16: some of its units are no characters or are cut off by its "
      "end, and cannot be written back";
  const std::string kFirstLine =
      "ERROR: The first line of t.ged cannot be written back as it is: at the start of a file it "
      "would be read as a byte-order mark or as UTF-16 or UTF-32 text";
  struct Case {
    const char* name;
    std::string content;
    std::string error;
  };
  const Case cases[] = {
      {"lone surrogate", Utf16Le("0 HEAD\n1 NOTE a") + "\x00\xD8"s + Utf16Le("b\n").substr(2),
       kNotUtf16},
      {"odd length", Utf16Le("0 HEAD\n1 NOTE a\n") + "b", kNotUtf16},
      {"UTF-32 beyond U+10FFFF",
       "\xFF\xFE\0\0"
       "0\0\0\0\x00\x00\x11\x00\n\0\0\0"s,
       "ERROR: t.ged is not valid UTF-32: some of its units are no characters or are cut off by "
       "its end, and cannot be written back"},
      // Behind a UTF-8 mark the file is plain bytes; without it, as the copy would start, the
      // same bytes are UTF-32, a UTF-16 mark, or another UTF-8 mark.
      {"UTF-32 behind a mark", "\xEF\xBB\xBF\n\0\0 HEAD\n"s, kFirstLine},
      {"UTF-16 mark behind a mark",
       "\xEF\xBB\xBF\xFF\xFE"
       "0 HEAD\n",
       kFirstLine},
      {"a second mark",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "0 HEAD\n",
       kFirstLine},
      // U+FEFF as the first character of UTF-16 text becomes a UTF-8 mark.
      {"UTF-16 text that starts with U+FEFF", "\xFF\xFE" + Utf16Le("0 HEAD\n"), kFirstLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("t.ged"), c.content);
    const auto result = RunMendral(dir.Path(), {"t.ged"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput, c.error + "\r\nThe file t.ged was left unchanged.\r\n");
    EXPECT_EQ(ReadFile(dir.File("t.ged")), c.content);
    EXPECT_EQ(ListDirectory(dir.Path()), Names{"t.ged"});
  }
}

TEST(Mendral, AFileSizeLimitLeavesTheInputAndNoTemporaryFile) {
  std::string content;
  for (int i = 0; content.size() < 6000; ++i) {
    content += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME a / b/\n1 FAMC F1\n";
  }
  TempDir dir;
  WriteFile(dir.File("big.ged"), content);
  const auto result = RunMendral(dir.Path(), {"big.ged"}, "ulimit -f 8");
  EXPECT_EQ(result.standardOutput,
            "ERROR: Could not write 00000000: File too large\r\n"
            "The file big.ged was left unchanged.\r\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(ReadFile(dir.File("big.ged")), content);
  EXPECT_EQ(ListDirectory(dir.Path()), Names{"big.ged"});
}

TEST(Mendral, TheRepairedFileKeepsThePermissionBits) {
  TempDir dir;
  WriteFile(dir.File("p.ged"), "0 HEAD\n1 FAMC F1\n");
  ASSERT_EQ(chmod(dir.File("p.ged").c_str(), 0604), 0);
  const auto result = RunMendral(dir.Path(), {"p.ged"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ModeOf(dir.File("p.ged")), 0604u);
  EXPECT_EQ(ReadFile(dir.File("p.ged")), "0 HEAD\r\n1 FAMC @F1@\r\n");
}

TEST(Mendral, RepairsAFileOnAnotherFileSystem) {
  TempDir dir;
  const OtherFileSystemDir other(dir.Path());
  if (other.Path().empty()) GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string file = other.Path() + "/x.ged";
  WriteFile(file, "0 HEAD\n1 FAMC F1\n");
  const auto result = RunMendral(dir.Path(), {file});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ReadFile(file), "0 HEAD\r\n1 FAMC @F1@\r\n");
  EXPECT_TRUE(ListDirectory(dir.Path()).empty());
  EXPECT_EQ(ListDirectory(other.Path()), Names{"x.ged"});
}

}  // namespace
