#include "gedcom/name_index_keys.h"

#include <algorithm>

#include "gedcom/utf8.h"

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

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
    "OSOOOO---UUUYY------------------";  // E0-FF  // E0-FF

// The base letter of a code point, or 0 when it has none.
char LatinBaseOf(std::uint32_t codePoint) {
  if (codePoint < kLatinBaseFirst || codePoint >= kLatinBaseFirst + kLatinBase.size()) return 0;
  const char base = kLatinBase[codePoint - kLatinBaseFirst];
  return base == '-' ? 0 : base;
}

// The capital of a code point, or the code point itself.
std::uint32_t UpperCodePoint(std::uint32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 0x20;
  if (cp < 0xE0) return cp;
  if (cp <= 0xFE) return cp == 0xF7 ? cp : cp - 0x20;
  if (cp == 0xFF) return 0x178;
  if ((cp >= 0x100 && cp <= 0x12F) || (cp >= 0x132 && cp <= 0x137) ||
      (cp >= 0x14A && cp <= 0x177)) {
    return (cp & 1) != 0 ? cp - 1 : cp;
  }
  if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
    return (cp & 1) == 0 ? cp - 1 : cp;
  }
  if (cp == 0x3C2) return 0x3A3;  // final sigma
  if (cp >= 0x3B1 && cp <= 0x3C9) return cp - 0x20;
  if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;
  if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
  return cp;
}

// Decodes the UTF-8 character at the start of `text`: its code point and length. Gives false for
// a byte that does not begin a valid character of at most four bytes.
bool DecodeUtf8(std::string_view text, std::uint32_t* codePoint, std::size_t* length) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (lead < 0x80) {
    *codePoint = lead;
    *length = 1;
    return true;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    cp = lead & 0x07;
  } else {
    return false;
  }
  if (text.size() < n) return false;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  *codePoint = cp;
  *length = n;
  return true;
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string_view SurnameOfName(std::string_view name) {
  const std::size_t first = name.find('/');
  if (first == std::string_view::npos) return {};
  const std::size_t last = name.rfind('/');
  const std::size_t end = last == first ? name.size() : last;
  return TrimBlanks(name.substr(first + 1, end - first - 1));
}

GivenNameParts GivenNamePartsOf(std::string_view name) {
  const std::size_t first = name.find('/');
  if (first == std::string_view::npos) return {TrimBlanks(name), {}};
  const std::size_t last = name.rfind('/');
  return {TrimBlanks(name.substr(0, first)),
          last == first ? std::string_view() : TrimBlanks(name.substr(last + 1))};
}

std::string GivenNamesOfName(std::string_view name) {
  const GivenNameParts parts = GivenNamePartsOf(name);
  std::string given(parts.before);
  if (!parts.after.empty()) {
    if (!given.empty()) given += ' ';
    given += parts.after;
  }
  return given;
}

std::string FoldCase(std::string_view text, NameTextForm form) {
  std::string folded;
  folded.reserve(text.size());
  AppendFoldedCase(text, form, &folded);
  return folded;
}

void AppendFoldedCase(std::string_view text, NameTextForm form, std::string* out) {
  // Most texts fold byte by byte into as many bytes: ASCII, and every byte of 8-bit text.
  const std::size_t start = out->size();
  out->resize(start + text.size());
  char* to = out->data() + start;
  std::size_t i = 0;
  if (form != NameTextForm::kUtf8) {
    const bool latin1 = form == NameTextForm::kLatin1;
    for (; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      const bool latin1Lower = latin1 && c >= 0xE0 && c != 0xF7 && c != 0xFF;
      to[i] = (c >= 'a' && c <= 'z') || latin1Lower ? static_cast<char>(c - 0x20)
                                                    : static_cast<char>(c);
    }
    return;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) break;
    to[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : static_cast<char>(c);
  }
  if (i == text.size()) return;
  // From the first letter beyond ASCII on, letters may change their length.
  out->resize(start + i);
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out->push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : static_cast<char>(c));
      ++i;
      continue;
    }
    std::uint32_t cp = 0;
    std::size_t length = 0;
    if (!DecodeUtf8(text.substr(i), &cp, &length)) {
      out->push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    char encoded[kMaxUtf8Length];
    out->append(encoded, EncodeUtf8(UpperCodePoint(cp), encoded));
    i += length;
  }
}

SurnameInitial InitialOf(std::string_view foldedKey, NameTextForm form) {
  SurnameInitial initial;
  if (foldedKey.empty()) return initial;
  const auto c = static_cast<unsigned char>(foldedKey.front());
  initial.initialClass = InitialClass::kOther;
  if (c < 0x80) {
    if (IsAsciiLetter(c)) {
      initial.initialClass = InitialClass::kLetter;
      initial.text.assign(1, static_cast<char>(c >= 'a' ? c - 0x20 : c));
    }
    return initial;
  }
  if (form == NameTextForm::kUtf8) {
    std::uint32_t cp = 0;
    std::size_t length = 0;
    if (!DecodeUtf8(foldedKey, &cp, &length) || cp < 0xC0 || cp == 0xD7 || cp == 0xF7) {
      return initial;
    }
    initial.initialClass = InitialClass::kLetter;
    if (const char base = LatinBaseOf(cp); base != 0) {
      initial.text.assign(1, base);
    } else {
      char encoded[kMaxUtf8Length];
      initial.text.assign(encoded, EncodeUtf8(UpperCodePoint(cp), encoded));
    }
    return initial;
  }
  if (form == NameTextForm::kLatin1) {
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) return initial;
    initial.initialClass = InitialClass::kLetter;
    const char base = LatinBaseOf(c);
    initial.text.assign(1, base != 0 ? base : static_cast<char>(c));
    return initial;
  }
  const char base = kCodePage850Base[c - 0x80];
  if (base != '-') {
    initial.initialClass = InitialClass::kLetter;
    initial.text.assign(1, base);
  }
  return initial;
}

std::uint32_t LifespanYear(std::string_view date) {
  const std::size_t space = date.rfind(' ');
  const std::string_view last = space == std::string_view::npos ? date : date.substr(space + 1);
  if (last.empty()) return 0;
  std::uint32_t year = 0;
  for (const char c : last) {
    if (c < '0' || c > '9') return 0;
    year = std::min<std::uint32_t>(year * 10 + static_cast<std::uint32_t>(c - '0'), 9999999);
  }
  return year;
}

std::uint32_t EarliestYearOfDate(std::string_view date) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const auto isLetterOrDigit = [&isDigit](char c) {
    return isDigit(c) || IsAsciiLetter(static_cast<unsigned char>(c));
  };
  std::uint32_t earliest = 0;
  std::size_t i = 0;
  while (i < date.size()) {
    const bool startsWord = i == 0 || !isLetterOrDigit(date[i - 1]);
    if (!startsWord || !isDigit(date[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    std::uint32_t value = 0;
    while (end < date.size() && isDigit(date[end]) && end - i < 5) {
      value = value * 10 + static_cast<std::uint32_t>(date[end] - '0');
      ++end;
    }
    const std::size_t digits = end - i;
    const bool endsWord = end == date.size() || !isLetterOrDigit(date[end]);
    if (endsWord && digits >= 3 && digits <= 4 && (earliest == 0 || value < earliest)) {
      earliest = value;
    }
    i = end;
    while (i < date.size() && isLetterOrDigit(date[i])) ++i;
  }
  return earliest;
}
