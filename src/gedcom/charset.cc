#include "gedcom/charset.h"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "foundation/utf8.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/record_kinds.h"

// ANSI/NISO Z39.47 to Unicode, with CF as the small sharp s that GEDCOM assigns it.
const std::array<std::uint16_t, 96> AnselTable = {
    // A0 - AF
    0x0000, 0x0141, 0x00D8, 0x0110, 0x00DE, 0x00C6, 0x0152, 0x02B9,  //
    0x00B7, 0x266D, 0x00AE, 0x00B1, 0x01A0, 0x01AF, 0x02BC, 0x0000,  //
    // B0 - BF
    0x02BB, 0x0142, 0x00F8, 0x0111, 0x00FE, 0x00E6, 0x0153, 0x02BA,  //
    0x0131, 0x00A3, 0x00F0, 0x0000, 0x01A1, 0x01B0, 0x0000, 0x0000,  //
    // C0 - CF
    0x00B0, 0x2113, 0x2117, 0x00A9, 0x266F, 0x00BF, 0x00A1, 0x0000,  //
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x00DF,  //
    // D0 - DF
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  //
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  //
    // E0 - EF: combining marks
    0x0309, 0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307,  //
    0x0308, 0x030C, 0x030A, 0xFE20, 0xFE21, 0x0315, 0x030B, 0x0310,  //
    // F0 - FF: combining marks
    0x0327, 0x0328, 0x0323, 0x0324, 0x0325, 0x0333, 0x0332, 0x0326,  //
    0x031C, 0x032E, 0xFE22, 0xFE23, 0x0000, 0x0000, 0x0313, 0x0000,  //
};

const std::array<AnselCombination, 53> AnselCombinations = {{
    {0xE1, 'A', 0xC0}, {0xE1, 'E', 0xC8}, {0xE1, 'I', 0xCC}, {0xE1, 'O', 0xD2},
    {0xE1, 'U', 0xD9}, {0xE1, 'a', 0xE0}, {0xE1, 'e', 0xE8}, {0xE1, 'i', 0xEC},
    {0xE1, 'o', 0xF2}, {0xE1, 'u', 0xF9},  // grave
    {0xE2, 'A', 0xC1}, {0xE2, 'E', 0xC9}, {0xE2, 'I', 0xCD}, {0xE2, 'O', 0xD3},
    {0xE2, 'U', 0xDA}, {0xE2, 'Y', 0xDD}, {0xE2, 'a', 0xE1}, {0xE2, 'e', 0xE9},
    {0xE2, 'i', 0xED}, {0xE2, 'o', 0xF3}, {0xE2, 'u', 0xFA}, {0xE2, 'y', 0xFD},  // acute
    {0xE3, 'A', 0xC2}, {0xE3, 'E', 0xCA}, {0xE3, 'I', 0xCE}, {0xE3, 'O', 0xD4},
    {0xE3, 'U', 0xDB}, {0xE3, 'a', 0xE2}, {0xE3, 'e', 0xEA}, {0xE3, 'i', 0xEE},
    {0xE3, 'o', 0xF4}, {0xE3, 'u', 0xFB},  // circumflex
    {0xE4, 'A', 0xC3}, {0xE4, 'N', 0xD1}, {0xE4, 'O', 0xD5}, {0xE4, 'a', 0xE3},
    {0xE4, 'n', 0xF1}, {0xE4, 'o', 0xF5},  // tilde
    {0xE8, 'A', 0xC4}, {0xE8, 'E', 0xCB}, {0xE8, 'I', 0xCF}, {0xE8, 'O', 0xD6},
    {0xE8, 'U', 0xDC}, {0xE8, 'a', 0xE4}, {0xE8, 'e', 0xEB}, {0xE8, 'i', 0xEF},
    {0xE8, 'o', 0xF6}, {0xE8, 'u', 0xFC}, {0xE8, 'y', 0xFF},  // diaeresis
    {0xEA, 'A', 0xC5}, {0xEA, 'a', 0xE5},                     // ring above
    {0xF0, 'C', 0xC7}, {0xF0, 'c', 0xE7},                     // cedilla
}};

namespace {

constexpr std::uint8_t kFirstMark = 0xE0;
// Conversion goes on while fewer bytes than this have been written.
constexpr std::size_t kAnselWriteLimit = 509;
// No result is longer than this.
constexpr std::size_t kAnselResultLimit = 511;

// The UTF-8 form of ANSEL byte c, or of the precomposed letter `combined` when it is not 0.
std::string_view AnselCharacter(std::uint8_t c, std::uint16_t combined, char* room) {
  if (combined == 0 && c < kAnselTableFirst) {
    room[0] = static_cast<char>(c);
    return {room, 1};
  }
  const std::uint16_t codePoint = combined != 0 ? combined : AnselTable[c - kAnselTableFirst];
  if (codePoint == 0) return "?";
  return {room, EncodeUtf8(codePoint, room)};
}

// What DetectCharset learns from the header.
struct HeaderFacts {
  bool charFound = false;  // a level-1 CHAR line
  std::string charValue;   // the value of the first one, as written
  bool gedcom7 = false;    // "1 GEDC" with "2 VERS 7.…" below it
};

// Reads the header from the current position, which is the start of the data: nothing when the
// first line is not "0 HEAD"; else every line up to the next level-0 line or the end of the file.
HeaderFacts ReadHeaderFacts(BufferedFile& file) {
  HeaderFacts facts;
  std::string line;
  line.reserve(kLineCapacity);
  if (ReadGedcomLine(file, &line) != 0 || !MatchTag(&line, "HEAD")) return facts;
  bool inGedc = false;
  for (;;) {
    const std::uint32_t level = ReadGedcomLine(file, &line);
    if (level == 0 || level == NoLevel) break;
    if (level == 1) {
      inGedc = IsTag(LineTag(line), "GEDC");
      if (!facts.charFound && MatchTag(&line, "CHAR")) {
        facts.charFound = true;
        facts.charValue = line;
      }
    } else if (level == 2 && inGedc && IsTag(LineTag(line), "VERS") && MatchTag(&line, "VERS")) {
      facts.gedcom7 = line.starts_with("7.");
    }
  }
  return facts;
}

bool CharsetValueIs(std::string_view value, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (value == name) return true;
  }
  return false;
}

// The longest character-set name a page declares.
constexpr std::size_t kCharsetNameCapacity = 40;

}  // namespace

bool IsPlainCharsetToken(std::string_view name) {
  if (name.empty() || name.size() > kCharsetNameCapacity) return false;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_' && c != '.' && c != ':') return false;
  }
  return true;
}

bool LookupCombined(std::uint8_t mark, std::uint8_t base, std::uint16_t* codePoint) {
  if (mark < kFirstMark) return false;
  const char baseChar = static_cast<char>(base);
  for (const AnselCombination& row : AnselCombinations) {
    if (row.mark > mark || (row.mark == mark && static_cast<std::uint8_t>(row.base) > base)) {
      return false;
    }
    if (row.mark == mark && row.base == baseChar) {
      *codePoint = row.codePoint;
      return true;
    }
  }
  return false;
}

void AnselToUtf8(std::string* line) {
  const std::string input = std::move(*line);
  line->clear();
  char room[kMaxUtf8Length];
  std::size_t at = 0;
  while (line->size() < kAnselWriteLimit && at < input.size()) {
    const auto c = static_cast<std::uint8_t>(input[at++]);
    if (c == 0) break;
    if (c < kFirstMark) {
      line->append(AnselCharacter(c, 0, room));
      continue;
    }
    if (at == input.size() || input[at] == '\0') break;  // a mark without a letter is dropped
    const auto base = static_cast<std::uint8_t>(input[at++]);
    std::uint16_t combined = 0;
    if (LookupCombined(c, base, &combined)) {
      line->append(AnselCharacter(c, combined, room));
      continue;
    }
    // Unicode writes the combining mark behind its letter, ANSEL before it.
    line->append(AnselCharacter(base, 0, room));
    const std::string_view mark = AnselCharacter(c, 0, room);
    if (line->size() + mark.size() <= kAnselResultLimit) line->append(mark);
  }
}

CharsetInfo DetectCharset(BufferedFile& file, CharsetRules rules) {
  CharsetInfo info;
  const SysPos saved = file.GetPosition();
  file.SetPosition(file.StartOfData());
  const HeaderFacts header = ReadHeaderFacts(file);
  file.SetPosition(saved);
  info.gedcom7 = header.gedcom7;
  // Converted files reach every reader as UTF-8 whatever their header says; taking a CHAR ANSEL
  // line at its word would convert that UTF-8 a second time and garble every accented letter.
  // A GEDCOM 7 file is UTF-8 by definition, and a byte-order mark without CHAR line says so too.
  if (file.Encoding() != StreamEncoding::Bytes || header.gedcom7 ||
      (!header.charFound && file.MarkLength() > 0)) {
    info.charsetName = "UTF-8";
    return info;
  }
  if (!header.charFound) return info;
  const std::string_view value = header.charValue;
  if (value == "IBMPC") return info;
  if (value == "LATIN1") {
    info.charsetName = "ISO-8859-1";
  } else if (value == "ANSI") {
    info.charsetName = "windows-1252";
  } else if (rules == CharsetRules::kCgi && CharsetValueIs(value, {"UNICODE", "UTF-16", "UTF16"})) {
    info.charsetName = "UTF-8";
  } else if (value == "ANSEL") {
    info.charsetName = "UTF-8";
    info.ansel = true;
  } else if (IsPlainCharsetToken(value)) {
    info.charsetName = header.charValue;
  }
  return info;
}
