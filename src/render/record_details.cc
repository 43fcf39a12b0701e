/*
 * Writes source and repository records by taking each known line out of the sub-record list as it
 * is handled, so that whatever is left can be printed raw at the end. The order of calls matters
 * for that reason: WriteSourceDetails and WriteRepositoryDetails take their own lines first and
 * then pass the same list to WriteRecordEnd. WriteCitedSources loads each cited source and sends
 * it down the same path, with a citation list of its own.
 */
#include "render/record_details.h"

#include "foundation/html.h"
#include "gedcom/record_kinds.h"
#include "render/change_stamps.h"
#include "render/event_details.h"
#include "render/long_text.h"
#include "render/media.h"
#include "render/notes.h"
#include "render/person_links.h"
#include "render/pointers.h"
#include "render/web_links.h"

namespace {

// Writes the text of `key`, `value` as HTML text and "<br>" on a line of its own.
void WriteLabelled(const Page& page, std::string_view key, std::string_view value) {
  page.out.Write(GetText(page.language, key));
  WriteHtmlText(page.out, value);
  page.out.WriteLine("<br>");
}

// Takes every `tag` line with its continuations and writes each after the text of `key`.
void WriteLongTexts(const Page& page, std::string_view tag, std::string_view key,
                    RecordList* record) {
  std::string value;
  // Empty lines are taken as well but not written, so they do not turn up again among the raw
  // lines.
  while (TakeLongText(tag, record, &value)) {
    if (!value.empty()) WriteLabelled(page, key, value);
  }
}

// E-mail addresses as text, web addresses as links; fax numbers as text.
void WriteContacts(const Page& page, RecordList* record) {
  std::string value;
  while (TakeSubRecordText("EMAIL", record, &value)) {
    if (!value.empty()) WriteLabelled(page, "Record.Email", value);
  }
  while (TakeSubRecordText("FAX", record, &value)) {
    if (!value.empty()) WriteLabelled(page, "Record.Fax", value);
  }
  while (TakeSubRecordText("WWW", record, &value)) {
    if (value.empty()) continue;
    page.out.Write(GetText(page.language, "Record.Web"));
    WriteWebLink(page, value);
    page.out.WriteLine("<br>");
  }
}

// The address and telephone of a record or a repository, as residences write them.
void WriteAddress(const Page& page, GedcomDatabase* database, RecordList* record) {
  // The lines WriteEventDetails reads, in its order.
  RecordList lines;
  // `tail` is the slot for the next node: PHON follows ADDR when there is one and otherwise
  // becomes the head of the list. Only the first line of each tag is taken; further ones stay in
  // `*record`.
  RecordList* tail = &lines;
  std::string value;
  RecordList parts;
  if (TakeSubRecord("ADDR", record, &value, &parts)) {
    *tail = NewRecordNode("ADDR " + value);
    (*tail)->children = std::move(parts);
    tail = &(*tail)->next;
  }
  if (TakeSubRecordText("PHON", record, &value)) *tail = NewRecordNode("PHON " + value);
  if (!lines) return;
  WriteEventDetails(page, database, &lines);
  page.out.WriteLine("<br>");
}

// One repository of a source: its name (a link to its page in the CGI program), address and
// links, then the call numbers the source has there.
void WriteSourceRepository(const Page& page, GedcomDatabase* database, std::string_view value,
                           RecordList* children) {
  OutputSink& out = page.out;
  out.Write(GetText(page.language, "Source.Repository"));
  RecordList repository;
  GedcomDatabase* repositoryDatabase = database;
  std::string id;
  // Only a value that starts with "@" and names a record is looked up. For others `id` stays
  // empty, and the label is followed by no name, address or contacts, though call numbers and
  // notes are still written.
  if (!value.empty() && value.front() == '@' && !IsVoidPointer(value)) {
    ParsePointer(value, &repositoryDatabase, &id);
    repository = LoadRecordById(repositoryDatabase, id);
    // A pointer to a record of another kind counts as not found; its identifier is then written in
    // place of a name.
    if (repository && RecordKindOf(repository->text) != RecordKind::kRepository) repository.reset();
  }
  // Only the children are moved out, so `repository` itself stays set and still tells below
  // whether there is a record to link to.
  RecordList lines = repository ? std::move(repository->children) : RecordList();
  if (!id.empty()) {
    const std::string name = RepositoryNameOf(lines.get(), id);
    if (repository && page.style.links == LinkForm::kCgiProgram) {
      WriteRecordLinkStart(page, repositoryDatabase, id);
      WriteHtmlText(out, name);
      out.Write("</a>");
    } else {
      WriteHtmlText(out, name);
    }
  }
  out.WriteLine("<br>");
  if (lines) {
    std::string name;
    TakeSubRecordText("NAME", &lines, &name);
    // The repository's own lines go with the database it was found in, which a prefixed pointer
    // may have changed.
    WriteAddress(page, repositoryDatabase, &lines);
    WriteContacts(page, &lines);
  }
  std::string number;
  RecordList medium;
  // Call numbers come from the lines below the source's REPO line, not from the repository's
  // record, since they tell where this one source is kept there.
  while (TakeSubRecord("CALN", children, &number, &medium)) {
    out.Write(GetText(page.language, "Source.CallNumber"));
    WriteHtmlText(out, number);
    std::string kind;
    if (TakeSubRecordText("MEDI", &medium, &kind) && !kind.empty()) {
      out.Write(" (");
      WriteHtmlText(out, kind);
      out.Write(")");
    }
    out.WriteLine("<br>");
    FreeTree(&medium);
  }
  // These notes belong to the source's REPO line, so their pointers are read in the source's
  // database and not in `repositoryDatabase`.
  WriteNotes(page, database, children, "", 0);
}

}  // namespace

void WriteRecordEnd(const Page& page, GedcomDatabase* database, RecordList* record,
                    CitationList* citations) {
  WriteContacts(page, record);
  WriteFurtherMedia(page, database, record);
  WriteNotes(page, database, record, "Person.Notes", 3);
  WritePersonChangeStamp(page, record);
  // This must stay the last step: a line that an earlier step has not taken by now is written raw,
  // and the heading appears only when such lines exist.
  if (*record) {
    page.out.Write("<h3>");
    page.out.Write(GetText(page.language, "Person.OtherDetails"));
    page.out.Write("</h3>");
    citations->WriteRawLines(record, 1);
  }
}

std::string SourceTitleOf(const RecordNode* record, std::string_view id) {
  // TakeLongText removes the lines it reads, so it works on a copy and the caller's record keeps
  // its title.
  RecordList copy = CopyTree(record);
  std::string title;
  // An empty TITL counts as missing: with an empty TITL and "ABBR Parish reg." the title is
  // "Parish reg.", and with neither it is `id`.
  if ((!TakeLongText("TITL", &copy, &title) || title.empty()) &&
      (!TakeLongText("ABBR", &copy, &title) || title.empty())) {
    title = std::string(id);
  }
  return title;
}

std::string RepositoryNameOf(const RecordNode* record, std::string_view id) {
  std::string name;
  if (!FindSubRecordText("NAME", record, &name) || name.empty()) name = std::string(id);
  return name;
}

void WriteSourceDetails(const Page& page, GedcomDatabase* database, RecordList* record,
                        CitationList* citations) {
  OutputSink& out = page.out;
  // Done before any line is taken, so that no later step can write an ignorable one.
  if (page.style.removesIgnorable) RemoveIgnorable(record);
  std::string value;
  // The title is the heading; the short title follows when both are there.
  TakeLongText("TITL", record, &value);
  // Without a title the heading already shows the ABBR text (see SourceTitleOf). The ABBR line is
  // then still taken, but not written a second time.
  const bool hadTitle = !value.empty();
  if (TakeLongText("ABBR", record, &value) && hadTitle && !value.empty()) {
    WriteLabelled(page, "Source.ShortTitle", value);
  }
  WriteLongTexts(page, "AUTH", "Source.Author", record);
  WriteLongTexts(page, "PUBL", "Source.Publication", record);
  RecordList children;
  while (TakeSubRecord("DATA", record, &value, &children)) {
    RecordList event;
    // An event with value "BIRT", date "1820" and place "Leeds" is written as "BIRT, 1820, Leeds";
    // an absent or empty part is left out together with its comma.
    while (TakeSubRecord("EVEN", &children, &value, &event)) {
      out.Write(GetText(page.language, "Source.Events"));
      WriteHtmlText(out, value);
      std::string detail;
      if (TakeSubRecordText("DATE", &event, &detail) && !detail.empty()) {
        out.Write(", ");
        WriteHtmlText(out, detail);
      }
      if (TakeSubRecordText("PLAC", &event, &detail) && !detail.empty()) {
        out.Write(", ");
        WriteHtmlText(out, detail);
      }
      out.WriteLine("<br>");
      FreeTree(&event);
    }
    WriteLongTexts(page, "AGNC", "Source.Agency", &children);
    WriteNotes(page, database, &children, "", 0);
    // The DATA line has already left `*record`, so WriteRecordEnd would not see what remains below
    // it; it has to be written here.
    if (children) citations->WriteRawLines(&children, 1);
  }
  std::string text;
  while (TakeLongText("TEXT", record, &text)) {
    if (text.empty()) continue;
    out.WriteLine("<p>");
    WriteHtmlText(out, text);
    out.EndLine();
    out.WriteLine("</p>");
  }
  while (TakeSubRecord("REPO", record, &value, &children)) {
    WriteSourceRepository(page, database, value, &children);
    FreeTree(&children);
  }
  WriteRecordEnd(page, database, record, citations);
}

void WriteRepositoryDetails(const Page& page, GedcomDatabase* database, RecordList* record,
                            CitationList* citations) {
  if (page.style.removesIgnorable) RemoveIgnorable(record);
  std::string value;
  // The name is the heading above these details; taking the line keeps it out of the raw lines at
  // the end.
  TakeSubRecordText("NAME", record, &value);
  WriteAddress(page, database, record);
  WriteRecordEnd(page, database, record, citations);
}

void WriteCitedSources(const Page& page) {
  if (page.sources == nullptr || page.sources->Cited().empty()) return;
  OutputSink& out = page.out;
  out.Write("<h2>");
  out.Write(GetText(page.language, "Source.Heading"));
  out.WriteLine("</h2>");
  // Sources cited by the sources written here join the list while it is written.
  for (std::size_t i = 0; i < page.sources->Cited().size(); ++i) {
    // Copied, because writing this source may add to the list, and a reference into it might not
    // outlive that.
    const CitedSource source = page.sources->Cited()[i];
    RecordList record = LoadRecordById(source.database, source.id);
    // A source that cannot be loaded has no lines but still gets its anchor and its identifier as
    // heading, so links to it have a target.
    RecordList lines = record ? std::move(record->children) : RecordList();
    out.Write("<a name=\"");
    WriteHtmlAttribute(out, SourceAnchorName(page, source.database, source.id));
    out.Write("\"></a><h3>");
    WriteHtmlText(out, SourceTitleOf(lines.get(), source.id));
    out.WriteLine("</h3>");
    // Each source has its own list, bound to its own database; it is written after the details
    // because they file the marks in it.
    CitationList citations(page, source.database);
    WriteSourceDetails(page, source.database, &lines, &citations);
    citations.WriteList(4);
  }
}
