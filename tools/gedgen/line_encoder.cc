/*
 * Turns the generator's UTF-8 lines into the bytes of the chosen character set and passes them,
 * line end included, to the output sink. The constructor fills a lookup table that only ANSEL
 * output needs; Emit then takes one path per character set, and EmitTagged builds a GEDCOM line
 * and sends it through Emit as well. UTF-8 is copied through, while the other paths decode with
 * NextCodePoint and collect the converted line in scratch_, which is reused from line to line.
 * WriteMark has to come before the first line, since a byte-order mark counts only at the start of
 * a file.
 */
#include "line_encoder.h"

#include "gedcom/charset.h"

namespace {

// Letters beyond ISO 8859-1 that the name pools use, as ANSEL mark and base letter.
struct Decomposition {
  std::uint32_t codePoint;
  std::uint8_t mark;
  char base;
};
constexpr Decomposition kExtraLetters[] = {
    {0x0107, 0xE2, 'c'}, {0x0144, 0xE2, 'n'}, {0x015B, 0xE2, 's'}, {0x017A, 0xE2, 'z'},
    {0x010D, 0xE9, 'c'}, {0x0161, 0xE9, 's'}, {0x017E, 0xE9, 'z'}, {0x0159, 0xE9, 'r'},
    {0x011B, 0xE9, 'e'}, {0x017B, 0xE7, 'Z'}, {0x017C, 0xE7, 'z'}, {0x0119, 0xF1, 'e'},
    {0x0105, 0xF1, 'a'}, {0x0160, 0xE9, 'S'}, {0x010C, 0xE9, 'C'}, {0x0150, 0xEE, 'O'},
    {0x0151, 0xEE, 'o'}, {0x0171, 0xEE, 'u'}, {0x0148, 0xE9, 'n'},
};

// Decodes the UTF-8 character at text[*at] (valid UTF-8 written by the generator itself).
std::uint32_t NextCodePoint(std::string_view text, std::size_t* at) {
  const auto lead = static_cast<std::uint8_t>(text[(*at)++]);
  if (lead < 0x80) return lead;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  // Strips the length bits from the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
  // three following bytes. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
  std::uint32_t codePoint = lead & (0x3Fu >> extra);
  for (int i = 0; i < extra && *at < text.size(); ++i) {
    codePoint = (codePoint << 6) | (static_cast<std::uint8_t>(text[(*at)++]) & 0x3Fu);
  }
  return codePoint;
}

}  // namespace

LineEncoder::LineEncoder(OutputSink& out, GedgenCharset charset, GedgenLineEnd lineEnd)
    : out_(out), charset_(charset), lineEnd_(LineEndText(lineEnd)) {
  if (charset_ != GedgenCharset::kAnsel) return;
  // The combination table read backwards gives the mark and base of each precomposed letter;
  // the single-character table gives the rest.
  for (const AnselCombination& row : AnselCombinations) {
    ansel_[row.codePoint] = std::string{static_cast<char>(row.mark), row.base};
  }
  // emplace keeps the entries already made from the combination table. Zero marks an unused slot,
  // and bytes from 0xE0 up are combining marks, which need a base letter behind them.
  for (std::size_t i = 0; i < AnselTable.size(); ++i) {
    const std::uint8_t byte = static_cast<std::uint8_t>(kAnselTableFirst + i);
    if (AnselTable[i] != 0 && byte < 0xE0)
      ansel_.emplace(AnselTable[i], std::string(1, static_cast<char>(byte)));
  }
  for (const Decomposition& letter : kExtraLetters) {
    ansel_[letter.codePoint] = std::string{static_cast<char>(letter.mark), letter.base};
  }
}

void LineEncoder::WriteMark() {
  if (charset_ != GedgenCharset::kUtf16Le && charset_ != GedgenCharset::kUtf16Be) return;
  scratch_.clear();
  AppendUnit(0xFEFF);
  out_.Write(scratch_);
}

void LineEncoder::AppendUnit(std::uint32_t unit) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  if (charset_ == GedgenCharset::kUtf16Be) {
    scratch_.push_back(high);
    scratch_.push_back(low);
  } else {
    scratch_.push_back(low);
    scratch_.push_back(high);
  }
}

void LineEncoder::AppendAnsel(std::uint32_t codePoint) {
  const auto found = ansel_.find(codePoint);
  if (found != ansel_.end()) {
    scratch_ += found->second;
  } else {
    scratch_.push_back('?');
  }
}

void LineEncoder::Emit(std::string_view line) {
  switch (charset_) {
    case GedgenCharset::kUtf8:
      out_.Write(line);
      out_.Write(lineEnd_);
      return;
    case GedgenCharset::kAnsel: {
      scratch_.clear();
      for (std::size_t at = 0; at < line.size();) {
        const std::uint32_t codePoint = NextCodePoint(line, &at);
        if (codePoint < 0x80) {
          scratch_.push_back(static_cast<char>(codePoint));
        } else {
          AppendAnsel(codePoint);
        }
      }
      scratch_ += lineEnd_;
      out_.Write(scratch_);
      return;
    }
    case GedgenCharset::kUtf16Le:
    case GedgenCharset::kUtf16Be: {
      scratch_.clear();
      for (std::size_t at = 0; at < line.size();) {
        const std::uint32_t codePoint = NextCodePoint(line, &at);
        if (codePoint >= 0x10000) {
          // Characters above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
          // gives 0xD83D and 0xDE00.
          AppendUnit(0xD800 + ((codePoint - 0x10000) >> 10));
          AppendUnit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
          AppendUnit(codePoint);
        }
      }
      for (const char c : lineEnd_) AppendUnit(static_cast<std::uint8_t>(c));
      out_.Write(scratch_);
      return;
    }
  }
}

// The level becomes one digit, so it must be 0 to 9. tagged_ is separate from scratch_ because
// Emit clears scratch_ while still reading the line.
void LineEncoder::EmitTagged(int level, std::string_view tag, std::string_view value) {
  tagged_.clear();
  tagged_.push_back(static_cast<char>('0' + level));
  tagged_.push_back(' ');
  tagged_.append(tag);
  if (!value.empty()) {
    tagged_.push_back(' ');
    tagged_.append(value);
  }
  Emit(tagged_);
}
