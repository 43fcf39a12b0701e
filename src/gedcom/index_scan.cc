#include "gedcom/index_scan.h"

#include <algorithm>
#include <bit>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gedcom/gedcom_lines.h"
#include "gedcom/line_blocks.h"
#include "gedcom/line_ends.h"

namespace {

// Bytes read from the file at a time by the block scan. A line longer than this is looked at by
// its first kLineCapacity characters only, as the line reader does.
constexpr std::size_t kScanBlockSize = 1 << 20;

enum class LineVerdict { kNext, kStop };

// Looks at one line after ParseLevel: `level` is its level and `text` what follows the level.
// Calls `visit` for an indexed line; *stopped tells whether the visitor ended the pass.
LineVerdict LookAtLine(std::uint32_t level, std::string_view text, SysPos position,
                       const IndexEntryVisitor& visit, bool* stopped) {
  if (text.empty() || text.front() == kEndOfFileMark) return LineVerdict::kStop;
  if (level != 0) return LineVerdict::kNext;
  const std::optional<std::string_view> id = LineIdentifier(text);
  if (id && !visit(IndexEntry{position, MakeIndexKey(*id)})) {
    *stopped = true;
    return LineVerdict::kStop;
  }
  return LineVerdict::kNext;
}

bool ScanWithLineReader(BufferedFile& gedcom, const IndexEntryVisitor& visit) {
  gedcom.SetPosition(gedcom.StartOfData());
  std::string line;
  bool stopped = false;
  for (;;) {
    const SysPos position = gedcom.GetPosition();
    const std::uint32_t level = ReadGedcomLine(gedcom, &line);
    // At the end of the file the line is the end-of-file mark, which LookAtLine stops at.
    if (LookAtLine(level, line, position, visit, &stopped) == LineVerdict::kStop) break;
  }
  // A failed read also delivers the end-of-file mark: the pass then did not see the whole file.
  return !stopped && !gedcom.ReadFailed();
}

// Looks at a line of the block scan, given as it stands in the file (at least its first
// kLineCapacity characters and its line end, unless it is the file's last line), as the line
// reader would deliver it. `scratch` is the buffer the line is parsed in.
LineVerdict LookAtRawLine(const char* begin, std::size_t length, SysPos position,
                          std::string* scratch, const IndexEntryVisitor& visit, bool* stopped) {
  scratch->assign(begin, FindLineEnd(begin, std::min(length, kLineCapacity)));
  const std::uint32_t level = ParseLevel(scratch);
  return LookAtLine(level, *scratch, position, visit, stopped);
}

// Bytes behind the data of a scan block that the line-start test may look at; kept at 0.
constexpr std::size_t kBlockSlack = 64;

// The line tests of the byte-by-byte pass, for processors without SSE2 (the vector pass makes
// the same tests 16 places at a time).
#if !defined(__SSE2__)
// True when the line starting at `line` is what nearly every line is: a one-digit level above 0,
// one blank and text. Such a line is neither indexed nor stops the pass.
inline bool IsPlainSubRecordLine(const char* line) {
  return line[0] >= '1' && line[0] <= '9' && line[1] == ' ' && line[2] != ' ' &&
         line[2] != kEndOfFileMark && !IsLineEndByte(line[2]);
}

#endif

// One block of the file in memory and the pass over its lines.
struct ScanBlock {
  const char* data;      // the block's bytes, followed by kBlockSlack bytes of 0
  SysPos start;          // file position of data[0]
  std::size_t complete;  // the lines that start before this offset end in the block
  std::string* scratch;  // the buffer lines are parsed in
};

// Looks at the complete line that starts at offset `at`.
LineVerdict ExamineLine(const ScanBlock& block, std::size_t at, const IndexEntryVisitor& visit,
                        bool* stopped) {
  return LookAtRawLine(block.data + at, block.complete - at, block.start + at, block.scratch, visit,
                       stopped);
}

// Looks at every line that starts in [from, block.complete) behind a line end, except the plain
// sub-record lines, and stops at the first blank line. A line starts where a line-end byte is
// followed by another byte; a blank line is found by the run of line-end bytes before it
// (BlankLineFollows). The test runs on 16 places at a time where the processor offers it: lines
// are short, and a library search per line would cost more than the line.
LineVerdict ExamineLineStarts(const ScanBlock& block, std::size_t from,
                              const IndexEntryVisitor& visit, bool* stopped) {
  const char* data = block.data;
  std::size_t at = from;
#if defined(__SSE2__)
  const auto load = [](const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const auto lineEnd = [](__m128i bytes) {
    return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
  };
  for (; at < block.complete; at += 16) {
    const __m128i before = load(data + at - 1);
    const __m128i first = load(data + at);
    const __m128i second = load(data + at + 1);
    const __m128i third = load(data + at + 2);
    const __m128i endBefore = lineEnd(before);
    const __m128i endFirst = lineEnd(first);
    const __m128i endSecond = lineEnd(second);
    const __m128i starts = _mm_andnot_si128(endFirst, endBefore);
    const __m128i blank = _mm_and_si128(_mm_and_si128(endBefore, endFirst),
                                        _mm_or_si128(_mm_cmpeq_epi8(before, first), endSecond));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(first, _mm_set1_epi8('0')),
                                        _mm_cmplt_epi8(first, _mm_set1_epi8(':')));
    const __m128i space = _mm_cmpeq_epi8(second, _mm_set1_epi8(' '));
    const __m128i noText =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(third, _mm_set1_epi8(' ')),
                                  _mm_cmpeq_epi8(third, _mm_set1_epi8(kEndOfFileMark))),
                     lineEnd(third));
    const __m128i plain = _mm_andnot_si128(noText, _mm_and_si128(digit, space));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(plain, starts), blank)));
    if (block.complete - at < 16) mask &= (1u << (block.complete - at)) - 1;
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(mask));
      if (IsLineEndByte(data[place])) return LineVerdict::kStop;  // a blank line
      if (ExamineLine(block, place, visit, stopped) == LineVerdict::kStop) {
        return LineVerdict::kStop;
      }
    }
  }
#else
  for (; at < block.complete; ++at) {
    if (BlankLineFollows(data, at)) return LineVerdict::kStop;
    if (IsLineEndByte(data[at - 1]) && !IsLineEndByte(data[at]) &&
        !IsPlainSubRecordLine(data + at) &&
        ExamineLine(block, at, visit, stopped) == LineVerdict::kStop) {
      return LineVerdict::kStop;
    }
  }
#endif
  return LineVerdict::kNext;
}

bool ScanBlocks(FileHandle h, SysPos start, const IndexEntryVisitor& visit) {
  bool stopped = false;
  std::string scratch;
  const LineBlocksEnd end = ReadLineBlocks(
      h, start, kToEndOfFile, kScanBlockSize, kBlockSlack,
      [&](const LineBlock& lines) {
        const ScanBlock block{lines.data, lines.start, lines.complete, &scratch};
        const bool stop =
            ExamineLine(block, lines.cursor, visit, &stopped) == LineVerdict::kStop ||
            ExamineLineStarts(block, lines.cursor + 1, visit, &stopped) == LineVerdict::kStop;
        return stop ? LinesVerdict::kStop : LinesVerdict::kGoOn;
      },
      [&](const char* data, std::size_t filled, SysPos position) {
        return LookAtRawLine(data, filled, position, &scratch, visit, &stopped) ==
                       LineVerdict::kStop
                   ? LinesVerdict::kStop
                   : LinesVerdict::kGoOn;
      });
  // A failed read leaves the rest of the file unknown: no index from this.
  return end != LineBlocksEnd::kReadFailed && !stopped;
}

}  // namespace

bool ScanRecordHeads(BufferedFile& gedcom, IndexScanMethod method, const IndexEntryVisitor& visit) {
  if (method == IndexScanMethod::kAuto && gedcom.Encoding() == StreamEncoding::Bytes) {
    // Positioned reads of the same descriptor: the database's own file, whatever is under its
    // name by now, and the buffered file's position is not touched.
    return ScanBlocks(gedcom.Handle(), gedcom.StartOfData(), visit);
  }
  return ScanWithLineReader(gedcom, visit);
}
