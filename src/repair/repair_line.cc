#include "repair/repair_line.h"

#include <array>

#include "foundation/bounded_text.h"

namespace {

constexpr std::size_t kCharsetValueStart = 7;  // behind "1 CHAR "

char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBlankOrDigit(char c) { return c == ' ' || (c >= '0' && c <= '9'); }

}  // namespace

bool MatchTagAt(std::string_view line, std::string_view tag, std::size_t* pos) {
  if (*pos > line.size() || line.size() - *pos < tag.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (UpperCase(line[*pos + i]) != tag[i]) return false;
  }
  *pos += tag.size();
  return true;
}

std::size_t FindTagPosition(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size() && IsBlankOrDigit(line[pos])) ++pos;
  return pos;
}

void RepairLine(std::string& line, std::size_t pos) {
  if (MatchTagAt(line, "NAME", &pos)) {
    const std::size_t slash = line.find("/ ", pos);
    if (slash != std::string::npos) line.erase(slash + 1, 1);
    return;
  }
  static constexpr std::array<std::string_view, 5> kLinkTags = {"FAMC", "FAMS", "HUSB", "WIFE",
                                                                "CHIL"};
  for (const std::string_view tag : kLinkTags) {
    if (!MatchTagAt(line, tag, &pos)) continue;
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
