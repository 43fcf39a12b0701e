// The line ends of GEDCOM files, the one rule every reader of GEDCOM lines follows (the buffered
// file's line reader, the index scan, and through them the tools).
//
// A line ends at CR LF, LF CR, CR alone or LF alone. A CR and an LF that follow each other are one
// line end, whichever comes first, so that a blank line stays one blank line in every form
// (LF LF, CR CR, CR LF CR LF, LF CR LF CR). Two equal bytes are two line ends. Pairs are taken
// from the left: CR LF CR is a pair and a single CR. Positions of lines are raw offsets of the
// byte that follows the whole line end.
//
// Language files and page templates are not GEDCOM and keep their own reading rules.
#pragma once

#include <cstddef>

// True for the two bytes that end lines: CR and LF.
[[nodiscard]] constexpr bool IsLineEndByte(char c) { return c == '\n' || c == '\r'; }

// True when `second`, following the line-end byte `first`, belongs to the same line end.
[[nodiscard]] constexpr bool CompletesLineEnd(char first, char second) {
  return IsLineEndByte(second) && second != first;
}

// The length (1 or 2) of the line end whose first byte is begin[0]; `available` (at least 1) is
// how many bytes from `begin` on may be looked at.
[[nodiscard]] constexpr std::size_t LineEndLength(const char* begin, std::size_t available) {
  return available > 1 && CompletesLineEnd(begin[0], begin[1]) ? 2 : 1;
}
