#include "render/image.h"

#include <algorithm>
#include <string>

#include "foundation/ascii_case.h"
#include "foundation/html.h"

namespace {

// True for a relative path that stays inside its folder: not empty, no "/" in front, no scheme
// (a ":" before the first "/"), no ".." part and no backslash.
bool IsInsidePath(std::string_view file) {
  if (file.empty() || file.front() == '/' || file.find('\\') != std::string_view::npos) {
    return false;
  }
  const std::size_t colon = file.find(':');
  if (colon != std::string_view::npos && colon < std::min(file.find('/'), file.size())) {
    return false;
  }
  std::size_t start = 0;
  while (start <= file.size()) {
    const std::size_t end = std::min(file.find('/', start), file.size());
    if (file.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string MediaSourcePath(const GedcomDatabase* database, std::string_view file) {
  std::string prefix(file.substr(0, 7));
  UpperCaseAscii(prefix);
  if (prefix == "/IMAGES") return std::string(file);
  if (database != nullptr && database->gedcom7 && IsInsidePath(file)) {
    return "/images/" + database->name + "/" + std::string(file);
  }
  const std::size_t slash = file.rfind('/');
  return "/images/" + std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

void WriteImage(const Page& page, RecordList* list, std::string_view heading, bool family,
                const GedcomDatabase* database) {
  std::string value;
  RecordList children;
  if (!TakeSubRecord("OBJE", list, &value, &children)) return;
  std::string file;
  if (!TakeSubRecordText("FILE", &children, &file) || file.empty()) return;
  const std::string path = MediaSourcePath(database, file);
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
