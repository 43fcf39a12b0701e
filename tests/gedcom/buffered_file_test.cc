#include "gedcom/buffered_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "failing_reads.h"
#include "line_reading.h"
#include "support/test_support.h"
#include "unicode_forms.h"

using testing_support::FailingReads;
using testing_support::LineReading;
using testing_support::ReadAllLines;
using testing_support::ReadWithPositions;
using testing_support::TempDir;
using testing_support::Utf16Of;
using testing_support::Utf32Of;
using testing_support::Utf8Of;
using testing_support::WriteFile;

using namespace std::string_literals;

namespace {

const std::string kEnd(1, kEndOfFileMark);

std::unique_ptr<BufferedFile> OpenBytes(const TempDir& dir, std::string_view bytes,
                                        bool detect = true) {
  const std::string path = dir.File("file.ged");
  WriteFile(path, bytes);
  return OpenBufferedFile(path, detect);
}

// "<n> LINE <n>, padded to about `width` characters" for n = 0 .. count - 1.
std::string NumberedLines(int count, std::size_t width, std::string_view lineEnd) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string line = std::to_string(i % 5) + " LINE " + std::to_string(i) + " ";
    line.append(width > line.size() ? width - line.size() : 0, static_cast<char>('a' + i % 26));
    text += line;
    text += lineEnd;
  }
  return text;
}

TEST(BufferedFile, MissingFileIsNotOpenAndReadsAsEnd) {
  TempDir dir;
  auto file = OpenBufferedFile(dir.File("missing.ged"), true);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(IsBufferedFileOpen(file.get()));
  EXPECT_FALSE(IsBufferedFileOpen(nullptr));
  std::string line;
  file->ReadLine(&line);
  EXPECT_EQ(line, kEnd);
  char buffer[8];
  EXPECT_EQ(file->ReadBytes(buffer, 8), 0u);
  EXPECT_EQ(file->BufferedFileSize(), 0u);
  CloseBufferedFile(&file);
  EXPECT_EQ(file, nullptr);
  CloseBufferedFile(&file);  // harmless on an empty reference
}

TEST(BufferedFile, LineEndsAndTheEndOfTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"empty file", "", {}},
      {"LF", "0 HEAD\n1 CHAR UTF-8\n", {"0 HEAD", "1 CHAR UTF-8"}},
      {"CR LF", "0 HEAD\r\n0 TRLR\r\n", {"0 HEAD", "0 TRLR"}},
      {"CR", "0 HEAD\r0 TRLR\r", {"0 HEAD", "0 TRLR"}},
      {"LF CR", "0 HEAD\n\r0 TRLR\n\r", {"0 HEAD", "0 TRLR"}},
      {"mixed in one file", "a\rb\nc\n\rd\r\ne", {"a", "b", "c", "d", "e"}},
      {"empty lines in every form",
       "a\n\nb\r\rc\r\n\r\nd\n\r\n\re",
       {"a", "", "b", "", "c", "", "d", "", "e"}},
      {"a file of line ends", "\n\n\r\r\r\n\n\r", {"", "", "", "", ""}},
      {"pairs are taken from the left", "a\r\n\rb\n\r\nc", {"a", "", "b", "", "c"}},
      {"last line without line end", "0 HEAD\n0 TRLR", {"0 HEAD", "0 TRLR"}},
      {"last line ends in CR", "0 HEAD\r", {"0 HEAD"}},
      {"zero byte is text", std::string("ab\0c\n", 5), {std::string("ab\0c", 4)}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = OpenBytes(dir, c.bytes);
    ASSERT_TRUE(IsBufferedFileOpen(file.get()));
    EXPECT_EQ(ReadAllLines(*file), c.lines);
    std::string line;
    for (int i = 0; i < 3; ++i) {
      file->ReadLine(&line);
      EXPECT_EQ(line, kEnd);
    }
    EXPECT_EQ(file->GetPosition(), c.bytes.size());
  }
}

TEST(BufferedFile, Utf8MarkIsSkipped) {
  TempDir dir;
  auto file = OpenBytes(dir,
                        "\xEF\xBB\xBF"
                        "0 HEAD\r\n1 CHAR UTF-8\r\n");
  EXPECT_EQ(file->StartOfData(), 3u);
  EXPECT_EQ(file->GetPosition(), 3u);
  EXPECT_EQ(file->Encoding(), StreamEncoding::Bytes);
  EXPECT_EQ(ReadAllLines(*file), (std::vector<std::string>{"0 HEAD", "1 CHAR UTF-8"}));
  file->SetPosition(file->StartOfData());
  std::string line;
  file->ReadLine(&line);
  EXPECT_EQ(line, "0 HEAD");
}

// One text stored in every form a GEDCOM file may take: its bytes, how wide a unit is, and where
// the data starts.
struct StoredForm {
  const char* name;
  std::size_t unit;
  std::size_t mark;
  std::string (*encode)(std::u32string_view text);
  std::string (*expected)(std::u32string_view text);  // a line as the reader delivers it
};

std::string Latin1Of(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

const StoredForm kStoredForms[] = {
    {"8-bit", 1, 0, Latin1Of, Latin1Of},
    {"UTF-8 with mark", 1, 3, [](std::u32string_view t) { return "\xEF\xBB\xBF" + Utf8Of(t); },
     Utf8Of},
    {"UTF-16 LE", 2, 2, [](std::u32string_view t) { return Utf16Of(t, false, true); }, Utf8Of},
    {"UTF-16 BE", 2, 2, [](std::u32string_view t) { return Utf16Of(t, true, true); }, Utf8Of},
    {"UTF-16 LE without mark", 2, 0, [](std::u32string_view t) { return Utf16Of(t, false, false); },
     Utf8Of},
    {"UTF-32 LE", 4, 4, [](std::u32string_view t) { return Utf32Of(t, false, true); }, Utf8Of},
    {"UTF-32 BE", 4, 4, [](std::u32string_view t) { return Utf32Of(t, true, true); }, Utf8Of},
};

TEST(BufferedFile, EveryLineEndInEveryFormAlsoAcrossBlocks) {
  // A filler line, then lines and a blank line, all ended by one kind of line end (or a mixture).
  // The filler's length moves the first line end so that the block boundary falls 0 to 3 units
  // after its first unit: every pair, and the two line ends before the blank line, are split in
  // every way. Sequential reading gives the lines, with no line end lost or taken twice; each
  // recorded position leads back to its line.
  struct Ends {
    const char* name;
    std::u32string first, second, third, fourth;
  };
  const Ends kEnds[] = {
      {"LF", U"\n", U"\n", U"\n", U"\n"},
      {"CR LF", U"\r\n", U"\r\n", U"\r\n", U"\r\n"},
      {"CR", U"\r", U"\r", U"\r", U"\r"},
      {"LF CR", U"\n\r", U"\n\r", U"\n\r", U"\n\r"},
      {"mixed", U"\n\r", U"\r\n", U"\n", U"\r"},
      {"mixed other way", U"\r", U"\r\n", U"\n", U"\n\r"},
  };
  TempDir dir;
  for (const StoredForm& form : kStoredForms) {
    for (const Ends& ends : kEnds) {
      for (std::size_t behind = 0; behind <= 3; ++behind) {
        SCOPED_TRACE(std::string(form.name) + ", " + ends.name + ", boundary " +
                     std::to_string(behind) + " units after the first line end begins");
        const std::size_t fillerUnits = (kCacheBlockSize - form.mark) / form.unit - behind;
        const std::u32string filler(fillerUnits, U'f');
        const std::u32string text = filler + ends.first + ends.second + U"1 N\u00c4CHSTE" +
                                    ends.third + U"2 X" + ends.fourth;
        const std::string bytes = form.encode(text);
        auto file = OpenBytes(dir, bytes);
        const auto [lines, positions] = ReadWithPositions(*file);
        const std::vector<std::string> expected = {std::string(kLineCapacity, 'f'), "",
                                                   form.expected(U"1 N\u00c4CHSTE"), "2 X"};
        ASSERT_EQ(lines, expected);
        EXPECT_EQ(positions.back(), bytes.size());
        for (std::size_t k = lines.size(); k-- > 0;) {
          file->SetPosition(positions[k]);
          std::string line;
          file->ReadLine(&line);
          EXPECT_EQ(line, lines[k]) << k;
          EXPECT_EQ(file->GetPosition(), positions[k + 1]) << k;
        }
      }
    }
  }
}

TEST(BufferedFile, LongLinesAreCutNotSplit) {
  TempDir dir;
  const std::string longLine(600, 'L');
  const std::string exact(kLineCapacity, 'E');
  auto file = OpenBytes(
      dir, longLine + "\r\n" + exact + "\n" + std::string(kLineCapacity + 1, 'F') + "\r\n0 TRLR\n");
  EXPECT_EQ(ReadAllLines(*file),
            (std::vector<std::string>{longLine.substr(0, kLineCapacity), exact,
                                      std::string(kLineCapacity, 'F'), "0 TRLR"}));
  // A line that spans several blocks, cut to a small capacity; the CR that lands exactly at the
  // capacity is not taken into the line.
  const std::string huge(3 * kCacheBlockSize, 'H');
  file = OpenBytes(dir, huge + "\r\nA\n");
  std::string line;
  file->ReadLine(&line, 10);
  EXPECT_EQ(line, std::string(10, 'H'));
  file->ReadLine(&line, 10);
  EXPECT_EQ(line, "A");
  file = OpenBytes(dir, std::string(kCacheBlockSize - 1, 'h') + "\r\nB\n");
  file->ReadLine(&line, kCacheBlockSize);
  EXPECT_EQ(line, std::string(kCacheBlockSize - 1, 'h'));
  file->ReadLine(&line, kCacheBlockSize);
  EXPECT_EQ(line, "B");
}

TEST(BufferedFile, PositionsLeadBackToTheirLines) {
  TempDir dir;
  const std::string text = NumberedLines(3000, 40, "\r\n");  // about 30 blocks
  auto file = OpenBytes(dir, text);
  EXPECT_EQ(file->BufferedFileSize(), text.size());
  const auto [lines, positions] = ReadWithPositions(*file);
  std::string line;
  ASSERT_EQ(lines.size(), 3000u);
  // Backwards, from the last line to the first.
  for (std::size_t i = lines.size(); i-- > 0;) {
    file->SetPosition(positions[i]);
    file->ReadLine(&line);
    ASSERT_EQ(line, lines[i]) << i;
    ASSERT_EQ(file->GetPosition(), positions[i + 1]);
  }
  // End of file is not sticky.
  file->SetPosition(positions.back());
  file->ReadLine(&line);
  EXPECT_EQ(line, kEnd);
  file->SetPosition(positions[7]);
  file->ReadLine(&line);
  EXPECT_EQ(line, lines[7]);
}

TEST(BufferedFile, CachedPositionsAreServedWithoutLoading) {
  TempDir dir;
  auto file = OpenBytes(dir, NumberedLines(4000, 30, "\n"));
  EXPECT_EQ(file->Counters().loads, 1u);  // the first block, read at open
  std::string line;
  file->SetPosition(50000);
  EXPECT_EQ(file->Counters().loads, 2u);
  file->SetPosition(100);  // inside the block at 0
  EXPECT_EQ(file->Counters().loads, 2u);
  EXPECT_EQ(file->Counters().hits, 1u);
  file->SetPosition(50000 + 4095);  // the last byte of the block at 50000
  EXPECT_EQ(file->Counters().loads, 2u);
  file->SetPosition(49999);  // before every cached block but the first: loaded
  EXPECT_EQ(file->Counters().loads, 3u);
  EXPECT_EQ(file->Counters().hits, 2u);
}

TEST(BufferedFile, OftenReadBlockStaysCached) {
  // Alternate between one position and a walk through 40 other blocks: by the transposition rule
  // the often-read block stays near the front and is never loaded again, while each new block is
  // loaded into the last slot.
  TempDir dir;
  auto file = OpenBytes(dir, NumberedLines(8000, 30, "\n"));
  std::string line;
  for (int i = 1; i <= 40; ++i) {
    file->SetPosition(0);
    file->ReadLine(&line);
    EXPECT_EQ(line.substr(0, 8), "0 LINE 0");
    file->SetPosition(static_cast<SysPos>(i) * 6000);
    file->ReadLine(&line);
  }
  EXPECT_EQ(file->Counters().loads, 41u);
  EXPECT_EQ(file->Counters().hits, 40u);
}

TEST(BufferedFile, SequentialLoadsReadAhead) {
  // Reading from start to end reads the file in large pieces, after a few smaller reads ahead; a
  // jump and the block after it are read alone; a block cached from an earlier read-ahead is still
  // right after the read-ahead moved on.
  TempDir dir;
  const std::string text = NumberedLines(30000, 30, "\n");  // about 230 blocks
  auto file = OpenBytes(dir, text);
  const auto [lines, positions] = ReadWithPositions(*file);
  std::string line;
  const CacheCounters sequential = file->Counters();
  EXPECT_EQ(sequential.loads, text.size() / kCacheBlockSize + 2);  // the last finds the end
  // The reads ahead smaller than kReadAheadSize: 16, 32, 64 and 128 KiB.
  const std::size_t growingReads = std::bit_width(kReadAheadSize / kFirstReadAheadSize) - 1;
  EXPECT_LE(sequential.fileReads, text.size() / kReadAheadSize + 4 + growingReads);

  file = OpenBytes(dir, text);
  std::size_t early = 0;  // a line in the third block, the first from the read-ahead
  // The first read-ahead holds the blocks from the third on, kFirstReadAheadSize bytes.
  const std::size_t firstWindowEnd = 2 * kCacheBlockSize + kFirstReadAheadSize;
  std::size_t next = 0;
  for (; positions[next] < firstWindowEnd - kCacheBlockSize; ++next) {
    file->ReadLine(&line);
    if (positions[next] < 3 * kCacheBlockSize) early = next;
  }
  EXPECT_EQ(file->Counters().fileReads, 3u);  // the block at open, the next alone, a read-ahead
  for (; positions[next] < firstWindowEnd + kCacheBlockSize; ++next) file->ReadLine(&line);
  EXPECT_EQ(file->Counters().fileReads, 4u);  // the next read-ahead, twice as large
  std::size_t far = lines.size() - 2000;
  file->SetPosition(positions[far]);
  EXPECT_EQ(file->Counters().fileReads, 5u);  // a jump: just its block
  for (const std::size_t end = far + 700; far < end; ++far) file->ReadLine(&line);
  EXPECT_EQ(file->Counters().fileReads, 7u);  // the next block alone, then a new read-ahead
  file->SetPosition(positions[early]);
  file->ReadLine(&line);
  EXPECT_EQ(line, lines[early]);
  file->ReadLine(&line);
  EXPECT_EQ(line, lines[early + 1]);
}

TEST(BufferedFile, ReadBytesAcrossBlocksAndAtTheEnd) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 3 * static_cast<int>(kCacheBlockSize) + 17; ++i) {
    bytes.push_back(static_cast<char>(i * 7));
  }
  // An index file: no encoding detection, so even a leading FF FE is delivered.
  bytes[0] = '\xFF';
  bytes[1] = '\xFE';
  auto file = OpenBytes(dir, bytes, false);
  EXPECT_EQ(file->Encoding(), StreamEncoding::Bytes);
  EXPECT_EQ(file->StartOfData(), 0u);
  std::vector<char> buffer(100000);
  file->SetPosition(31 * 100);
  ASSERT_EQ(file->ReadBytes(buffer, 31), 31u);
  EXPECT_EQ(std::string(buffer.data(), 31), bytes.substr(3100, 31));
  file->SetPosition(100);
  const std::size_t got = file->ReadBytes(buffer, buffer.size());
  EXPECT_EQ(got, bytes.size() - 100);
  EXPECT_EQ(std::string(buffer.data(), got), bytes.substr(100));
  EXPECT_EQ(file->GetPosition(), bytes.size());
  EXPECT_EQ(file->ReadBytes(buffer, 5), 0u);
  // Never more than the buffer holds.
  file->SetPosition(0);
  EXPECT_EQ(file->ReadBytes(std::span<char>(buffer.data(), 4), 31), 4u);
  EXPECT_EQ(file->GetPosition(), 4u);
}

TEST(BufferedFile, UnicodeFormsReadAsUtf8) {
  // e acute and a character beyond U+FFFF (G clef).
  const std::u32string text = U"0 HEAD\r\n1 NAME Jos\u00e9 /\U0001D11E/\n0 TRLR\n";
  const std::vector<std::string> expected = {"0 HEAD", "1 NAME Jos\xC3\xA9 /\xF0\x9D\x84\x9E/",
                                             "0 TRLR"};
  struct Form {
    const char* name;
    std::string bytes;
    StreamEncoding encoding;
    bool bigEndian;
    std::uint32_t mark;
  };
  const std::vector<Form> forms = {
      {"UTF-8", Utf8Of(text), StreamEncoding::Bytes, false, 0},
      {"UTF-16 LE with mark", Utf16Of(text, false, true), StreamEncoding::Utf16, false, 2},
      {"UTF-16 BE with mark", Utf16Of(text, true, true), StreamEncoding::Utf16, true, 2},
      {"UTF-16 LE", Utf16Of(text, false, false), StreamEncoding::Utf16, false, 0},
      {"UTF-16 BE", Utf16Of(text, true, false), StreamEncoding::Utf16, true, 0},
      {"UTF-32 LE with mark", Utf32Of(text, false, true), StreamEncoding::Utf32, false, 4},
      {"UTF-32 BE with mark", Utf32Of(text, true, true), StreamEncoding::Utf32, true, 4},
      {"UTF-32 LE", Utf32Of(text, false, false), StreamEncoding::Utf32, false, 0},
      {"UTF-32 BE", Utf32Of(text, true, false), StreamEncoding::Utf32, true, 0},
  };
  TempDir dir;
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    auto file = OpenBytes(dir, form.bytes);
    EXPECT_EQ(file->Encoding(), form.encoding);
    EXPECT_EQ(file->BigEndian(), form.bigEndian);
    EXPECT_EQ(file->StartOfData(), form.mark);
    EXPECT_EQ(ReadAllLines(*file), expected);
    EXPECT_FALSE(file->ConversionWasLossy());
    EXPECT_EQ(file->GetPosition(), form.bytes.size());
    EXPECT_EQ(file->BufferedFileSize(), form.bytes.size());
  }
}

TEST(BufferedFile, BadUnitsBecomeQuestionMarksAndMarkTheConversionLossy) {
  // The code point 0, unpaired surrogates (high before a normal unit, high at the very end, low
  // alone), values that are no code points in UTF-32, and units cut off by the end of the file.
  // Each makes the conversion lossy, and the mark stays.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases;
  for (const bool bigEndian : {false, true}) {
    cases.push_back(
        {"UTF-16 zero", Utf16Of(U"2 NOTE a\u0000b\n"s, bigEndian, false), {"2 NOTE a?b"}});
    cases.push_back(
        {"UTF-32 zero", Utf32Of(U"2 NOTE a\u0000b\n"s, bigEndian, true), {"2 NOTE a?b"}});
  }
  cases.push_back({"lone surrogates",
                   Utf16Of(U"A\xD800"
                           "B\xDC00"
                           "C\n\xD801",
                           false, true),
                   {"A?B?C", "?"}});
  cases.push_back({"no code points",
                   Utf32Of(U"A\x110000"
                           "B\xDC00"
                           "C\n",
                           true, true),
                   {"A?B?C"}});
  // A high surrogate as the last unit of the first block (raw offset 4094), left for the next
  // block, which has no partner for it or nothing more.
  const std::u32string filler = std::u32string(kCacheBlockSize / 2 - 6, U'x') + U"\n2 S";
  const std::string cutFiller(kLineCapacity, 'x');
  cases.push_back({"lone surrogate ending a block",
                   Utf16Of(filler + U"\xD800"
                                    "x\n",
                           false, true),
                   {cutFiller, "2 S?x"}});
  cases.push_back({"lone surrogate ending the file with its block",
                   Utf16Of(filler + U"\xD800", true, true),
                   {cutFiller, "2 S?"}});
  // A unit cut off by the end of the file is dropped.
  cases.push_back({"odd UTF-16 length", Utf16Of(U"AB\n", false, true) + "C", {"AB"}});
  cases.push_back({"UTF-32 cut", Utf32Of(U"AB\n", false, false) + "C\0\0"s, {"AB"}});
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = OpenBytes(dir, c.bytes);
    EXPECT_EQ(ReadAllLines(*file), c.lines);
    EXPECT_TRUE(file->ConversionWasLossy());
    file->SetPosition(file->StartOfData());
    EXPECT_TRUE(file->ConversionWasLossy());
  }
}

TEST(BufferedFile, SurrogatePairSplitAcrossBlocks) {
  // With the 2-byte mark, units lie at the even raw offsets; the high surrogate takes the last
  // unit of the first block (4094), its partner the first of the next (4096).
  const std::size_t fillerLength = kCacheBlockSize / 2 - 6;
  std::u32string text(fillerLength, U'x');
  text += U"\n2 S\U0001F600\n1 NEXT\n";
  TempDir dir;
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian);
    auto file = OpenBytes(dir, Utf16Of(text, bigEndian, true));
    EXPECT_EQ(ReadAllLines(*file), (std::vector<std::string>{std::string(kLineCapacity, 'x'),
                                                             "2 S\xF0\x9F\x98\x80", "1 NEXT"}));
    EXPECT_FALSE(file->ConversionWasLossy());
  }
}

TEST(BufferedFile, ShortFilesAreDetectedFromTheBytesTheyHave) {
  struct Case {
    const char* name;
    std::string bytes;
    StreamEncoding encoding;
    std::uint32_t mark;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"one byte", "A", StreamEncoding::Bytes, 0, {"A"}},
      {"one zero byte", std::string(1, '\0'), StreamEncoding::Bytes, 0, {std::string(1, '\0')}},
      {"UTF-16 mark alone", "\xFF\xFE", StreamEncoding::Utf16, 2, {}},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", StreamEncoding::Bytes, 3, {}},
      {"one UTF-16 unit", std::string("A\0", 2), StreamEncoding::Utf16, 0, {"A"}},
      {"three bytes", "AB\n", StreamEncoding::Bytes, 0, {"AB"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = OpenBytes(dir, c.bytes);
    EXPECT_EQ(file->Encoding(), c.encoding);
    EXPECT_EQ(file->StartOfData(), c.mark);
    EXPECT_EQ(ReadAllLines(*file), c.lines);
  }
}

TEST(BufferedFile, Utf16PositionsAcrossManyBlocks) {
  // Non-ASCII characters on every line make converted and raw lengths differ throughout.
  std::u32string text;
  for (int i = 0; i < 4000; ++i) {
    const std::string start =
        "1 L" + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 50), 'x');
    for (const char c : start) text.push_back(static_cast<char32_t>(c));
    text += (i % 3 == 0) ? U" M\u00fcller \u0141\U0001F600\r\n" : U" \u00e9\n";
  }
  TempDir dir;
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian);
    const std::string bytes = Utf16Of(text, bigEndian, true);
    auto file = OpenBytes(dir, bytes);
    const auto [lines, positions] = ReadWithPositions(*file);
    std::string line;
    ASSERT_EQ(lines.size(), 4000u);
    EXPECT_EQ(positions.back(), bytes.size());
    for (std::size_t i = 0; i < lines.size(); i += 7) {
      const std::size_t k = (i * 7919) % lines.size();
      file->SetPosition(positions[k]);
      file->ReadLine(&line);
      ASSERT_EQ(line, lines[k]) << k;
      ASSERT_EQ(file->GetPosition(), positions[k + 1]);
    }
    // Blocks that end inside a character or a surrogate pair, converted again and again.
    EXPECT_FALSE(file->ConversionWasLossy());
  }
}

TEST(BufferedFile, AReadErrorEndsTheDataAndStays) {
  TempDir dir;
  const std::string text = NumberedLines(3000, 40, "\r\n");  // about 30 blocks
  const std::string path = dir.File("file.ged");
  WriteFile(path, text);
  auto whole = OpenBufferedFile(path, true);
  const auto [lines, positions] = ReadWithPositions(*whole);
  EXPECT_FALSE(whole->ReadFailed());
  EXPECT_EQ(whole->FirstReadError(), 0);
  EXPECT_TRUE(whole->AtEndOfData());

  // Reading fails from the middle of line 1000 on: the lines before it come whole, then what was
  // read of line 1000, then the data ends, and the file says why. Nothing behind the failure is
  // read later, not even after a jump, so no reader can skip the missing part.
  std::string line;
  {
    const FailingReads failing(positions[1000] + 5);
    auto file = OpenBufferedFile(path, true);
    const LineReading reading = ReadWithPositions(*file);
    ASSERT_EQ(reading.lines.size(), 1001u);
    for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(reading.lines[i], lines[i]) << i;
    EXPECT_EQ(reading.lines[1000], lines[1000].substr(0, 5));
    EXPECT_TRUE(file->ReadFailed());
    EXPECT_EQ(file->FirstReadError(), EIO);
    EXPECT_FALSE(file->AtEndOfData());
    file->SetPosition(positions[2000]);
    file->ReadLine(&line);
    EXPECT_EQ(line, kEnd);
    // Read shortly before the failure: its bytes are still in the read-ahead window.
    file->SetPosition(positions[900]);
    file->ReadLine(&line);
    EXPECT_EQ(line, lines[900]);
    EXPECT_TRUE(file->ReadFailed());
  }

  // A file whose very first read fails is not taken for an empty file.
  const FailingReads atOnce(0);
  auto file = OpenBufferedFile(path, true);
  EXPECT_TRUE(IsBufferedFileOpen(file.get()));
  file->ReadLine(&line);
  EXPECT_EQ(line, kEnd);
  EXPECT_TRUE(file->ReadFailed());
  EXPECT_FALSE(file->AtEndOfData());
}

}  // namespace
