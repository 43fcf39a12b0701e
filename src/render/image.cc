#include "render/image.h"

#include <algorithm>
#include <string>

#include "foundation/ascii_case.h"
#include "foundation/html.h"
#include "gedcom/gedcom_lines.h"
#include "render/media.h"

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
                GedcomDatabase* database) {
  // The first OBJE that is a picture; the others stay for the list of media.
  RecordList* link = list;
  Medium medium;
  for (; *link; link = &(*link)->next) {
    std::string value = (*link)->text;
    if (!MatchTag(&value, "OBJE")) continue;
    RecordList children = CopyTree((*link)->children.get());
    if (ReadMedium(database, value, &children, &medium) && IsPicture(medium)) {
      break;
    }
  }
  if (!*link) return;
  RecordList taken = std::move(*link);
  *link = std::move(taken->next);
  const std::string path = MediaSourcePath(database, medium.file);
  OutputSink& out = page.out;
  out.Write("<img style=\"float: right;\" src=\"");
  WriteHtmlAttribute(out, path);
  out.Write("\" alt=\"");
  // A multimedia record's title describes the picture; the design's own OBJE lines give the path.
  WriteHtmlAttribute(out, medium.fromRecord && !medium.title.empty() ? medium.title : path);
  if (!family) {
    out.Write("\" title=\"");
    if (medium.hasTitle) {
      WriteHtmlAttribute(out, medium.title);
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
  } else if (!medium.title.empty()) {
    out.Write("\" title=\"");
    WriteHtmlAttribute(out, medium.title);
  }
  out.WriteLine("\">");
}
