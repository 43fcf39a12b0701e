#include "gedcom/gedcom_lines.h"

#include <algorithm>
#include <array>

#include "foundation/ascii_case.h"
#include "foundation/bounded_text.h"
#include "gedcom/charset.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipSpaces(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  return at;
}

// The level at the front of `text` (see ParseLevel); `consumed` is the length of the level
// number and the spaces around it.
inline std::uint32_t ParseLevelPrefix(std::string_view text, std::size_t* consumed) {
  // Nearly every line starts with one digit and one blank.
  if (text.size() > 2 && IsDigit(text[0]) && text[1] == ' ' && text[2] != ' ') {
    *consumed = 2;
    return static_cast<std::uint32_t>(text[0] - '0');
  }
  std::size_t at = SkipSpaces(text, 0);
  std::uint32_t level = NoLevel;
  if (at < text.size() && IsDigit(text[at])) {
    std::uint64_t value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(text[at] - '0'),
                                      kMaxLevel);
    }
    level = static_cast<std::uint32_t>(value);
    at = SkipSpaces(text, at);
  }
  *consumed = at;
  return level;
}

}  // namespace

std::uint32_t ParseLevel(std::string* line) {
  std::size_t consumed = 0;
  const std::uint32_t level = ParseLevelPrefix(*line, &consumed);
  line->erase(0, consumed);
  return level;
}

std::uint32_t ReadGedcomLine(BufferedFile& file, std::string* line) {
  const std::string_view text = file.ReadLineView(line, kLineCapacity);
  std::size_t consumed = 0;
  const std::uint32_t level = ParseLevelPrefix(text, &consumed);
  if (text.data() == line->data()) {
    line->erase(0, consumed);
  } else {
    line->assign(text.substr(consumed));
  }
  return level;
}

std::uint32_t ReadConvertedLine(BufferedFile& file, std::string* line, bool ansel) {
  const std::uint32_t level = ReadGedcomLine(file, line);
  if (ansel) AnselToUtf8(line);
  return level;
}

void ReadSubTree(BufferedFile& file, RecordList* list, std::uint32_t depth, std::uint32_t* level,
                 bool ansel, std::string* line, std::uint64_t maxNodes) {
  // appendAt[d] is the link where the next node of depth d goes: the end of the list being built
  // at that depth. Depths from `depth` to `current` are open; deeper entries are stale.
  std::array<RecordList*, kMaxTreeDepth + 2> appendAt{};
  RecordList* tail = list;
  while (*tail) tail = &(*tail)->next;
  appendAt[depth] = tail;
  std::uint32_t current = depth;
  std::uint64_t made = 0;
  while (*level != NoLevel) {
    const std::uint32_t placed = std::min(*level, kMaxTreeDepth);
    if (placed < depth) return;
    if (made == maxNodes) {
      *level = ReadConvertedLine(file, line, ansel);
      continue;
    }
    ++made;
    // A line of a smaller level closes the lists below it.
    current = std::min(current, placed);
    RecordList& slot = *appendAt[current];
    slot = NewRecordNode();
    appendAt[current] = &slot->next;
    if (placed == current) {
      // The line's storage goes to the node and the node's (from the pool, or none) takes the
      // next line: no copy.
      slot->text.swap(*line);
      *level = ReadConvertedLine(file, line, ansel);
    }
    ++current;
    appendAt[current] = &slot->children;
  }
}

bool MatchTag(std::string* text, std::string_view tag) {
  const std::size_t length = MatchedTagLength(*text, tag);
  if (length == std::string_view::npos) return false;
  text->erase(0, SkipSpaces(*text, length));
  return true;
}

std::optional<std::string_view> IndividualIdOfLine(std::string_view text) {
  if (text.empty() || text.front() != '@') return std::nullopt;
  const std::size_t close = std::min(text.find('@', 1), text.size());
  const std::string_view rest = text.substr(std::min(close + 1, text.size()));
  if (!StartsWithTag(rest.substr(std::min(rest.find_first_not_of(' '), rest.size())), "INDI")) {
    return std::nullopt;
  }
  return CutToCapacity(text.substr(1, close - 1), kIdentifierCapacity);
}
