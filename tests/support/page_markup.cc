/*
 * Checks a page or a whole response against fixed lists of what may appear, and returns a text
 * about the first thing outside them, or an empty text. FindResponseProblem splits the response at
 * its first empty line and has the header lines checked before the markup. FindMarkupProblem goes
 * from one "<" to the next, looks up the element and hands a start tag to CheckAttributes, which
 * moves the shared position behind the tag. Element and attribute names are put in lower case
 * before the lookup, because the table is in lower case.
 */
#include "support/page_markup.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace {

// An empty attribute list means that the element may carry no attribute at all.
struct AllowedElement {
  std::string_view name;
  std::initializer_list<std::string_view> attributes;
};

// The elements of the design's pages with the attributes each may carry, in lower case.
const std::array<AllowedElement, 22> kAllowedElements = {{
    {"html", {}},
    {"head", {}},
    {"title", {}},
    {"meta", {"http-equiv", "content", "name", "charset"}},
    {"body", {"text", "bgcolor", "link", "vlink", "alink"}},
    {"a", {"href", "name"}},
    {"form", {"method", "action"}},
    {"input", {"type", "name", "value"}},
    {"img", {"src", "alt", "title", "style"}},
    {"table", {"border", "cellpadding", "cellspacing", "rules", "width"}},
    {"tr", {"align", "valign"}},
    {"td", {"align", "valign", "colspan"}},
    {"font", {"color", "size", "style"}},
    {"h2", {}},
    {"h3", {"id"}},
    {"h4", {}},
    {"p", {}},
    {"br", {}},
    {"hr", {}},
    {"pre", {}},
    {"em", {}},
    {"b", {}},
}};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// These are the five characters that HTML counts as blanks; a vertical tab is not among them.
bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = Lower(c);
  return lowered;
}

// The pointer leads into the constant table, so it stays valid; null means that the element is not
// allowed.
const AllowedElement* FindElement(std::string_view name) {
  for (const AllowedElement& element : kAllowedElements) {
    if (element.name == name) return &element;
  }
  return nullptr;
}

bool Allows(const AllowedElement& element, std::string_view attribute) {
  for (std::string_view allowed : element.attributes) {
    if (allowed == attribute) return true;
  }
  return false;
}

// The attribute value as a browser's URL parser sees it: numeric character references and the
// named ones that can hide a scheme decoded, then blanks and control characters removed (the
// parser drops them inside a scheme), in lower case.
std::string UrlAsParsed(std::string_view value) {
  std::string decoded;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '&') {
      decoded.push_back(value[i]);
      continue;
    }
    // For "&#x6A;" the digits 6 and A give 106, the letter "j". i is then set to the semicolon,
    // and the loop's own step moves on to the character behind it.
    std::size_t at = i + 1;
    if (at < value.size() && value[at] == '#') {
      ++at;
      const bool hex = at < value.size() && (value[at] == 'x' || value[at] == 'X');
      if (hex) ++at;
      std::uint32_t code = 0;
      std::size_t digits = 0;
      while (at < value.size()) {
        const char c = Lower(value[at]);
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) break;
        // Once the code is past the Unicode range it stops growing, so a long row of digits cannot
        // wrap around 32 bits and come out as an ASCII letter. The remaining digits are still
        // consumed.
        if (code < 0x110000) code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        ++digits;
        ++at;
      }
      if (digits > 0) {
        // The semicolon is optional, since browsers also decode a numeric reference without it.
        if (at < value.size() && value[at] == ';') ++at;
        // A character outside ASCII cannot be part of a scheme, so "?" stands in for it;
        // UrlProblem takes that as the start of a query.
        decoded.push_back(code < 0x80 ? static_cast<char>(code) : '?');
        i = at - 1;
        continue;
      }
    }
    bool replaced = false;
    for (const auto& [name, replacement] :
         {std::pair<std::string_view, char>{"colon;", ':'}, {"tab;", '\t'}, {"newline;", '\n'},
          {"amp;", '&'}}) {
      // i + 1 is at most value.size(), so substr cannot throw, and a tail that is too short just
      // fails to match. The result is not decoded again: "&amp;colon;" becomes the plain text
      // "&colon;", not a colon.
      if (Lowered(value.substr(i + 1, name.size())) == name) {
        decoded.push_back(replacement);
        i += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) decoded.push_back('&');
  }
  std::string parsed;
  for (const char c : decoded) {
    // Filtering after the decoding also catches blanks written as references: "java&#9;script:"
    // becomes "javascript:". The cast keeps bytes from 0x80 up, which would be negative where char
    // is signed.
    if (static_cast<unsigned char>(c) > 0x20 && c != 0x7F) parsed.push_back(Lower(c));
  }
  return parsed;
}

// A URL attribute may be relative or name http or https; "javascript:", "data:" and any other
// scheme are refused.
std::string UrlProblem(std::string_view value) {
  const std::string url = UrlAsParsed(value);
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return {};
  // A colon behind the first "/", "?" or "#" belongs to the path, query or fragment and starts no
  // scheme. In "#source:x" the "#" is at 0 and the colon at 7, so the URL is relative.
  const std::size_t path = url.find_first_of("/?#");
  if (path != std::string::npos && path < colon) return {};
  const std::string_view scheme = std::string_view(url).substr(0, colon);
  if (scheme == "http" || scheme == "https") return {};
  return "a URL with the scheme \"" + std::string(scheme) + "\": " + std::string(value);
}

// An attribute added to kAllowedElements that holds a URL must be named here too, or its value is
// not checked.
bool IsUrlAttribute(std::string_view name) {
  return name == "href" || name == "src" || name == "action";
}

// Reads the attributes of a start tag from `at` to its ">" and checks them; `at` ends behind
// the ">" (or at the end of the text).
std::string CheckAttributes(std::string_view html, std::size_t* at, const AllowedElement& element) {
  // i is a working copy. The caller's position is written back when the tag ends or the text runs
  // out; on a refused attribute it stays as it was, and the caller stops there.
  std::size_t i = *at;
  for (;;) {
    while (i < html.size() && (IsHtmlSpace(html[i]) || html[i] == '/')) ++i;
    if (i >= html.size()) {
      *at = i;
      return "a tag <" + std::string(element.name) + " that is never closed";
    }
    if (html[i] == '>') {
      *at = i + 1;
      return {};
    }
    const std::size_t nameStart = i;
    ++i;  // a first "=" belongs to the name
    while (i < html.size() && !IsHtmlSpace(html[i]) && html[i] != '/' && html[i] != '>' &&
           html[i] != '=') {
      ++i;
    }
    const std::string name = Lowered(html.substr(nameStart, i - nameStart));
    while (i < html.size() && IsHtmlSpace(html[i])) ++i;
    // An attribute without "=" keeps this empty value and still has its name checked.
    std::string_view value;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && IsHtmlSpace(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const char quote = html[i];
        // Searching for the same quote lets the value hold ">" or the other kind of quote without
        // ending the tag.
        const std::size_t end = html.find(quote, i + 1);
        if (end == std::string_view::npos) {
          *at = html.size();
          return "an attribute value that is never closed in <" + std::string(element.name);
        }
        value = html.substr(i + 1, end - i - 1);
        i = end + 1;
      } else {
        // A "/" does not end an unquoted value, so href=a/b gives "a/b", though between attributes
        // a slash is skipped.
        const std::size_t start = i;
        while (i < html.size() && !IsHtmlSpace(html[i]) && html[i] != '>') ++i;
        value = html.substr(start, i - start);
      }
    }
    // No table entry lists such a name, so Allows would refuse it as well; testing it first gives
    // the more telling message.
    if (name.starts_with("on")) return "an event attribute " + name + " in <" + std::string(element.name);
    if (!Allows(element, name)) {
      return "the attribute " + name + " in <" + std::string(element.name) + ">";
    }
    if (IsUrlAttribute(name)) {
      std::string problem = UrlProblem(value);
      if (!problem.empty()) return problem;
    }
  }
}

bool IsDigits(std::string_view text, std::size_t count) {
  if (text.size() != count) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
bool IsHttpDate(std::string_view date) {
  constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu",
                                                     "Fri", "Sat", "Sun"};
  constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The length comes first because the fixed positions below rely on it: the day is at 5, the
  // month at 8, the year at 12, the time at 17 and " GMT" at 25. The form is checked, not the
  // ranges of the numbers.
  if (date.size() != 29) return false;
  bool day = false;
  for (std::string_view name : kDays) day = day || date.substr(0, 3) == name;
  bool month = false;
  for (std::string_view name : kMonths) month = month || date.substr(8, 3) == name;
  return day && month && date.substr(3, 2) == ", " && IsDigits(date.substr(5, 2), 2) &&
         date[7] == ' ' && date[11] == ' ' && IsDigits(date.substr(12, 4), 4) &&
         date[16] == ' ' && IsDigits(date.substr(17, 2), 2) && date[19] == ':' &&
         IsDigits(date.substr(20, 2), 2) && date[22] == ':' && IsDigits(date.substr(23, 2), 2) &&
         date.substr(25) == " GMT";
}

bool IsCharsetToken(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  for (const char c : name) {
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '_' && c != '.' &&
        c != ':') {
      return false;
    }
  }
  return true;
}

// "Status: 404 Not Found": three digits, then words of letters and blanks.
bool IsStatusLine(std::string_view line) {
  constexpr std::string_view kLead = "Status: ";
  if (!line.starts_with(kLead)) return false;
  line.remove_prefix(kLead.size());
  // Five characters are the least that fit: three digits, a blank and one character of the reason.
  // The size test also guards the access to line[3].
  if (line.size() < 5 || !IsDigits(line.substr(0, 3), 3) || line[3] != ' ') return false;
  for (const char c : line.substr(4)) {
    if (!IsAsciiLetter(c) && c != ' ' && c != '-') return false;
  }
  return true;
}

bool IsKnownHeaderLine(std::string_view line) {
  constexpr std::string_view kModified = "Last-Modified: ";
  constexpr std::string_view kType = "Content-type: text/html; charset=";
  // Once a prefix fits, its value alone decides. The other lines must match to the letter,
  // including upper and lower case.
  if (line.starts_with(kModified)) return IsHttpDate(line.substr(kModified.size()));
  if (line.starts_with(kType)) return IsCharsetToken(line.substr(kType.size()));
  return line == "Cache-Control: max-age=3600, must-revalidate" ||
         line == "Cache-Control: no-store" || line == "Retry-After: 10" || IsStatusLine(line);
}

}  // namespace

std::string FindMarkupProblem(std::string_view html) {
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    ++i;
    if (i >= html.size()) return {};
    const char next = html[i];
    if (next == '!' || next == '?') return "a comment or declaration at byte " + std::to_string(i);
    const bool endTag = next == '/';
    if (endTag) ++i;
    // i stays on the character behind "<", so in "<<b>" the search goes on with the second "<" and
    // still finds the element.
    if (i >= html.size() || !IsAsciiLetter(html[i])) {
      if (endTag) return "a malformed end tag at byte " + std::to_string(i);
      continue;  // "<" not followed by a letter is text to a browser
    }
    const std::size_t nameStart = i;
    while (i < html.size() && !IsHtmlSpace(html[i]) && html[i] != '/' && html[i] != '>') ++i;
    const std::string name = Lowered(html.substr(nameStart, i - nameStart));
    const AllowedElement* element = FindElement(name);
    if (element == nullptr) return "the element <" + name + ">";
    if (endTag) {
      // An end tag has its name checked, but whatever follows up to the next ">" is skipped.
      const std::size_t close = html.find('>', i);
      if (close == std::string_view::npos) return "an end tag </" + name + " never closed";
      i = close + 1;
      continue;
    }
    // This moves i behind the closing ">", so a "<" inside a quoted value is not taken for a new
    // tag.
    std::string problem = CheckAttributes(html, &i, *element);
    if (!problem.empty()) return problem;
  }
  return {};
}

std::string FindHeaderProblem(std::string_view headers) {
  while (!headers.empty()) {
    const std::size_t end = headers.find("\r\n");
    // Without a further "\r\n", end is npos and substr takes the whole rest as the last line.
    const std::string_view line = headers.substr(0, end);
    // The split is at "\r\n" pairs, so a "\r" or "\n" found here stands alone and could be read as
    // another line break. An empty line between headers is refused too, as it matches no known
    // line.
    if (line.find_first_of("\r\n") != std::string_view::npos || !IsKnownHeaderLine(line)) {
      return "the header line \"" + std::string(line) + "\"";
    }
    if (end == std::string_view::npos) break;
    headers.remove_prefix(end + 2);
  }
  return {};
}

std::string FindResponseProblem(std::string_view response) {
  // The first empty line ends the headers; later ones belong to the page. The last header line is
  // passed on without its "\r\n", and the markup starts four bytes further on.
  const std::size_t end = response.find("\r\n\r\n");
  if (end == std::string_view::npos) return "no empty line after the header lines";
  std::string problem = FindHeaderProblem(response.substr(0, end));
  if (!problem.empty()) return problem;
  return FindMarkupProblem(response.substr(end + 4));
}
