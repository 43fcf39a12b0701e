#include "gedcom/index_scan.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "gedcom/gedcom_lines.h"

namespace {

// Bytes read from the file at a time by the block scan. A line longer than this is looked at by
// its first kLineCapacity characters only, as the line reader does.
constexpr std::size_t kScanBlockSize = 1 << 20;

enum class LineVerdict { kNext, kStop };

// Looks at one line as ReadGedcomLine would deliver it: `line` holds its characters without the
// line end, cut to kLineCapacity. Calls `visit` for an indexed line; *stopped tells whether the
// visitor ended the pass.
LineVerdict LookAtLine(std::string_view line, SysPos position, const IndexEntryVisitor& visit,
                       bool* stopped) {
  // Nearly every line is a one-digit level above 0, one blank and text: passed over at once.
  if (line.size() > 2 && line[0] >= '1' && line[0] <= '9' && line[1] == ' ' && line[2] != ' ' &&
      line[2] != EndOfFileMark) {
    return LineVerdict::kNext;
  }
  std::size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  const std::size_t digits = at;
  bool levelZero = true;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    if (line[at] != '0') levelZero = false;
    ++at;
  }
  const bool hasLevel = at > digits;
  if (hasLevel) {
    while (at < line.size() && line[at] == ' ') ++at;
  }
  const std::string_view text = line.substr(at);
  if (text.empty() || text.front() == EndOfFileMark) return LineVerdict::kStop;
  if (!hasLevel || !levelZero) return LineVerdict::kNext;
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
    gedcom.ReadLine(&line, kLineCapacity);
    // At the end of the file the line is the end-of-file mark, which LookAtLine stops at.
    if (LookAtLine(line, position, visit, &stopped) == LineVerdict::kStop) break;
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

bool ScanBlocks(FileHandle h, SysPos start, const IndexEntryVisitor& visit) {
  std::vector<char> block(kScanBlockSize);
  SysPos blockStart = start;  // file position of block[0]
  std::size_t filled = ReadAt(h, block.data(), block.size(), blockStart);
  bool atEnd = filled < block.size();
  std::size_t cursor = 0;  // start of the next line within the block
  bool stopped = false;
  // True while the rest of a line longer than the block is skipped: its first characters have
  // been looked at already.
  bool skippingLongLine = false;
  for (;;) {
    const char* begin = block.data() + cursor;
    const std::size_t available = filled - cursor;
    const auto* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', available));
    if (lineFeed != nullptr) {
      const auto length = static_cast<std::size_t>(lineFeed - begin);
      if (!skippingLongLine && LookAtLine(DeliveredLine(begin, length, true), blockStart + cursor,
                                          visit, &stopped) == LineVerdict::kStop) {
        break;
      }
      skippingLongLine = false;
      cursor += length + 1;
      continue;
    }
    if (atEnd) {
      // A last line without line feed is a line; an empty rest is the end of the file.
      if (available > 0 && !skippingLongLine) {
        LookAtLine(DeliveredLine(begin, available, false), blockStart + cursor, visit, &stopped);
      }
      break;
    }
    if (cursor == 0 && !skippingLongLine) {
      // The line fills the whole block: look at its beginning now and skip the rest.
      if (LookAtLine(DeliveredLine(begin, available, false), blockStart, visit, &stopped) ==
          LineVerdict::kStop) {
        break;
      }
      skippingLongLine = true;
    }
    // Keep the unfinished line (unless it is being skipped) and read behind it.
    const std::size_t kept = skippingLongLine ? 0 : available;
    std::memmove(block.data(), begin, kept);
    blockStart += filled - kept;
    const std::size_t got = ReadAt(h, block.data() + kept, block.size() - kept, blockStart + kept);
    filled = kept + got;
    atEnd = filled < block.size();
    cursor = 0;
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
