/*
 * Edits one line of text in place. The index that FindTagPosition returns is what RepairLine
 * expects as `pos`; ReplaceCharset needs no index, since it relies on the fixed start of its line.
 */
#include "repair/repair_line.h"

#include <array>

#include "foundation/bounded_text.h"
#include "gedcom/gedcom_lines.h"

namespace {

constexpr std::size_t kCharsetValueStart = 7;  // behind "1 CHAR "

bool IsBlankOrDigit(char c) { return c == ' ' || (c >= '0' && c <= '9'); }

}  // namespace

std::size_t FindTagPosition(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size() && IsBlankOrDigit(line[pos])) ++pos;
  return pos;
}

void RepairLine(std::string& line, std::size_t pos) {
  // substr throws for a start beyond the end; a `pos` equal to the size is fine and matches no
  // tag.
  if (pos > line.size()) return;
  if (StartsWithTag(std::string_view(line).substr(pos), "NAME")) {
    const std::size_t slash = line.find("/ ", pos + 4);
    // "1 NAME Ann / Lee/" becomes "1 NAME Ann /Lee/"; of two blanks, one stays.
    if (slash != std::string::npos) line.erase(slash + 1, 1);
    return;
  }
  static constexpr std::array<std::string_view, 5> kLinkTags = {"FAMC", "FAMS", "HUSB", "WIFE",
                                                                "CHIL"};
  for (const std::string_view tag : kLinkTags) {
    if (!StartsWithTag(std::string_view(line).substr(pos), tag)) continue;
    // In "1 HUSB I7", `pos` goes from 2 to 6, then over the blank to 7, giving "1 HUSB @I7@".
    pos += tag.size();
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos < line.size() && line[pos] == '@') return;
    line.insert(pos, 1, '@');
    line.push_back('@');
    return;
  }
}

void ReplaceCharset(std::string& line, std::string_view charset) {
  if (line.size() > kCharsetValueStart) line.resize(kCharsetValueStart);
  if (line.size() < kCharsetValueStart) line.push_back(' ');
  AppendWithinCapacity(line, charset, kLineCapacity);
}
