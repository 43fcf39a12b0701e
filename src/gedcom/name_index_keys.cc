#include "gedcom/name_index_keys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "gedcom/utf8.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

// The capital of an ASCII letter, or the byte itself.
unsigned char UpperAscii(unsigned char c) {
  return static_cast<unsigned char>(static_cast<unsigned>(c - 'a') < 26u ? c - 0x20 : c);
}

constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// UpperAscii of the eight bytes of `word` at once; no sum carries into the next byte.
std::uint64_t UpperAscii8(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t low7 = word & ~kHighBits;
  const std::uint64_t atLeastA = low7 + kOnes * (0x80 - 'a');     // high bit: at least 'a'
  const std::uint64_t beyondZ = low7 + kOnes * (0x80 - 'z' - 1);  // high bit: beyond 'z'
  const std::uint64_t small = atLeastA & ~beyondZ & ~word & kHighBits;
  return word ^ (small >> 2);  // 0x80 >> 2 is the 0x20 between a letter and its capital
}

std::uint64_t LoadWord(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  return word;
}

void StoreWord(char* bytes, std::uint64_t word) { std::memcpy(bytes, &word, 8); }

// The number of bytes of a word as loaded from memory before its first byte with a high bit in
// `highBits` (which must not be 0).
std::size_t BytesBeforeHighBit(std::uint64_t highBits) {
  const int bits = std::endian::native == std::endian::little ? std::countr_zero(highBits)
                                                              : std::countl_zero(highBits);
  return static_cast<std::size_t>(bits) / 8;
}

// The bytes of a word of `kForm` text that UpperAscii8 does not fold as they should be: in
// UTF-8 and Latin-1 those with the high bit.
template <NameTextForm kForm>
std::uint64_t BytesBeyondAscii(std::uint64_t word) {
  return kForm == NameTextForm::kCodePage850 ? 0 : word & kHighBits;
}

// How far folding one character moved in the text and in the folded text.
struct FoldStep {
  std::size_t read;
  std::size_t written;
};

// Folds the character beyond ASCII (its first byte 0x80 or more) at the start of `text` to `to`.
template <NameTextForm kForm>
FoldStep FoldBeyondAscii(std::string_view text, char* to) {
  const auto c = static_cast<unsigned char>(text.front());
  if constexpr (kForm == NameTextForm::kLatin1) {
    const bool small = c >= 0xE0 && c != 0xF7 && c != 0xFF;
    *to = static_cast<char>(small ? c - 0x20 : c);
    return {1, 1};
  }
  // UTF-8: a letter may change its length, but never grows.
  std::uint32_t cp = 0;
  std::size_t length = 0;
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

// FoldCaseInto for text of `kForm`.
template <NameTextForm kForm>
std::size_t FoldText(std::string_view text, char* to) {
  const char* from = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  std::size_t o = 0;  // behind i once a character got shorter
  // Eight bytes at a time: the ASCII bytes are folded at once, up to the first that needs more.
  while (size - i >= 8) {
    const std::uint64_t word = LoadWord(from + i);
    StoreWord(to + o, UpperAscii8(word));
    const std::uint64_t beyond = BytesBeyondAscii<kForm>(word);
    if (beyond == 0) {
      i += 8;
      o += 8;
      continue;
    }
    const std::size_t ascii = BytesBeforeHighBit(beyond);
    const FoldStep step = FoldBeyondAscii<kForm>(text.substr(i + ascii), to + o + ascii);
    i += ascii + step.read;
    o += ascii + step.written;
  }
  // The last bytes: as the last eight of the text when they are all ASCII and no character got
  // shorter, else one by one.
  if (i != size && size >= 8 && o == i) {
    const std::uint64_t word = LoadWord(from + size - 8);
    if (BytesBeyondAscii<kForm>(word) == 0) {
      StoreWord(to + size - 8, UpperAscii8(word));
      return size;
    }
  }
  while (i < size) {
    const auto c = static_cast<unsigned char>(from[i]);
    if (c < 0x80 || kForm == NameTextForm::kCodePage850) {
      to[o++] = static_cast<char>(UpperAscii(c));
      ++i;
    } else {
      const FoldStep step = FoldBeyondAscii<kForm>(text.substr(i), to + o);
      i += step.read;
      o += step.written;
    }
  }
  return o;
}

}  // namespace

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

GivenNameParts GivenNamePartsOf(std::string_view name) { return SplitName(name).given; }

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
  std::string folded(text.size(), '\0');
  folded.resize(FoldCaseInto(text, form, folded));
  return folded;
}

std::size_t FoldCaseInto(std::string_view text, NameTextForm form, std::span<char> out) {
  // Folding never writes more bytes than it reads: a text longer than the room is cut to it.
  text = text.substr(0, std::min(text.size(), out.size()));
  switch (form) {
    case NameTextForm::kUtf8:
      return FoldText<NameTextForm::kUtf8>(text, out.data());
    case NameTextForm::kLatin1:
      return FoldText<NameTextForm::kLatin1>(text, out.data());
    case NameTextForm::kCodePage850:
      break;
  }
  return FoldText<NameTextForm::kCodePage850>(text, out.data());
}

InitialBytes InitialBytesOf(std::string_view foldedKey, NameTextForm form) {
  InitialBytes initial;
  if (foldedKey.empty()) return initial;
  const auto letter = [&initial](char text) {
    initial.initialClass = InitialClass::kLetter;
    initial.bytes[0] = text;
    initial.length = 1;
    return initial;
  };
  const auto c = static_cast<unsigned char>(foldedKey.front());
  initial.initialClass = InitialClass::kOther;
  if (c < 0x80) {
    return IsAsciiLetter(c) ? letter(static_cast<char>(UpperAscii(c))) : initial;
  }
  if (form == NameTextForm::kUtf8) {
    std::uint32_t cp = 0;
    std::size_t length = 0;
    if (!DecodeUtf8(foldedKey, &cp, &length) || cp < 0xC0 || cp == 0xD7 || cp == 0xF7) {
      return initial;
    }
    if (const char base = LatinBaseOf(cp); base != 0) return letter(base);
    initial.initialClass = InitialClass::kLetter;
    initial.length =
        static_cast<std::uint8_t>(EncodeUtf8(UpperCodePoint(cp), initial.bytes.data()));
    return initial;
  }
  if (form == NameTextForm::kLatin1) {
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) return initial;
    const char base = LatinBaseOf(c);
    return letter(base != 0 ? base : static_cast<char>(c));
  }
  const char base = kCodePage850Base[c - 0x80];
  return base != '-' ? letter(base) : initial;
}

InitialBytes InitialOfSurname(std::string_view surname, NameTextForm form) {
  // Folding works character by character, and the first character takes at most four bytes.
  std::array<char, kMaxUtf8Length> first{};
  const std::string_view head = surname.substr(0, std::min(surname.size(), first.size()));
  const std::size_t length = FoldCaseInto(head, form, first);
  return InitialBytesOf(std::string_view(first.data(), length), form);
}

SurnameInitial InitialOf(std::string_view foldedKey, NameTextForm form) {
  const InitialBytes bytes = InitialBytesOf(foldedKey, form);
  return {bytes.initialClass, std::string(bytes.Text())};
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

namespace {

// The bytes of a date by what they are to its words: 0 between words, 1 a letter, 2 a digit.
constexpr std::array<std::uint8_t, 256> kDateByteKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  for (int c = 'A'; c <= 'Z'; ++c) kinds[static_cast<std::size_t>(c)] = 1;
  for (int c = 'a'; c <= 'z'; ++c) kinds[static_cast<std::size_t>(c)] = 1;
  for (int c = '0'; c <= '9'; ++c) kinds[static_cast<std::size_t>(c)] = 2;
  return kinds;
}();

}  // namespace

// The words of a date are its runs of ASCII letters and digits; a year is a word of three or four
// digits. This runs for every dated event of every individual when the name index is built, so
// it looks each byte up once in a table.
std::uint32_t EarliestYearOfDate(std::string_view date) {
  const auto* at = reinterpret_cast<const unsigned char*>(date.data());
  const unsigned char* const end = at + date.size();
  std::uint32_t earliest = 0;
  while (at != end) {
    if (kDateByteKinds[*at] == 0) {
      ++at;
      continue;
    }
    const unsigned char* const word = at;
    bool digitsOnly = true;
    std::uint32_t value = 0;  // meaningful only for a word of digits of at most 4 bytes
    for (; at != end && kDateByteKinds[*at] != 0; ++at) {
      digitsOnly = digitsOnly && kDateByteKinds[*at] == 2;
      value = value * 10 + static_cast<std::uint32_t>(*at - '0');
    }
    const auto digits = static_cast<std::size_t>(at - word);
    if (digitsOnly && digits >= 3 && digits <= 4 && (earliest == 0 || value < earliest)) {
      earliest = value;
    }
  }
  return earliest;
}

#if defined(__SSE2__)
namespace {

// Bit i tells whether byte i of `bytes` lies in [low, low + span].
inline std::uint32_t BytesInRange(__m128i bytes, char low, char span) {
  const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(low));
  const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(span)), offset);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(inRange));
}

}  // namespace
#endif

std::uint32_t EarliestYearOfDateWithSlack(std::string_view date) {
#if defined(__SSE2__)
  // Bit 31 stays clear, so that every word ends before it.
  static_assert(kDateReadBytes == 32);
  if (date.size() >= kDateReadBytes) return EarliestYearOfDate(date);
  const char* bytes = date.data();
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
  const __m128i lowerCase = _mm_set1_epi8(0x20);
  const std::uint32_t inDate = (std::uint32_t{1} << date.size()) - 1;  // the bytes behind are not
  const std::uint32_t digits =
      (BytesInRange(low, '0', 9) | (BytesInRange(high, '0', 9) << 16)) & inDate;
  const std::uint32_t letters = (BytesInRange(_mm_or_si128(low, lowerCase), 'a', 25) |
                                 (BytesInRange(_mm_or_si128(high, lowerCase), 'a', 25) << 16)) &
                                inDate;
  const std::uint32_t inWords = digits | letters;
  const std::uint32_t wordStarts = inWords & ~(inWords << 1);
  // Words of exactly three digits and of exactly four, by their first byte.
  const std::uint32_t threeDigits = digits & (digits >> 1) & (digits >> 2);
  const std::uint32_t threes = wordStarts & threeDigits & ~(inWords >> 3);
  const std::uint32_t fours = wordStarts & threeDigits & (digits >> 3) & ~(inWords >> 4);
  std::uint32_t earliest = 0;
  for (std::uint32_t years = threes | fours; years != 0; years &= years - 1) {
    const auto first = static_cast<std::size_t>(std::countr_zero(years));
    const auto digit = [bytes, first](std::size_t i) {
      return static_cast<std::uint32_t>(bytes[first + i] - '0');
    };
    std::uint32_t year = digit(0) * 100 + digit(1) * 10 + digit(2);
    if (((fours >> first) & 1) != 0) year = year * 10 + digit(3);
    if (earliest == 0 || year < earliest) earliest = year;
  }
  return earliest;
#else
  return EarliestYearOfDate(date);
#endif
}
