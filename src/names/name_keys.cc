/*
 * Turns names as written between slashes into byte strings that compare byte by byte in the order
 * of initial, surname, given names, birth year and id. A name is first split into surname and
 * given parts. The surname is then folded to capitals, its initial is taken from the folded text,
 * and that initial goes in front of it. The person key appends the rest to the surname key, so
 * people of one surname share a prefix. Nothing is kept between calls.
 */
#include "names/name_keys.h"

#include <algorithm>
#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/utf8.h"

namespace {

// Base letters of U+00C0 to U+017F ('-' where the character is no letter with a Latin base).
constexpr std::string_view kLatinBase =
    "AAAAAAACEEEEIIIIDNOOOOO-OUUUUY-S"  // C0-DF
    "AAAAAAACEEEEIIIIDNOOOOO-OUUUUY-Y"  // E0-FF
    "AAAAAACCCCCCCCDD"                  // 0100-010F
    "DDEEEEEEEEEEGGGG"                  // 0110-011F
    "GGGGHHHHIIIIIIII"                  // 0120-012F
    "IIIIJJKKKLLLLLLL"                  // 0130-013F
    "LLLNNNNNNNNNOOOO"                  // 0140-014F
    "OOOORRRRRRSSSSSS"                  // 0150-015F
    "SSTTTTTTUUUUUUUU"                  // 0160-016F
    "UUUUWWYYYZZZZZZS";                 // 0170-017F
constexpr std::uint32_t kLatinBaseFirst = 0xC0;

// Base letters of the code page 850 bytes 80 to FF ('-' for no letter with a Latin base).
constexpr std::string_view kCodePage850Base =
    "CUEAAAACEEEIIIAAEAAOOOUUYOUO-O--"   // 80-9F
    "AIOUNN---------------AAA--------"   // A0-BF
    "------AA--------DDEEEIIII-----I-"   // C0-DF
    "OSOOOO---UUUYY------------------";  // E0-FF

// The base letter of a code point, or 0 when it has none.
char LatinBaseOf(std::uint32_t codePoint) {
  if (codePoint < kLatinBaseFirst || codePoint >= kLatinBaseFirst + kLatinBase.size()) return 0;
  const char base = kLatinBase[codePoint - kLatinBaseFirst];
  return base == '-' ? 0 : base;
}

// The capital of a code point, or the code point itself.
std::uint32_t UpperCodePoint(std::uint32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 0x20;
  // U+00DF lies below this bound, so sharp s stays as it is.
  if (cp < 0xE0) return cp;
  if (cp <= 0xFE) return cp == 0xF7 ? cp : cp - 0x20;
  if (cp == 0xFF) return 0x178;
  if ((cp >= 0x100 && cp <= 0x12F) || (cp >= 0x132 && cp <= 0x137) ||
      (cp >= 0x14A && cp <= 0x177)) {
    return (cp & 1) != 0 ? cp - 1 : cp;
  }
  // Here the parity is reversed, with the capital odd: 0x142 gives 0x141.
  if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
    return (cp & 1) == 0 ? cp - 1 : cp;
  }
  // Must come before the Greek range below, whose subtraction would give 0x3A2, which is no
  // letter.
  if (cp == 0x3C2) return 0x3A3;  // final sigma
  if (cp >= 0x3B1 && cp <= 0x3C9) return cp - 0x20;
  if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;
  if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
  return cp;
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The capital of an ASCII letter, or the byte itself.
char UpperAscii(unsigned char c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
}

// Folds the character at the start of `text` to `to` (room for its length): how many bytes it
// read and wrote.
struct FoldStep {
  std::size_t read;
  std::size_t written;
};

// `text` must not be empty. At least one byte is read, and never more are written than read; the
// loop and buffer sizes of FoldCaseInto depend on both.
FoldStep FoldCharacter(std::string_view text, NameTextForm form, char* to) {
  const auto c = static_cast<unsigned char>(text.front());
  // In code page 850 only ASCII letters are folded; bytes from 0x80 on stay as written.
  if (c < 0x80 || form == NameTextForm::kCodePage850) {
    *to = UpperAscii(c);
    return {1, 1};
  }
  if (form == NameTextForm::kLatin1) {
    // 0xFF stays because its capital, U+0178, has no place in Latin-1.
    const bool small = c >= 0xE0 && c != 0xF7 && c != 0xFF;
    *to = static_cast<char>(small ? c - 0x20 : c);
    return {1, 1};
  }
  std::uint32_t cp = 0;
  std::size_t length = 0;
  // A byte that is not valid UTF-8 is copied alone, so folding goes on at the next byte.
  if (!DecodeUtf8(text, &cp, &length)) {
    *to = static_cast<char>(c);
    return {1, 1};
  }
  char encoded[kMaxUtf8Length];
  const std::size_t written = EncodeUtf8(UpperCodePoint(cp), encoded);
  if (written > length) {
    // No capital the folding knows is longer than its small letter; were one, the letter would
    // stay as it is rather than outgrow the room.
    std::memcpy(to, text.data(), length);
    return {length, length};
  }
  std::memcpy(to, encoded, written);
  return {length, written};
}

void PutBigEndian32(std::string* out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift));
}

}  // namespace

// "John /Smith/ Jr" gives surname "Smith" with "John" before and "Jr" after. Without a slash the
// whole name is given names; with a single one the surname runs to the end. The parts are views
// into `name` and live no longer than its text.
NameParts SplitName(std::string_view name) {
  const std::size_t first = name.find('/');
  if (first == std::string_view::npos) return {{}, {TrimBlanks(name), {}}};
  const std::size_t last = name.rfind('/');
  if (last == first) {
    return {TrimBlanks(name.substr(first + 1)), {TrimBlanks(name.substr(0, first)), {}}};
  }
  return {TrimBlanks(name.substr(first + 1, last - first - 1)),
          {TrimBlanks(name.substr(0, first)), TrimBlanks(name.substr(last + 1))}};
}

std::string_view SurnameOfName(std::string_view name) { return SplitName(name).surname; }

std::string GivenNamesOfName(std::string_view name) {
  const GivenNameParts parts = SplitName(name).given;
  std::string given(parts.before);
  if (!parts.after.empty()) {
    if (!given.empty()) given += ' ';
    given += parts.after;
  }
  return given;
}

// Text beyond the size of `out` is cut off before folding. The result may be shorter than the
// input, so callers shrink their buffer to the length returned.
std::size_t FoldCaseInto(std::string_view text, NameTextForm form, std::span<char> out) {
  text = text.substr(0, std::min(text.size(), out.size()));
  std::size_t read = 0;
  std::size_t written = 0;
  while (read < text.size()) {
    const FoldStep step = FoldCharacter(text.substr(read), form, out.data() + written);
    read += step.read;
    written += step.written;
  }
  return written;
}

std::string FoldCase(std::string_view text, NameTextForm form) {
  std::string folded(text.size(), '\0');
  folded.resize(FoldCaseInto(text, form, folded));
  return folded;
}

// The heading a surname is filed under. Accented Latin letters join their base letter: U+00D6 is
// entry 22 of kLatinBase, "O". A letter without a base, such as a Greek one, is its own heading,
// and digits or signs fall under kOther.
SurnameInitial InitialOf(std::string_view foldedKey, NameTextForm form) {
  SurnameInitial initial;
  if (foldedKey.empty()) return initial;
  const auto letter = [&initial](std::string text) {
    initial.initialClass = InitialClass::kLetter;
    initial.text = std::move(text);
    return initial;
  };
  const auto c = static_cast<unsigned char>(foldedKey.front());
  initial.initialClass = InitialClass::kOther;
  if (c < 0x80) return IsAsciiLetter(c) ? letter(std::string(1, UpperAscii(c))) : initial;
  if (form == NameTextForm::kUtf8) {
    std::uint32_t cp = 0;
    std::size_t length = 0;
    if (!DecodeUtf8(foldedKey, &cp, &length) || cp < 0xC0 || cp == 0xD7 || cp == 0xF7) {
      return initial;
    }
    if (const char base = LatinBaseOf(cp); base != 0) return letter(std::string(1, base));
    char encoded[kMaxUtf8Length];
    return letter(std::string(encoded, EncodeUtf8(UpperCodePoint(cp), encoded)));
  }
  if (form == NameTextForm::kLatin1) {
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) return initial;
    const char base = LatinBaseOf(c);
    return letter(std::string(1, base != 0 ? base : static_cast<char>(c)));
  }
  // Folding leaves these bytes alone, but the table gives small and capital letters the same base:
  // 0x94 and 0x99 both yield "O".
  const char base = kCodePage850Base[c - 0x80];
  return base != '-' ? letter(std::string(1, base)) : initial;
}

// Reads only the last word: "12 MAR 1850" gives 1850, while "1850/51" gives 0, as does any word
// that is not all digits.
std::uint32_t LifespanYear(std::string_view date) {
  const std::size_t space = date.rfind(' ');
  const std::string_view last = space == std::string_view::npos ? date : date.substr(space + 1);
  if (last.empty()) return 0;
  std::uint32_t year = 0;
  for (const char c : last) {
    if (c < '0' || c > '9') return 0;
    // Capped at every digit, so that the multiplication by ten cannot overflow 32 bits.
    year = std::min<std::uint32_t>(year * 10 + static_cast<std::uint32_t>(c - '0'), 9999999);
  }
  return year;
}

namespace {

// Appends `text` folded (FoldCase) to `*out`.
void AppendFolded(std::string* out, std::string_view text, NameTextForm form) {
  // `text` must not point into `*out`, since resizing may move its bytes.
  const std::size_t at = out->size();
  out->resize(at + text.size());
  out->resize(at + FoldCaseInto(text, form, std::span<char>(*out).subspan(at)));
}

// Writes the key of `surname` to `*key` (SurnameKey): gives its length.
std::size_t WriteSurnameKey(std::string_view surname, NameTextForm form, std::string* key) {
  key->clear();
  AppendFolded(key, surname, form);
  const SurnameInitial initial = InitialOf(*key, form);
  // Class byte, initial, 0 byte, then the folded surname: "Smith" becomes the class, "S", 0,
  // "SMITH", 8 bytes in all. Readers look for the 0 from the second byte on, so this layout must
  // change together with them.
  char prefix[2 + kMaxUtf8Length] = {static_cast<char>(initial.initialClass)};
  initial.text.copy(prefix + 1, kMaxUtf8Length);
  prefix[1 + initial.text.size()] = '\0';
  key->insert(0, prefix, 2 + initial.text.size());
  return key->size();
}

}  // namespace

std::string SurnameKey(std::string_view surname, NameTextForm form) {
  std::string key;
  WriteSurnameKey(surname, form, &key);
  return key;
}

// The returned length covers the surname key without the 0 behind it. Callers need it to cut the
// surname off again, because the year bytes may hold zeros too.
std::size_t PersonSortKey(std::string_view name, std::string_view birthDate, std::string_view id,
                          NameTextForm form, std::string* key) {
  constexpr std::uint32_t kUnknownYear = 0xFFFFFFFFu;
  const NameParts parts = SplitName(name);
  const std::size_t surnameKeyLength = WriteSurnameKey(parts.surname, form, key);
  // The 0 sorts below every letter, so all people named "SMITH" come before "SMITHSON", whatever
  // their given names.
  key->push_back('\0');
  AppendFolded(key, parts.given.before, form);
  if (!parts.given.after.empty()) {
    if (!parts.given.before.empty()) key->push_back(' ');
    AppendFolded(key, parts.given.after, form);
  }
  key->push_back('\0');
  const std::uint32_t year = LifespanYear(birthDate);
  // Big-endian, so that byte order is number order: 1850 is 00 00 07 3A. An unknown year sorts
  // behind every known one, as LifespanYear stops at 9999999.
  PutBigEndian32(key, year == 0 ? kUnknownYear : year);
  // This form folds ASCII letters alone, whatever the text form of the names. The id comes last
  // and orders people who agree in all else.
  AppendFolded(key, id, NameTextForm::kCodePage850);
  return surnameKeyLength;
}
