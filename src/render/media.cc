#include "render/media.h"

#include <array>

#include "foundation/ascii_case.h"
#include "foundation/bounded_text.h"
#include "foundation/html.h"
#include "gedcom/record_kinds.h"
#include "render/image.h"
#include "render/pointers.h"
#include "render/web_links.h"

namespace {

// Image formats of GEDCOM 5.5 and 5.5.1 FORM values, and the subtypes of "image/…" media types
// of GEDCOM 7 that browsers show.
constexpr std::array<std::string_view, 14> kImageForms = {
    "bmp", "gif",  "jpg", "jpeg",    "png",  "tif",   "tiff",
    "pcx", "webp", "svg", "svg+xml", "avif", "pjpeg", "x-ms-bmp"};

// The value of `text` in lower case, letters a to z, with blanks trimmed.
std::string Folded(std::string_view text) {
  std::string folded(TrimBlanks(text));
  for (char& c : folded) c = AsciiLower(c);
  return folded;
}

// Takes the first FILE line with its FORM and TITL (the 5.5.1 and 7.0 places) into `*medium`;
// further FILE lines are freed.
void TakeFile(RecordList* lines, Medium* medium) {
  RecordList file;
  if (!TakeSubRecord("FILE", lines, &medium->file, &file)) return;
  medium->file = std::string(TrimBlanks(medium->file));
  RecordList form;
  std::string value;
  if (TakeSubRecord("FORM", &file, &value, &form)) medium->form = Folded(value);
  FreeTree(&form);
  if (!medium->hasTitle && TakeSubRecordText("TITL", &file, &value)) {
    medium->title = value;
    medium->hasTitle = true;
  }
  FreeTree(&file);
}

// The TITL and FORM written at the level of the OBJE line (5.5, and 5.5.1's inline form).
void TakeOwnTitleAndForm(RecordList* lines, Medium* medium) {
  std::string value;
  if (TakeSubRecordText("TITL", lines, &value)) {
    medium->title = value;
    medium->hasTitle = true;
  }
  if (TakeSubRecordText("FORM", lines, &value) && medium->form.empty())
    medium->form = Folded(value);
}

}  // namespace

void ReadMediumRecord(RecordList* record, Medium* medium) {
  TakeOwnTitleAndForm(record, medium);
  TakeFile(record, medium);
}

bool ReadMedium(GedcomDatabase* database, std::string_view value, RecordList* children,
                Medium* medium) {
  *medium = Medium();
  const std::string_view pointer = TrimBlanks(value);
  if (IsVoidPointer(pointer)) return false;
  if (pointer.empty() || pointer.front() != '@') {
    ReadMediumRecord(children, medium);
    return true;
  }
  // The pointer line's own title (GEDCOM 7) wins over the record's.
  std::string title;
  const bool ownTitle = TakeSubRecordText("TITL", children, &title);
  GedcomDatabase* target = database;
  std::string id;
  ParsePointer(pointer, &target, &id);
  RecordList record = LoadRecordById(target, id);
  if (!record || RecordKindOf(record->text) != RecordKind::kMedia) return false;
  ReadMediumRecord(&record->children, medium);
  medium->fromRecord = true;
  if (ownTitle) {
    medium->title = title;
    medium->hasTitle = true;
  }
  return true;
}

bool IsPicture(const Medium& medium) {
  if (medium.file.empty() || IsWebAddress(medium.file) || medium.form == "url") return false;
  if (medium.form.empty()) return true;
  std::string_view form = medium.form;
  if (form.starts_with("image/")) form.remove_prefix(6);
  for (const std::string_view image : kImageForms) {
    if (form == image) return true;
  }
  return false;
}

void WriteMediumLink(const Page& page, const GedcomDatabase* database, const Medium& medium) {
  const std::string_view text = medium.title.empty() ? medium.file : std::string_view(medium.title);
  const bool webAddress = medium.form == "url" || medium.file.find("://") != std::string::npos;
  if (webAddress) {
    // Only http and https addresses become links; anything else stays text.
    WriteWebLink(page, medium.file, text);
    return;
  }
  OutputSink& out = page.out;
  out.Write("<a href=\"");
  WriteHtmlAttribute(out, MediaSourcePath(database, medium.file));
  out.Write("\">");
  WriteHtmlText(out, text);
  out.Write("</a>");
}

void WriteMediumLine(const Page& page, const GedcomDatabase* database, const Medium& medium) {
  page.out.Write(GetText(page.language, "Media.Link"));
  WriteMediumLink(page, database, medium);
  page.out.WriteLine("<br>");
}

void WriteFurtherMedia(const Page& page, GedcomDatabase* database, RecordList* list) {
  OutputSink& out = page.out;
  std::string value;
  RecordList children;
  while (TakeSubRecord("OBJE", list, &value, &children)) {
    Medium medium;
    if (ReadMedium(database, value, &children, &medium) && !medium.file.empty()) {
      WriteMediumLine(page, database, medium);
    }
    FreeTree(&children);
  }
  while (TakeSubRecordText("WWW", list, &value)) {
    if (TrimBlanks(value).empty()) continue;
    out.Write(GetText(page.language, "Record.Web"));
    WriteWebLink(page, value);
    out.WriteLine("<br>");
  }
}
