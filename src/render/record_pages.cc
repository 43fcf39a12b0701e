#include "render/record_pages.h"

#include <array>
#include <utility>

#include "foundation/html.h"
#include "gedcom/gedcom_lines.h"
#include "render/citations.h"
#include "render/image.h"
#include "render/media.h"
#include "render/notes.h"
#include "render/person_links.h"
#include "render/person_section.h"
#include "render/pointers.h"
#include "render/privacy_rule.h"
#include "render/record_details.h"
#include "render/record_summaries.h"
#include "render/view_form.h"

namespace {

// The partners of a family: its first HUSB and WIFE lines that point to a record.
struct Partner {
  GedcomDatabase* database = nullptr;
  std::string id;
};

std::array<Partner, 2> PartnersOf(GedcomDatabase* database, const RecordNode* family) {
  std::array<Partner, 2> partners;
  constexpr std::array<std::string_view, 2> kTags = {"HUSB", "WIFE"};
  for (std::size_t i = 0; i < kTags.size(); ++i) {
    std::string pointer;
    if (!FindRecordPointer(kTags[i], family, &pointer)) continue;
    partners[i].database = database;
    ParsePointer(pointer, &partners[i].database, &partners[i].id);
    if (partners[i].database == nullptr) partners[i].id.clear();
  }
  return partners;
}

// The name a link shows for a partner, as page HTML (the private name or the placeholder of a
// missing one where the link would show them).
std::string PartnerName(const Page& page, const Partner& partner) {
  const PersonSummary summary = LoadPersonSummary(page, partner.database, partner.id);
  if (summary.privacy.hidesName) return HtmlText(GetText(page.language, kPrivateNameKey));
  if (summary.name.empty()) return HtmlText(GetText(page.language, "Brelok.NameNotRecorded"));
  return HtmlText(summary.name);
}

// The first word of the level-0 text ("NOTE" of "NOTE First line") and the text behind it.
std::string_view RecordValue(std::string_view recordText) {
  const std::size_t blank = recordText.find(' ');
  return blank == std::string_view::npos ? std::string_view() : recordText.substr(blank + 1);
}

void WriteHeading(const Page& page, std::string_view html) {
  page.out.Write("<h2>");
  page.out.Write(html);
  page.out.WriteLine("</h2>");
}

// What is left of a record after its own lines, and the list of the sources it cites.
void WriteRecordRest(const Page& page, GedcomDatabase* database, RecordList* record,
                     CitationList* citations) {
  WriteRecordEnd(page, database, record, citations);
  citations->WriteList(3);
}

// A note record: its first line (on the level-0 line) and its continuations as a note, with its
// media type; its citations marked behind it.
void WriteNoteRecord(const Page& page, RequestContext& context, RecordList* record,
                     CitationList* citations) {
  RecordList note = NewRecordNode("NOTE " + std::string(RecordValue(context.recordText)));
  RecordList* tail = &note->children;
  for (RecordList* link = record; *link;) {
    const std::string_view tag = LineTag((*link)->text);
    if (IsTag(tag, "CONT") || IsTag(tag, "CONC") || IsTag(tag, "MIME")) {
      *tail = std::move(*link);
      *link = std::move((*tail)->next);
      tail = &(*tail)->next;
      continue;
    }
    link = &(*link)->next;
  }
  const std::string marks = citations->TakeMarks(record);
  // The note is written as the notes of a person are, without their heading.
  WriteNotes(page, context.database, &note, "", 0);
  if (!marks.empty()) {
    page.out.Write("<p>");
    page.out.Write(marks);
    page.out.WriteLine("</p>");
  }
  WriteRecordRest(page, context.database, record, citations);
}

// A multimedia record: its picture or link, each further file as a link, then the rest.
void WriteMediaRecord(const Page& page, GedcomDatabase* database, RecordList* record,
                      CitationList* citations) {
  OutputSink& out = page.out;
  Medium medium;
  ReadMediumRecord(record, &medium);
  if (IsPicture(medium)) {
    out.Write("<p><img src=\"");
    WriteHtmlAttribute(out, MediaSourcePath(database, medium.file));
    out.Write("\" alt=\"");
    WriteHtmlAttribute(out, medium.title.empty() ? medium.file : medium.title);
    out.WriteLine("\"></p>");
  } else if (!medium.file.empty()) {
    WriteMediumLine(page, database, medium);
  }
  // GEDCOM 7 lets one record hold several files of the same medium.
  for (;;) {
    Medium further;
    ReadMediumRecord(record, &further);
    if (further.file.empty()) break;
    WriteMediumLine(page, database, further);
  }
  out.Write(citations->TakeMarks(record));
  WriteRecordRest(page, database, record, citations);
}

// A family: the couple as links with life spans, then the family's section, or, when a partner
// is private, the line that says the details are withheld.
void WriteFamilyRecord(const Page& page, RequestContext& context, RecordList* record) {
  OutputSink& out = page.out;
  const std::array<Partner, 2> partners = PartnersOf(context.database, record->get());
  FreeTree(record);
  bool withheld = false;
  bool first = true;
  out.Write("<p>");
  for (const Partner& partner : partners) {
    if (partner.id.empty()) continue;
    if (!first) out.Write("<br>");
    first = false;
    RecordList tree = ReadRecordById(partner.database, partner.id);
    // Judged on the record read for the link, before the link takes lines out of it.
    withheld = withheld || JudgeRecord(page, tree.get()).isPrivate;
    WritePersonLink(page, partner.database, partner.id, true, &tree, nullptr);
  }
  out.WriteLine("</p>");
  if (withheld) {
    out.Write("<p>");
    out.Write(GetText(page.language, "Person.DetailsWithheld"));
    out.WriteLine("</p>");
    return;
  }
  WriteFamilySection(page, 1, context.database, context.personId, {}, 0, nullptr);
}

}  // namespace

bool HasRecordPage(std::string_view recordText) {
  // A tag that merely begins with INDI is read as a person's record, as the design reads it.
  return RecordKindOf(recordText) != RecordKind::kIndividual && !StartsWithTag(recordText, "INDI");
}

std::string RecordPageTitle(const Page& page, RequestContext& context, RecordKind kind) {
  const RecordNode* record = context.person.get();
  switch (kind) {
    case RecordKind::kSource:
      return HtmlText(SourceTitleOf(record, context.personId));
    case RecordKind::kRepository:
    case RecordKind::kSubmitter:
      return HtmlText(RepositoryNameOf(record, context.personId));
    case RecordKind::kMedia: {
      RecordList copy = CopyTree(record);
      Medium medium;
      ReadMediumRecord(&copy, &medium);
      if (!medium.title.empty()) return HtmlText(medium.title);
      return HtmlText(medium.file.empty() ? context.personId : medium.file);
    }
    case RecordKind::kFamily: {
      std::string couple;
      for (const Partner& partner : PartnersOf(context.database, record)) {
        if (partner.id.empty()) continue;
        if (!couple.empty()) couple += " &amp; ";
        couple += PartnerName(page, partner);
      }
      if (couple.empty()) couple = HtmlText(context.personId);
      return GetTextWithHtml(page, "Record.Family", couple);
    }
    case RecordKind::kNote:
    case RecordKind::kSharedNote:
      return GetTextWithHtml(page, "Record.Note", HtmlText(context.personId));
    default:
      return GetTextWithHtml(page, "Record.Other", HtmlText(context.personId));
  }
}

void WriteRecordPage(const Page& page, RequestContext& context, RecordKind kind,
                     std::string_view title) {
  // The views a record that is not a person has: everyone in its database and in all linked ones.
  constexpr ViewButton kButtons[] = {{"E", "Person.Everyone"}, {"G", "Person.ReallyEveryone"}};
  WriteViewButtons(page, *context.database, "", kButtons);
  WriteHeading(page, title);
  RecordList* record = &context.person;
  GedcomDatabase* database = context.database;
  CitationList citations(page, database);
  switch (kind) {
    case RecordKind::kSource:
      WriteSourceDetails(page, database, record, &citations);
      citations.WriteList(3);
      break;
    case RecordKind::kRepository:
    case RecordKind::kSubmitter:
      WriteRepositoryDetails(page, database, record, &citations);
      citations.WriteList(3);
      break;
    case RecordKind::kMedia:
      WriteMediaRecord(page, database, record, &citations);
      break;
    case RecordKind::kFamily:
      WriteFamilyRecord(page, context, record);
      break;
    case RecordKind::kNote:
    case RecordKind::kSharedNote:
      WriteNoteRecord(page, context, record, &citations);
      break;
    default:
      // A record of a kind no page knows (an extension's own records): its lines raw.
      WriteRecordRest(page, database, record, &citations);
      break;
  }
  FreeTree(record);
}
