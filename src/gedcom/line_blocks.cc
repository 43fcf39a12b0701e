#include "gedcom/line_blocks.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Where the line that starts with the line-end byte data[at] ends in data[0, filled): behind its
// pair, if any. A line end on the last byte of a block that does not end the file is not
// complete yet (nullopt): its partner may be the next block's first byte.
std::optional<std::size_t> BehindLineEnd(const char* data, std::size_t at, std::size_t filled,
                                         bool atEnd) {
  if (at + 1 == filled && !atEnd) return std::nullopt;
  return at + LineEndLength(data + at, filled - at);
}

// The offset before which every line starts and ends in data[from, filled): behind the last line
// end that is followed by a byte other than CR or LF in the block, so that the line end and any
// blank lines before it lie wholly in the block. `from` when there is none; `filled` at the end of
// the file.
std::size_t CompleteLinesEnd(const char* data, std::size_t from, std::size_t filled, bool atEnd) {
  if (atEnd) return filled;
  std::size_t end = filled;
  while (end > from && IsLineEndByte(data[end - 1])) --end;   // a run that may go on
  while (end > from && !IsLineEndByte(data[end - 1])) --end;  // the unfinished last line
  return end;
}

}  // namespace

std::size_t FindLineEnd(const char* begin, std::size_t length) {
  const auto end = std::find_if(begin, begin + length, IsLineEndByte);
  return static_cast<std::size_t>(end - begin);
}

LineBlocksEnd ReadLineBlocks(FileHandle h, SysPos start, SysPos until, std::size_t blockBytes,
                             std::size_t slackBytes,
                             const std::function<LinesVerdict(const LineBlock&)>& lines,
                             const std::function<LinesVerdict(const char* data, std::size_t filled,
                                                              SysPos start)>& longLineStart) {
  std::vector<char> buffer(blockBytes + slackBytes);
  char* data = buffer.data();
  SysPos blockStart = start;  // file position of data[0]
  std::size_t kept = 0;       // bytes of an unfinished line moved to the front of the block
  // True while the rest of a line longer than the block is skipped: its first characters have
  // been looked at already.
  bool skippingLongLine = false;
  for (;;) {
    std::size_t got = 0;
    const SysPos readFrom = blockStart + kept;
    const std::size_t want =
        readFrom >= until
            ? 0
            : static_cast<std::size_t>(std::min<SysPos>(blockBytes - kept, until - readFrom));
    if (want != 0 && ReadAt(h, readFrom, data + kept, want, &got) != 0) {
      return LineBlocksEnd::kReadFailed;  // the rest of the file is unknown
    }
    const std::size_t filled = kept + got;
    std::memset(data + filled, 0, slackBytes);
    const bool atEnd = filled < blockBytes;
    std::size_t cursor = 0;  // the first line start of the block not yet looked at
    if (skippingLongLine) {
      const std::size_t end = FindLineEnd(data, filled);
      if (end == filled) {
        if (atEnd) break;
        blockStart += filled;
        kept = 0;
        continue;
      }
      const std::optional<std::size_t> behind = BehindLineEnd(data, end, filled, atEnd);
      if (!behind) {
        // Keep the line end for the next block, where its partner can be seen.
        data[0] = data[end];
        kept = 1;
        blockStart += end;
        continue;
      }
      cursor = *behind;
      skippingLongLine = false;
    }
    // Lines that start before `complete` end in this block.
    const std::size_t complete = CompleteLinesEnd(data, cursor, filled, atEnd);
    if (cursor < complete &&
        lines(LineBlock{data, blockStart, cursor, complete, filled}) == LinesVerdict::kStop) {
      return LineBlocksEnd::kStopped;
    }
    if (atEnd) break;
    if (complete == 0) {
      // One line fills the whole block (with at most a line end of its own at the very end):
      // it is looked at by its beginning now, and the rest is skipped.
      if (longLineStart(data, filled, blockStart) == LinesVerdict::kStop) {
        return LineBlocksEnd::kStopped;
      }
      skippingLongLine = true;
      const std::size_t end = FindLineEnd(data, filled);
      if (end < filled) {
        // The line end is the run at the block's end: keep it for the next block.
        kept = filled - end;
        std::memmove(data, data + end, kept);
        blockStart += end;
      } else {
        blockStart += filled;
        kept = 0;
      }
      continue;
    }
    // Keep the unfinished last line and read behind it.
    kept = filled - complete;
    std::memmove(data, data + complete, kept);
    blockStart += complete;
  }
  return LineBlocksEnd::kEnd;
}
