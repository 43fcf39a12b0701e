/*
 * Checks how GEDCOM text in the ANSEL encoding is turned into UTF-8 and how a file's encoding is
 * worked out from its header. The conversion tests run byte strings through the in-place converter
 * and compare exact output bytes, including what happens near the 511-byte ceiling and in the
 * tables behind it. The detection tests write small headers to a temporary directory, open them as
 * buffered files and compare the name and flags reported under two rule sets. Detection shares the
 * file's read position with line reading, so it also has to leave that position alone. The last
 * test repeats detection on real sample files where a machine has them.
 */
#include "gedcom/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gedcom/gedcom_lines.h"
#include "support/test_support.h"
#include "unicode_forms.h"

using testing_support::SamplePath;
using testing_support::SamplesDir;
using testing_support::TempDir;
using testing_support::Utf16Of;
using testing_support::WriteFile;

namespace {

// Takes its argument by value because the converter rewrites the string in place; callers can then
// pass literals and compare the returned copy.
std::string Ansel(std::string line) {
  AnselToUtf8(&line);
  return line;
}

// ANSEL puts a combining mark before its letter and Unicode puts it after, so the converter has to
// look one byte ahead. E8 then u has a precomposed form and gives C3 BC, while E2 then n has none
// and gives n followed by CC 81. A mark takes just the next byte as its base, even if that is
// another mark: E2 E8 u becomes CC 88, CC 81, then a plain u.
TEST(Charset, AnselToUtf8) {
  struct Case {
    const char* name;
    // Input bytes. Literals are split after some escapes because a hex escape would swallow a
    // following letter such as a, c or e. A value holding a 0 byte needs the constructor with an
    // explicit length, or it would be cut off there before reaching the converter.
    std::string ansel;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"precomposed letter", "M\xE8uller", "M\xC3\xBCller"},
      {"no precomposed letter", "\xE2n", "n\xCC\x81"},
      {"single character", "\xB1", "\xC5\x82"},
      {"byte without equivalent", "\xA0|\xAF|\xC7|\xD5", "?|?|?|?"},
      {"mark without equivalent on a letter",
       "\xFC"
       "a",
       "a?"},
      {"mark before the last letter",
       "e\xE5"
       "a",
       "ea\xCC\x84"},
      {"mark at the end is dropped", "ab\xE1", "ab"},
      {"sharp s",
       "Stra\xCF"
       "e",
       "Stra\xC3\x9F"
       "e"},
      {"C1 controls pass unchanged", "\x80\x9F", "\x80\x9F"},
      {"half marks", "t\xEBs\xECh", "ts\xEF\xB8\xA0h\xEF\xB8\xA1"},
      {"base that is itself a mark", "\xE2\xE8u", "\xCC\x88\xCC\x81u"},
      {"base that is a special letter", "\xE2\xB1", "\xC5\x82\xCC\x81"},
      {"stops at a 0 byte", std::string("a\0\xE8u", 4), "a"},
      {"A ring and c cedilla",
       "\xEA"
       "A\xF0"
       "c",
       "\xC3\x85\xC3\xA7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ansel(c.ansel), c.utf8);
  }
}

// A new character is begun only while at most 508 bytes have been written, and the result never
// exceeds 511 bytes. The cases step across both limits.
TEST(Charset, AnselLongLinesStopBelow512Bytes) {
  std::string pairs;
  for (int i = 0; i < 256; ++i)
    pairs +=
        "\xE8"
        "a";
  // The 255th pair starts at 508 bytes and ends at 510. The 256th would start at 510, past the
  // last permitted start, so only 255 letters are expected.
  std::string expected;
  for (int i = 0; i < 255; ++i) expected += "\xC3\xA4";
  EXPECT_EQ(Ansel(pairs), expected);  // 510 bytes: the last pair is dropped

  // A three-byte character begun at 508 bytes is completed: 511 bytes.
  EXPECT_EQ(Ansel(std::string(508, 'x') + "\xC1zz"), std::string(508, 'x') + "\xE2\x84\x93");
  // 509 bytes written: the rest is dropped.
  EXPECT_EQ(Ansel(std::string(509, 'x') + "yz"), std::string(509, 'x'));
  // A letter and its combining mark begun at 508 bytes: the mark is written only when the result
  // stays within 511 bytes.
  EXPECT_EQ(Ansel(std::string(508, 'x') + "\xE5"
                                          "a"),
            std::string(508, 'x') + "a\xCC\x84");
  // The letter takes the output from 508 to 510 bytes. Its half mark needs three more, which would
  // make 513, so the letter stays and the mark is dropped.
  EXPECT_EQ(Ansel(std::string(508, 'x') + "\xEB\xB1"), std::string(508, 'x') + "\xC5\x82");
}

TEST(Charset, CombinationTable) {
  // Sorted by mark, then base; each row decomposes the Latin-1 letter it names.
  for (std::size_t i = 1; i < AnselCombinations.size(); ++i) {
    // Neighbours must be strictly increasing, so a repeated pair of mark and base fails here as
    // well as a misplaced row.
    const auto& a = AnselCombinations[i - 1];
    const auto& b = AnselCombinations[i];
    EXPECT_TRUE(a.mark < b.mark || (a.mark == b.mark && a.base < b.base)) << i;
  }
  for (const AnselCombination& row : AnselCombinations) {
    // Starts at 0, which no row may hold, so a lookup that reports success without storing a
    // result is caught by the comparison below.
    std::uint16_t codePoint = 0;
    EXPECT_TRUE(LookupCombined(row.mark, static_cast<std::uint8_t>(row.base), &codePoint));
    EXPECT_EQ(codePoint, row.codePoint);
    EXPECT_GE(row.codePoint, 0xC0);
    EXPECT_LE(row.codePoint, 0xFF);
  }
  // 7 is a marker value: the five failing lookups below share this variable, and the check after
  // them proves that a miss leaves the output untouched.
  std::uint16_t codePoint = 7;
  EXPECT_FALSE(LookupCombined(0xE2, 'n', &codePoint));
  EXPECT_FALSE(LookupCombined(0xE8, 'z', &codePoint));
  EXPECT_FALSE(LookupCombined(0xFE, 'a', &codePoint));
  // B1 is a letter of its own in ANSEL, not a mark, so it combines with nothing; the plain a below
  // is refused likewise.
  EXPECT_FALSE(LookupCombined(0xB1, 'a', &codePoint));
  EXPECT_FALSE(LookupCombined('a', 'a', &codePoint));
  EXPECT_EQ(codePoint, 7);
  // The table is indexed by the ANSEL byte minus the first byte it covers, and holds Unicode code
  // points for marks and letters alike.
  EXPECT_EQ(AnselTable[0xE1 - kAnselTableFirst], 0x0300);
  EXPECT_EQ(AnselTable[0xE2 - kAnselTableFirst], 0x0301);
  EXPECT_EQ(AnselTable[0xF0 - kAnselTableFirst], 0x0327);
  EXPECT_EQ(AnselTable[0xCF - kAnselTableFirst], 0x00DF);
}

// Each header is examined under both rule sets. They differ only for UNICODE, UTF-16 and UTF16,
// which the default rules report as UTF-8 and the generator's rules keep as written.
TEST(Charset, DetectCharset) {
  struct Case {
    const char* name;
    std::string header;
    std::string cgiName;
    // One expectation serves both rule sets. It is true only for the exact upper-case ANSEL, whose
    // reported name is UTF-8 because the text is converted before output.
    bool ansel;
    std::string generatorName;
  };
  const std::vector<Case> cases = {
      {"ANSEL", "0 HEAD\n1 SOUR X\n2 VERS 5\n1 CHAR ANSEL\n2 VERS 1985\n0 TRLR\n", "UTF-8", true,
       "UTF-8"},
      {"lower-case ansel", "0 HEAD\n1 CHAR ansel\n", "ansel", false, "ansel"},
      {"no CHAR line", "0 HEAD\n1 SOUR X\n0 @I1@ INDI\n1 CHAR ANSI\n", "", false, ""},
      {"IBMPC", "0 HEAD\r\n1 CHAR IBMPC\r\n", "", false, ""},
      {"LATIN1", "0 HEAD\n1 CHAR LATIN1\n", "ISO-8859-1", false, "ISO-8859-1"},
      {"ANSI", "0 HEAD\n1 CHAR ANSI\n", "windows-1252", false, "windows-1252"},
      {"UNICODE", "0 HEAD\n1 CHAR UNICODE\n", "UTF-8", false, "UNICODE"},
      {"UTF-16", "0 HEAD\n1 CHAR UTF-16\n", "UTF-8", false, "UTF-16"},
      {"UTF16", "0 HEAD\n1 CHAR UTF16\n", "UTF-8", false, "UTF16"},
      {"UTF-8", "0 HEAD\n1 CHAR UTF-8\n", "UTF-8", false, "UTF-8"},
      // A name is declared only when it is a plain token: it is written into a header line and
      // an attribute. Anything else counts as no declaration.
      {"trailing space", "0 HEAD\n1 CHAR ANSEL \n", "", false, ""},
      {"markup", "0 HEAD\n1 CHAR UTF-8\"><script>alert(9)</script>\n", "", false, ""},
      {"two words", "0 HEAD\n1 CHAR UTF-8 x=y\n", "", false, ""},
      {"token of every allowed kind", "0 HEAD\n1 CHAR x-Mac_1.2:a\n", "x-Mac_1.2:a", false,
       "x-Mac_1.2:a"},
      {"40 characters", "0 HEAD\n1 CHAR " + std::string(40, 'A') + "\n", std::string(40, 'A'),
       false, std::string(40, 'A')},
      {"41 characters", "0 HEAD\n1 CHAR " + std::string(41, 'A') + "\n", "", false, ""},
      {"CHAR below level 1 is skipped", "0 HEAD\n2 CHAR ANSEL\n1 CHAR ANSI\n", "windows-1252",
       false, "windows-1252"},
      {"not a header", "0 @I1@ INDI\n1 CHAR ANSEL\n", "", false, ""},
      {"file ends in the header", "0 HEAD\n1 SOUR X", "", false, ""},
      {"empty file", "", "", false, ""},
      // GEDCOM 7 is always UTF-8, under both rules, whatever else the header holds.
      {"GEDCOM 7.0", "0 HEAD\n1 GEDC\n2 VERS 7.0\n0 TRLR\n", "UTF-8", false, "UTF-8"},
      {"GEDCOM 7.1 after a CHAR line", "0 HEAD\n1 CHAR ANSEL\n1 GEDC\n2 VERS 7.1\n", "UTF-8",
       false, "UTF-8"},
      {"GEDCOM 5.5.1 keeps the rules", "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n1 CHAR ANSI\n",
       "windows-1252", false, "windows-1252"},
      {"VERS 7 of the source is no GEDCOM version", "0 HEAD\n1 SOUR X\n2 VERS 7.0\n", "", false,
       ""},
      {"VERS 7 of a later record", "0 HEAD\n0 @S@ SUBM\n1 GEDC\n2 VERS 7.0\n", "", false, ""},
      {"byte-order mark without CHAR", "\xEF\xBB\xBF" "0 HEAD\n1 SOUR X\n", "UTF-8", false,
       "UTF-8"},
      {"byte-order mark with CHAR", "\xEF\xBB\xBF" "0 HEAD\n1 CHAR ANSI\n", "windows-1252", false,
       "windows-1252"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File("h.ged"), c.header);
    // Every case overwrites the same file, so it is opened afresh each time. Both detections then
    // use this one handle, and the second must not depend on where the first stopped.
    auto file = OpenBufferedFile(dir.File("h.ged"), true);
    const CharsetInfo cgi = DetectCharset(*file);
    EXPECT_EQ(cgi.charsetName, c.cgiName);
    EXPECT_EQ(cgi.ansel, c.ansel);
    const CharsetInfo generator = DetectCharset(*file, CharsetRules::kGenerator);
    EXPECT_EQ(generator.charsetName, c.generatorName);
    EXPECT_EQ(generator.ansel, c.ansel);
    // The expected flag is derived from the header text instead of being a column of the table.
    // SUBM marks the row whose version line belongs to a later record, so a new row has to fit
    // this formula.
    EXPECT_EQ(cgi.gedcom7, c.header.find("VERS 7.") != std::string::npos &&
                               c.header.find("GEDC") != std::string::npos &&
                               c.header.find("SUBM") == std::string::npos);
  }
}

TEST(Charset, DetectCharsetKeepsTheReadPosition) {
  TempDir dir;
  WriteFile(dir.File("h.ged"),
            "\xEF\xBB\xBF"
            "0 HEAD\r\n1 CHAR ANSEL\r\n0 @I1@ INDI\r\n");
  auto file = OpenBufferedFile(dir.File("h.ged"), true);
  std::string line;
  // These two reads go past the CHAR line, so detection can find ANSEL only by going back to the
  // start of the file.
  file->ReadLine(&line);
  file->ReadLine(&line);
  const SysPos after = file->GetPosition();
  EXPECT_TRUE(DetectCharset(*file).ansel);
  EXPECT_EQ(file->GetPosition(), after);
  // A correct position value alone is not enough: the next read must also deliver the line that
  // was due, not one left over from detection.
  file->ReadLine(&line);
  EXPECT_EQ(line, "0 @I1@ INDI");
}

TEST(Charset, UnicodeFilesAreUtf8WhateverTheHeaderSays) {
  // The text of a UTF-16 or UTF-32 file arrives as UTF-8; an ANSEL header must not make it be
  // converted again.
  const std::u32string text =
      U"0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 NAME Jos\u00e9 /M\u00fcller/\n";
  TempDir dir;
  for (const std::string& bytes : {Utf16Of(text, false, true), Utf16Of(text, true, false),
                                   testing_support::Utf32Of(text, false, true)}) {
    WriteFile(dir.File("u.ged"), bytes);
    auto file = OpenBufferedFile(dir.File("u.ged"), true);
    // The generator's rules normally keep the declared name, but here the encoding of the file
    // itself overrides the header under both.
    for (const CharsetRules rules : {CharsetRules::kCgi, CharsetRules::kGenerator}) {
      const CharsetInfo info = DetectCharset(*file, rules);
      EXPECT_EQ(info.charsetName, "UTF-8");
      EXPECT_FALSE(info.ansel);
    }
    std::string line;
    // Detection runs again before each read, so the fourth line is reached only if it keeps the
    // read position. The converted line comes back without its level number, hence no leading 1
    // below.
    for (int i = 0; i < 4; ++i) ReadConvertedLine(*file, &line, DetectCharset(*file).ansel);
    EXPECT_EQ(line, "NAME Jos\xC3\xA9 /M\xC3\xBCller/");
  }
}

// The samples are optional, so the test is skipped, not failed, where their directory is absent.
TEST(Charset, RealSamples) {
  if (!SamplesDir()) GTEST_SKIP() << "no GEDCOM samples on this machine";
  struct Case {
    const char* file;
    std::string charsetName;
    // The column that tells the rows apart, since every sample here is expected to report UTF-8.
    bool ansel;
  };
  const std::vector<Case> cases = {
      {"willis.ged", "UTF-8", false},        {"willis-ansel.ged", "UTF-8", true},
      {"TGC551LF.ged", "UTF-8", true},       {"ANSEL.GED", "UTF-8", true},
      {"utf8_crlf_bom.ged", "UTF-8", false}, {"utf16le.ged", "UTF-8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto file = OpenBufferedFile(SamplePath(c.file), true);
    // A sample that cannot be opened ends the whole test here, because detection needs an open
    // file; the remaining rows are then not checked.
    ASSERT_TRUE(IsBufferedFileOpen(file.get()));
    const CharsetInfo info = DetectCharset(*file);
    EXPECT_EQ(info.charsetName, c.charsetName);
    EXPECT_EQ(info.ansel, c.ansel);
  }
}

}  // namespace
