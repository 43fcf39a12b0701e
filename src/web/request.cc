#include "web/request.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "foundation/ascii_case.h"
#include "foundation/environment.h"
#include "foundation/file_ops.h"

namespace {

// The capacity of a database name; a query of kQueryCapacity characters never reaches it.
constexpr std::size_t kDatabaseNameCapacity = kLineCapacity;
constexpr std::uint32_t kLargestWidth = std::numeric_limits<std::uint32_t>::max();

// The value 0-35 of an escape digit, or -1 for any other character.
int EscapeDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

bool IsSeparator(char c) { return c == '&' || c == ';'; }

// The view a letter after V selects; letters are compared case-sensitively.
std::optional<ViewKind> ViewOfLetter(char letter) {
  switch (letter) {
    case 'A':
      return ViewKind::Ancestors;
    case 'D':
      return ViewKind::Descendants;
    case 'E':
      return ViewKind::Everyone;
    case 'G':
      return ViewKind::ReallyEveryone;
    case 'S':
      return ViewKind::Surnames;
    case 'F':
      return ViewKind::Find;
    default:
      return std::nullopt;
  }
}

// Reads the request's keys off a decoded query. The end of the text or a NUL stops everything.
class QueryScanner {
 public:
  explicit QueryScanner(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

  void Scan(PageRequest& request) {
    while (pos_ < text_.size()) {
      const char key = AsciiUpper(text_[pos_++]);
      switch (key) {
        case '&':
        case ';':
          break;
        case 'D':
          ReadTextValue(request.databaseName, kDatabaseNameCapacity);
          break;
        case 'P':
          ReadTextValue(request.personId, kIdentifierCapacity);
          break;
        case 'V':
          ReadView(request);
          break;
        case 'W':
          ReadWidth(request);
          break;
        default:
          // An unknown key goes together with the character after it (usually its "=").
          if (pos_ < text_.size()) ++pos_;
          break;
      }
    }
  }

 private:
  [[nodiscard]] bool At(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  void SkipEquals() {
    if (At('=')) ++pos_;
  }

  // Copies up to a separator or `capacity` characters; the scan goes on behind the last
  // character stored, so the rest of an over-long value is read as keys.
  void ReadTextValue(std::string& value, std::size_t capacity) {
    SkipEquals();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSeparator(text_[pos_]) && pos_ - start < capacity) ++pos_;
    value.assign(text_.substr(start, pos_ - start));
    const std::size_t last = value.find_last_not_of(' ');
    value.resize(last == std::string::npos ? 0 : last + 1);
  }

  void ReadView(PageRequest& request) {
    SkipEquals();
    if (pos_ < text_.size()) {
      if (const std::optional<ViewKind> view = ViewOfLetter(text_[pos_])) {
        request.view = *view;
        ++pos_;
      }
    }
    if (At('+')) {
      request.complete = true;
      ++pos_;
    }
  }

  // Digits up to the first other character; a number beyond 32 bits keeps the largest value.
  void ReadWidth(PageRequest& request) {
    SkipEquals();
    std::uint64_t width = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      width = width * 10 + static_cast<std::uint64_t>(text_[pos_] - '0');
      if (width > kLargestWidth) width = std::uint64_t{kLargestWidth} + 1;
      ++pos_;
    }
    request.width = width > kLargestWidth ? kLargestWidth : static_cast<std::uint32_t>(width);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// `value` without an escape that the cut of the query split: a "%" at its end, or "%" and one
// escape digit.
std::string_view WithoutSplitEscape(std::string_view value) {
  if (value.ends_with('%')) return value.substr(0, value.size() - 1);
  if (value.size() >= 2 && value[value.size() - 2] == '%' && EscapeDigitValue(value.back()) >= 0) {
    return value.substr(0, value.size() - 2);
  }
  return value;
}

// Takes the pieces of the raw query that begin with N or L out of `query` and decodes their
// values into the request: a surname must reach the page whole, whatever characters it holds.
// `cut`: the query was cut at its end.
std::string TakeSurnameKeys(std::string_view query, bool cut, PageRequest& request) {
  std::string rest;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = start;
    while (end < query.size() && !IsSeparator(query[end])) ++end;
    const std::string_view piece = query.substr(start, end - start);
    const char key = piece.empty() ? '\0' : AsciiUpper(piece.front());
    if (key == 'N' || key == 'L') {
      std::string_view encoded = piece.substr(piece.size() > 1 && piece[1] == '=' ? 2 : 1);
      if (cut && end == query.size()) encoded = WithoutSplitEscape(encoded);
      std::string value(encoded);
      DecodePercentEscapes(value);
      value.resize(std::min(value.find('\0'), value.size()));
      if (key == 'N') {
        request.surname = std::move(value);
        request.surnameGiven = true;
      } else {
        request.initial = std::move(value);
      }
    } else {
      rest.append(piece);
    }
    if (end < query.size()) rest.push_back(query[end]);
    start = end + 1;
  }
  return rest;
}

}  // namespace

void DecodePercentEscapes(std::string& text) {
  std::size_t write = 0;
  std::size_t read = 0;
  while (read < text.size()) {
    const char c = text[read];
    if (c == '%' && read + 2 < text.size()) {
      const int high = EscapeDigitValue(text[read + 1]);
      const int low = EscapeDigitValue(text[read + 2]);
      if (high >= 0 && low >= 0) {
        const int code = high * 16 + low;
        text[write++] = static_cast<char>(code > 255 ? ' ' : code);
        read += 3;
        continue;
      }
    }
    text[write++] = c;
    ++read;
  }
  text.resize(write);
}

PageRequest DecodeQuery(std::string_view query) {
  PageRequest request;
  request.rawQuery = std::string(CutToCapacity(query, kQueryCapacity));
  const bool cut = query.size() >= kQueryCapacity;
  std::string decoded = TakeSurnameKeys(request.rawQuery, cut, request);
  DecodePercentEscapes(decoded);
  QueryScanner(decoded).Scan(request);
  // A database name is used only as a plain file name inside the data directory.
  if (!IsNameInsideFolder(request.databaseName)) request.databaseName.clear();
  return request;
}

PageRequest DecodeRequest() {
  const std::optional<std::string> query = GetEnvironmentValue("QUERY_STRING", kQueryCapacity);
  return DecodeQuery(query ? std::string_view(*query) : std::string_view());
}
