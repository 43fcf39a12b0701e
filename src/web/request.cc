#include "web/request.h"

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
  std::string decoded = request.rawQuery;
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
