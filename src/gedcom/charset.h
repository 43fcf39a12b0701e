// Character sets of GEDCOM files: the name a page declares for a file's bytes, taken from the
// header's CHAR line, and the conversion of ANSEL text to UTF-8.
//
// UTF-16 and UTF-32 files are converted earlier, as their blocks are loaded (buffered_file.h);
// ANSEL is converted line by line, for the record content read with ReadConvertedLine.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gedcom/buffered_file.h"

// The Unicode code point of each ANSEL byte from A0 to FF (index byte - 0xA0); 0 for a byte
// without equivalent. E0 to FE are the combining marks, which ANSEL writes before their letter.
inline constexpr std::uint8_t kAnselTableFirst = 0xA0;
extern const std::array<std::uint16_t, 96> AnselTable;

// One precomposed letter: a combining mark byte on a base letter gives `codePoint`.
struct AnselCombination {
  std::uint8_t mark;
  char base;
  std::uint16_t codePoint;
};

// The 53 letters of ISO 8859-1 made of a base letter and one of seven diacritics, sorted by mark
// byte and then by base letter.
extern const std::array<AnselCombination, 53> AnselCombinations;

// Looks the pair up in AnselCombinations. True when found, with the letter in `codePoint`; marks
// below E0 are never found, and `codePoint` is then unchanged.
bool LookupCombined(std::uint8_t mark, std::uint8_t base, std::uint16_t* codePoint);

// Converts `line` (at most kLineCapacity bytes) from ANSEL to UTF-8 in place. Bytes below A0 stay
// as they are; a mark and the letter behind it become the precomposed letter when there is one,
// else the letter followed by the combining mark; bytes without equivalent become "?"; a mark at
// the end of the line is dropped; a 0 byte ends the line. Conversion stops once 509 bytes are
// written; the character then begun is completed, so the result is at most 511 bytes (a combining
// mark that would pass that is dropped).
void AnselToUtf8(std::string* line);

// What the header says about the file's character set.
struct CharsetInfo {
  std::string charsetName;  // the name pages declare; empty when the header declares nothing usable
  bool ansel = false;       // record content is converted from ANSEL
  bool gedcom7 = false;     // the header says "1 GEDC" / "2 VERS 7.x": the file is GEDCOM 7
};

// True when `name` may be declared as a character set: 1 to 40 letters, digits and "-", "_", ".",
// ":". Anything else in a CHAR line could end a header line or an attribute.
[[nodiscard]] bool IsPlainCharsetToken(std::string_view name);

// The CGI program maps the Unicode names of the CHAR line to "UTF-8"; the static generator keeps
// them as written.
enum class CharsetRules { kCgi, kGenerator };

// Reads the header of `file` from StartOfData: when the first line is "0 HEAD", the value of the
// first level-1 CHAR line before the next level-0 line is mapped exactly (case and every character
// count) as IBMPC -> empty, LATIN1 -> "ISO-8859-1", ANSI -> "windows-1252", UNICODE, UTF-16 and
// UTF16 -> "UTF-8" (kCgi only), ANSEL -> "UTF-8" with `ansel`; any other value is kept as written
// when it is a plain token (IsPlainCharsetToken) and counts as no declaration (empty) otherwise,
// since the name is written into a header line and an attribute.
// A UTF-16 or UTF-32 file is "UTF-8" without `ansel` whatever its header says, since its text is
// delivered as UTF-8. A GEDCOM 7 file (a level-2 VERS line whose value begins with "7." below the
// header's level-1 GEDC line) is "UTF-8" without `ansel` under both rules, and `gedcom7` is set:
// such a file is always UTF-8 and has no CHAR line. A file that begins with the UTF-8 byte-order
// mark and has no CHAR line is "UTF-8" as well. The read position is restored afterwards.
[[nodiscard]] CharsetInfo DetectCharset(BufferedFile& file,
                                        CharsetRules rules = CharsetRules::kCgi);
