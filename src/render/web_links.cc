/*
 * Turns an address into a link only after its scheme has been checked, ignoring letter case and
 * surrounding blanks; both outcomes write the text HTML-escaped.
 */
#include "render/web_links.h"

#include "foundation/ascii_case.h"
#include "foundation/bounded_text.h"
#include "foundation/html.h"

namespace {

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiUpper(text[i]) != AsciiUpper(prefix[i])) return false;
  }
  return true;
}

}  // namespace

bool IsWebAddress(std::string_view url) {
  url = TrimBlanks(url);
  return StartsWithFolded(url, "http://") || StartsWithFolded(url, "https://");
}

void WriteWebLink(const Page& page, std::string_view url, std::string_view text) {
  OutputSink& out = page.out;
  if (text.empty()) text = url;
  if (!IsWebAddress(url)) {
    WriteHtmlText(out, text);
    return;
  }
  out.Write("<a href=\"");
  // Trimmed as in IsWebAddress, so the target begins with the very scheme that was checked; the
  // link text keeps its blanks.
  WriteHtmlAttribute(out, TrimBlanks(url));
  out.Write("\">");
  WriteHtmlText(out, text);
  out.Write("</a>");
}
