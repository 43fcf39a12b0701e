#include "gedcom/index_scan.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gedcom/gedcom_lines.h"

namespace {

// Bytes read from the file at a time by the block scan. A line longer than this is looked at by
// its first kLineCapacity characters only, as the line reader does.
constexpr std::size_t kScanBlockSize = 1 << 20;

enum class LineVerdict { kNext, kStop };

// Looks at one line after ParseLevel: `level` is its level and `text` what follows the level.
// Calls `visit` for an indexed line; *stopped tells whether the visitor ended the pass.
LineVerdict LookAtLine(std::uint32_t level, std::string_view text, SysPos position,
                       const IndexEntryVisitor& visit, bool* stopped) {
  if (text.empty() || text.front() == EndOfFileMark) return LineVerdict::kStop;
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
  return !stopped;
}

// Reads up to `count` bytes at `at`; fewer only at the end of the file or on a read error.
std::size_t ReadAt(FileHandle h, char* into, std::size_t count, SysPos at) {
  std::size_t total = 0;
  while (total < count) {
    const ssize_t got = pread(h, into + total, count - total, static_cast<off_t>(at + total));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

// The line as the line reader delivers it: a CR directly before the line feed is part of the
// line end, and only the first kLineCapacity characters are kept.
std::string_view DeliveredLine(const char* begin, std::size_t length, bool endsWithLineFeed) {
  if (endsWithLineFeed && length > 0 && begin[length - 1] == '\r') --length;
  return {begin, std::min(length, kLineCapacity)};
}

// Looks at a line of the block scan, given as it stands in the file, as the line reader would
// deliver it. `scratch` is the buffer the line is parsed in.
LineVerdict LookAtRawLine(const char* begin, std::size_t length, bool endsWithLineFeed,
                          SysPos position, std::string* scratch, const IndexEntryVisitor& visit,
                          bool* stopped) {
  scratch->assign(DeliveredLine(begin, length, endsWithLineFeed));
  const std::uint32_t level = ParseLevel(scratch);
  return LookAtLine(level, *scratch, position, visit, stopped);
}

// Bytes behind the data of a scan block that the line-start test may look at; kept at 0.
constexpr std::size_t kBlockSlack = 64;

// True when the line starting at `line` is what nearly every line is: a one-digit level above 0,
// one blank and text. Such a line is neither indexed nor stops the pass. A CR as the first text
// character is not taken as text, since it may be the CR of the line end.
inline bool IsPlainSubRecordLine(const char* line) {
  return line[0] >= '1' && line[0] <= '9' && line[1] == ' ' && line[2] != ' ' &&
         line[2] != EndOfFileMark && line[2] != '\n' && line[2] != '\r';
}

// One block of the file in memory and the pass over its lines.
struct ScanBlock {
  const char* data;      // the block's bytes, followed by kBlockSlack bytes of 0
  SysPos start;          // file position of data[0]
  std::size_t complete;  // the lines that start before this offset end in the block
  bool atEnd;            // the file ends with the block (its last line may have no line feed)
  std::string* scratch;  // the buffer lines are parsed in
};

// Looks at the complete line that starts at offset `at`.
LineVerdict ExamineLine(const ScanBlock& block, std::size_t at, const IndexEntryVisitor& visit,
                        bool* stopped) {
  const char* begin = block.data + at;
  const auto* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', block.complete - at));
  const std::size_t length =
      lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - begin) : block.complete - at;
  return LookAtRawLine(begin, length, lineFeed != nullptr, block.start + at, block.scratch, visit,
                       stopped);
}

// Looks at every line that starts in [from, block.complete) right behind a line feed, except the
// plain sub-record lines. The test runs on 16 line starts at a time where the processor offers
// it: lines are short, and a library search per line would cost more than the line.
LineVerdict ExamineLineStarts(const ScanBlock& block, std::size_t from,
                              const IndexEntryVisitor& visit, bool* stopped) {
  const char* data = block.data;
  std::size_t at = from;
#if defined(__SSE2__)
  const auto load = [](const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  for (; at < block.complete; at += 16) {
    const __m128i before = load(data + at - 1);
    const __m128i first = load(data + at);
    const __m128i second = load(data + at + 1);
    const __m128i third = load(data + at + 2);
    const __m128i starts = _mm_cmpeq_epi8(before, _mm_set1_epi8('\n'));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(first, _mm_set1_epi8('0')),
                                        _mm_cmplt_epi8(first, _mm_set1_epi8(':')));
    const __m128i blank = _mm_cmpeq_epi8(second, _mm_set1_epi8(' '));
    const __m128i noText =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(third, _mm_set1_epi8(' ')),
                                  _mm_cmpeq_epi8(third, _mm_set1_epi8(EndOfFileMark))),
                     _mm_or_si128(_mm_cmpeq_epi8(third, _mm_set1_epi8('\n')),
                                  _mm_cmpeq_epi8(third, _mm_set1_epi8('\r'))));
    const __m128i plain = _mm_andnot_si128(noText, _mm_and_si128(digit, blank));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(plain, starts)));
    if (block.complete - at < 16) mask &= (1u << (block.complete - at)) - 1;
    for (; mask != 0; mask &= mask - 1) {
      if (ExamineLine(block, at + static_cast<std::size_t>(std::countr_zero(mask)), visit,
                      stopped) == LineVerdict::kStop) {
        return LineVerdict::kStop;
      }
    }
  }
#else
  for (; at < block.complete; ++at) {
    if (data[at - 1] == '\n' && !IsPlainSubRecordLine(data + at) &&
        ExamineLine(block, at, visit, stopped) == LineVerdict::kStop) {
      return LineVerdict::kStop;
    }
  }
#endif
  return LineVerdict::kNext;
}

bool ScanBlocks(FileHandle h, SysPos start, const IndexEntryVisitor& visit) {
  std::vector<char> buffer(kScanBlockSize + kBlockSlack);
  char* data = buffer.data();
  SysPos blockStart = start;  // file position of data[0]
  std::size_t kept = 0;       // bytes of an unfinished line moved to the front of the block
  // True while the rest of a line longer than the block is skipped: its first characters have
  // been looked at already.
  bool skippingLongLine = false;
  bool stopped = false;
  std::string scratch;
  for (;;) {
    const std::size_t filled =
        kept + ReadAt(h, data + kept, kScanBlockSize - kept, blockStart + kept);
    std::memset(data + filled, 0, kBlockSlack);
    const bool atEnd = filled < kScanBlockSize;
    std::size_t cursor = 0;  // the first line start of the block not yet looked at
    if (skippingLongLine) {
      const auto* lineFeed = static_cast<const char*>(std::memchr(data, '\n', filled));
      if (lineFeed == nullptr) {
        if (atEnd) break;
        blockStart += filled;
        continue;
      }
      cursor = static_cast<std::size_t>(lineFeed - data) + 1;
      skippingLongLine = false;
    }
    // Lines that start before `complete` end in this block: behind the last line feed, or at
    // the end of the file.
    const std::string_view rest(data + cursor, filled - cursor);
    const std::size_t lastLineFeed = rest.rfind('\n');
    const std::size_t complete =
        atEnd ? filled
              : (lastLineFeed == std::string_view::npos ? cursor : cursor + lastLineFeed + 1);
    const ScanBlock block{data, blockStart, complete, atEnd, &scratch};
    if (cursor < complete &&
        (ExamineLine(block, cursor, visit, &stopped) == LineVerdict::kStop ||
         ExamineLineStarts(block, cursor + 1, visit, &stopped) == LineVerdict::kStop)) {
      break;
    }
    if (atEnd) break;
    if (complete == 0) {
      // One line fills the whole block: look at its beginning now and skip the rest.
      if (LookAtRawLine(data, filled, false, blockStart, &scratch, visit, &stopped) ==
          LineVerdict::kStop) {
        break;
      }
      skippingLongLine = true;
      blockStart += filled;
      kept = 0;
      continue;
    }
    // Keep the unfinished last line and read behind it.
    kept = filled - complete;
    std::memmove(data, data + complete, kept);
    blockStart += complete;
  }
  return !stopped;
}

}  // namespace

bool ScanRecordHeads(BufferedFile& gedcom, std::string_view gedcomName, IndexScanMethod method,
                     const IndexEntryVisitor& visit) {
  if (method == IndexScanMethod::kAuto && gedcom.Encoding() == StreamEncoding::Bytes) {
    const ScopedFile raw(OpenFile(gedcomName, false));
    if (raw.IsOpen()) return ScanBlocks(raw.Get(), gedcom.StartOfData(), visit);
  }
  return ScanWithLineReader(gedcom, visit);
}
