#include "render/image.h"

#include <string>

#include "foundation/ascii_case.h"
#include "foundation/html.h"

namespace {

// The path the web server serves the picture under: a path under "/images" (any letter case)
// as it is, any other its part after the last "/" under "/images/". Backslashes are not
// separators.
std::string SourcePath(const std::string& file) {
  std::string prefix = file.substr(0, 7);
  UpperCaseAscii(prefix);
  if (prefix == "/IMAGES") return file;
  const std::size_t slash = file.rfind('/');
  return "/images/" + (slash == std::string::npos ? file : file.substr(slash + 1));
}

}  // namespace

void WriteImage(const Page& page, RecordList* list, std::string_view heading, bool family) {
  std::string value;
  RecordList children;
  if (!TakeSubRecord("OBJE", list, &value, &children)) return;
  std::string file;
  if (!TakeSubRecordText("FILE", &children, &file) || file.empty()) return;
  const std::string path = SourcePath(file);
  std::string title;
  const bool hasTitle = TakeSubRecordText("TITL", &children, &title);
  OutputSink& out = page.out;
  out.Write("<img style=\"float: right;\" src=\"");
  WriteHtmlAttribute(out, path);
  out.Write("\" alt=\"");
  WriteHtmlAttribute(out, path);
  if (!family) {
    out.Write("\" title=\"");
    if (hasTitle) {
      WriteHtmlAttribute(out, title);
    } else {
      // The heading is page HTML already; only its quotes need references in an attribute.
      for (const char c : heading) {
        if (c == '"') {
          out.Write("&quot;");
        } else {
          out.WriteChar(c);
        }
      }
    }
  } else if (!title.empty()) {
    out.Write("\" title=\"");
    WriteHtmlAttribute(out, title);
  }
  out.WriteLine("\">");
}
