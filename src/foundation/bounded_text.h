// Fixed capacities of the design and the one helper through which every cut goes.
//
// The design keeps texts in fixed-capacity arrays and cuts longer input silently. We hold texts
// in std::string, but every place where the design cuts calls CutToCapacity, so the cut is
// visible in the code and tested at capacity - 1, capacity and capacity + 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Record identifiers (the names between "@" signs) and the parts of requests that hold them.
inline constexpr std::size_t kIdentifierCapacity = 23;
// GEDCOM lines, names and file names.
inline constexpr std::size_t kLineCapacity = 512;
// Language codes.
inline constexpr std::size_t kCodeCapacity = 32;
// Query strings and environment values of the CGI program.
inline constexpr std::size_t kQueryCapacity = 256;
// Lines of language files and page templates.
inline constexpr std::size_t kLongLineCapacity = 1024;

// The first `capacity` bytes of `text` (all of it when shorter). Never reports the cut. Inline:
// the line readers call it on their hot path.
[[nodiscard]] inline std::string_view CutToCapacity(std::string_view text, std::size_t capacity) {
  return text.substr(0, capacity);
}

// `text` without the blanks (" ") at either end.
[[nodiscard]] inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Cuts `text` in place to at most `capacity` bytes.
void CutInPlace(std::string& text, std::size_t capacity);

// Appends `piece` to `text`, keeping `text` within `capacity` bytes; the excess is dropped.
void AppendWithinCapacity(std::string& text, std::string_view piece, std::size_t capacity);
