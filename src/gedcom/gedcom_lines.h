// GEDCOM lines: a level number and the line's text, read from a BufferedFile; the record trees
// built from them; and tag matching.
//
// A line's text stays whole (without its level): a tag is recognised by matching the beginning of
// the text, and what remains after the tag and its spaces is the value.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/ascii_case.h"
#include "gedcom/buffered_file.h"
#include "gedcom/record_tree.h"

// The level of a line without level number: the end-of-file mark, an empty line, or text that
// does not begin with digits. Ends every record and every walk.
inline constexpr std::uint32_t NoLevel = 0xFFFFFFFFu;
// The largest level a line can have. Digits worth more than this (also beyond 32 bits) give this
// level: a huge level number never wraps around into a small one, nor becomes NoLevel.
inline constexpr std::uint32_t kMaxLevel = NoLevel - 1;
// The deepest nesting ReadSubTree builds, counting a record's level-1 lines as depth 1. A line of
// a greater level is placed at this depth (see ReadSubTree).
inline constexpr std::uint32_t kMaxTreeDepth = 128;

// Removes the level number and the spaces around it from the front of `line` and gives the level:
// spaces are skipped; all consecutive decimal digits are the level (kMaxLevel when their value
// is larger); the spaces behind them are skipped. Without digits the level is NoLevel and only the
// leading spaces are removed.
std::uint32_t ParseLevel(std::string* line);

// Reads the next line (at most kLineCapacity characters) and gives its level (ParseLevel). At the
// end of the file the level is NoLevel and `line` starts with kEndOfFileMark.
std::uint32_t ReadGedcomLine(BufferedFile& file, std::string* line);

// ReadGedcomLine, then, when `ansel` is true, converts the line text from ANSEL to UTF-8.
std::uint32_t ReadConvertedLine(BufferedFile& file, std::string* line, bool ansel);

// Builds a list from the current line (already read; its level in `level`, its text in `line`)
// and the lines after it, appending to `list`:
// - a line of level `depth` becomes a node, and the lines after it of greater level its children;
// - a line of a level greater than `depth` gets an empty placeholder node at each skipped level;
// - a line of a level smaller than `depth`, or without level, ends the list.
// A line whose level exceeds kMaxTreeDepth is placed at depth kMaxTreeDepth, under the nearest
// line above it (or the placeholders up to there). Lines are read with ReadConvertedLine. On
// return `level` and `line` hold the first line that does not belong to the list. Requires
// 1 <= depth <= kMaxTreeDepth. At most `maxNodes` nodes (placeholders included) are made; the
// lines of the list after that are read past and left out.
void ReadSubTree(BufferedFile& file, RecordList* list, std::uint32_t depth, std::uint32_t* level,
                 bool ansel, std::string* line,
                 std::uint64_t maxNodes = std::numeric_limits<std::uint64_t>::max());

// True when `text` begins with the characters of `tag` (up to its end or its first 0 character),
// letters a to z compared as upper case. The character after the tag does not matter: "FAM"
// matches "FAMS @F1@". On a match the tag and the spaces behind it are removed from the front of
// `text`, which then holds the value; otherwise `text` is unchanged.
bool MatchTag(std::string* text, std::string_view tag);

// The length of `tag` up to its first 0 character when `text` begins with those characters
// (letters a to z compared as upper case), else npos: the test of StartsWithTag and MatchTag.
[[nodiscard]] inline std::size_t MatchedTagLength(std::string_view text, std::string_view tag) {
  // One pass over the tag: a text that ends first or differs in a letter does not start with it.
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (tag[i] == '\0') return i;
    if (i >= text.size() || AsciiUpper(text[i]) != AsciiUpper(tag[i])) {
      return std::string_view::npos;
    }
  }
  return tag.size();
}

// The test of MatchTag without changing anything. Inline: it runs for nearly every line a page
// looks at, mostly with a literal tag.
[[nodiscard]] inline bool StartsWithTag(std::string_view text, std::string_view tag) {
  return MatchedTagLength(text, tag) != std::string_view::npos;
}

// The identifier of an individual record from the text of its level-0 line (behind the level), as
// every walk through the individuals takes it: the text begins with "@", the identifier runs to
// the next "@" (or to the end of the text when there is none) and is cut to kIdentifierCapacity,
// and the tag behind it and its blanks is INDI. nullopt for every other line.
[[nodiscard]] std::optional<std::string_view> IndividualIdOfLine(std::string_view text);
