/*
 * Escapes text for HTML and URLs in two ways: character references for element text and quoted
 * attributes, percent-encoding for URL components and unquoted attributes. Both writers scan byte
 * by byte and pass unchanged stretches to the sink whole, so UTF-8 sequences survive the first way
 * intact and become one "%XX" per byte in the second. The string-returning functions share the
 * same reference table, so their results agree with the sink versions.
 */
#include "foundation/html.h"

namespace {

// The character reference of c, or empty when c is written as it is. The double quote is
// replaced only when `quote` is set.
std::string_view Reference(char c, bool quote) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return quote ? "&quot;" : std::string_view();
    default:
      return {};
  }
}

// Writes `text` with the references of Reference, in runs between the replaced characters.
void WriteWithReferences(OutputSink& out, std::string_view text, bool quote) {
  // start marks the first byte not yet written. For "a<b" the sink receives "a", "&lt;" and, after
  // the loop, "b".
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view reference = Reference(text[i], quote);
    if (reference.empty()) continue;
    out.Write(text.substr(start, i - start));
    out.Write(reference);
    start = i + 1;
  }
  out.Write(text.substr(start));
}

bool IsAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Writes `text` with every byte that `keep` refuses as "%XX".
template <typename Keep>
void WritePercentEncoded(OutputSink& out, std::string_view text, Keep keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (keep(text[i])) continue;
    out.Write(text.substr(start, i - start));
    // Where char is signed, a byte from 0x80 up would be negative and index kHex out of range; as
    // unsigned, 0xE9 gives "%E9".
    const auto byte = static_cast<unsigned char>(text[i]);
    const char escaped[3] = {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
    out.Write(std::string_view(escaped, 3));
    start = i + 1;
  }
  out.Write(text.substr(start));
}

}  // namespace

void WriteHtmlText(OutputSink& out, std::string_view text) {
  WriteWithReferences(out, text, false);
}

void WriteHtmlAttribute(OutputSink& out, std::string_view text) {
  WriteWithReferences(out, text, true);
}

void WriteUrlComponent(OutputSink& out, std::string_view text) {
  WritePercentEncoded(out, text, [](char c) {
    return IsAlphanumeric(c) || c == '-' || c == '_' || c == '.' || c == '~';
  });
}

void WriteUnquotedAttribute(OutputSink& out, std::string_view text) {
  // Unlike WriteUrlComponent, this keeps ":" and encodes "~"; a space becomes "%20" in both.
  WritePercentEncoded(out, text, [](char c) {
    return IsAlphanumeric(c) || c == '-' || c == '_' || c == '.' || c == ':';
  });
}

void AppendHtmlText(std::string* html, std::string_view text) {
  // Reserves for the unescaped length only; references may still make the string grow.
  html->reserve(html->size() + text.size());
  for (const char c : text) {
    const std::string_view reference = Reference(c, false);
    if (reference.empty()) {
      html->push_back(c);
    } else {
      html->append(reference);
    }
  }
}

std::string HtmlText(std::string_view text) {
  std::string html;
  AppendHtmlText(&html, text);
  return html;
}

std::string HtmlAttributeText(std::string_view text) {
  std::string html;
  {
    OutputSink sink(&html);
    WriteHtmlAttribute(sink, text);
  }
  return html;
}
