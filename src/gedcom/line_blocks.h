// Reading a plain (8-bit) GEDCOM file in large blocks of whole lines, for the pass that builds the
// record index: one positioned read per block, lines cut as every GEDCOM reader cuts them
// (gedcom/line_ends.h), no line split between two blocks.
//
// The reader owns the block; its caller looks at the lines of each block and at the beginning of
// a line too long for a block, whose rest the reader then skips.
#pragma once

#include <cstddef>
#include <functional>

#include "foundation/file_ops.h"
#include "foundation/wide_number.h"
#include "gedcom/line_ends.h"

// The lines of one block that its caller looks at.
struct LineBlock {
  const char* data;      // the block's bytes, followed by the caller's slack of 0 bytes
  SysPos start;          // the file position of data[0]
  std::size_t cursor;    // the first line start not yet looked at
  std::size_t complete;  // every line that starts before this offset ends in the block
  std::size_t filled;    // bytes of the block read from the file
};

// What a caller answers after looking at lines: go on with the next ones, or stop the pass.
enum class LinesVerdict { kGoOn, kStop };

// How a pass over the blocks ended.
enum class LineBlocksEnd { kEnd, kStopped, kReadFailed };

// The end of a pass that reads to the end of the file.
inline constexpr SysPos kToEndOfFile = ~SysPos{0};

// Reads the file `h` from `start` up to `until` (kToEndOfFile: its end) in blocks of `blockBytes`
// (at least twice the longest line a reader takes), each followed by `slackBytes` bytes of 0 that
// vector loads may touch. The pass ends at `until` as at the end of the file: a part of a file cut
// at a line start reads as a file of its own.
// `lines` gets every block with lines to look at (cursor < complete). A line that fills a whole
// block is given to `longLineStart` as data[0, filled) at its file position: the caller looks at
// its beginning, and the reader skips the rest of it. Either may stop the pass.
LineBlocksEnd ReadLineBlocks(FileHandle h, SysPos start, SysPos until, std::size_t blockBytes,
                             std::size_t slackBytes,
                             const std::function<LinesVerdict(const LineBlock&)>& lines,
                             const std::function<LinesVerdict(const char* data, std::size_t filled,
                                                              SysPos start)>& longLineStart);

// The index of the first CR or LF in begin[0, length), or length.
[[nodiscard]] std::size_t FindLineEnd(const char* begin, std::size_t length);

// True when the line end at data[at - 1] is followed by a blank line: data[at - 1] and data[at]
// are two line ends (equal bytes), or begin a run of three or more line-end bytes, which holds
// two line ends at least since a pair is at most two bytes. A pair alone is no blank line.
[[nodiscard]] inline bool BlankLineFollows(const char* data, std::size_t at) {
  return IsLineEndByte(data[at - 1]) && IsLineEndByte(data[at]) &&
         (data[at - 1] == data[at] || IsLineEndByte(data[at + 1]));
}
