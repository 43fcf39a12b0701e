#include "render/person_section.h"

#include <array>
#include <span>
#include <string>

#include "foundation/ascii_case.h"
#include "foundation/bounded_text.h"
#include "foundation/html.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/index_entry.h"
#include "gedcom/record_kinds.h"
#include "render/change_stamps.h"
#include "render/citations.h"
#include "render/dates.h"
#include "render/event_details.h"
#include "render/fact_lines.h"
#include "render/image.h"
#include "render/media.h"
#include "render/no_events.h"
#include "render/notes.h"
#include "render/pedigree.h"
#include "render/person_heading.h"
#include "render/person_links.h"
#include "render/person_names.h"
#include "render/privacy_rule.h"
#include "render/raw_tree.h"
#include "render/record_summaries.h"

namespace {

// One row of the person's events, in the order they are written.
struct EventRow {
  std::string_view tag;
  std::string_view otherTag;  // taken when `tag` finds nothing; empty for none
  std::string_view key;       // followed by the key letter
  bool dateRequired;
  bool confirmation;
};

constexpr std::array<EventRow, 3> kEventsBeforeMigration = {{
    {"BIRT", "", "Person.Born.", true, false},
    {"CHR", "BAPM", "Person.Baptised.", false, false},
    {"CONF", "CONL", "Person.Confirmed.", false, true},
}};

constexpr std::array<EventRow, 3> kEventsAfterMigration = {{
    {"DEAT", "", "Person.Died.", true, false},
    {"BURI", "", "Person.Buried.", false, false},
    {"CREM", "", "Person.Cremated.", false, false},
}};

// The first letter of the SEX value in upper case (letters a to z), 0 when there is none.
char RawSexLetter(std::string_view sex) {
  // An empty value must be caught before front() is called. "female" gives F.
  if (sex.empty()) return 0;
  const char c = sex.front();
  return AsciiUpper(c);
}

// A missing or unknown sex uses the M texts; callers that must tell it from male keep the raw
// letter.
char KeyLetter(char rawSex) { return rawSex == 'F' ? 'F' : 'M'; }

std::string KeyWithLetter(std::string_view key, char letter) {
  std::string full(key);
  full.push_back(letter);
  return full;
}

// Writes one event whose sub-records are `*children` (consumed): its label and date and place,
// unless it records neither (or has no sub-records at all), then its age, cause and agency and the
// marks of its citations. An event that records neither date nor place but cites sources or tells
// a cause is written with the text for an event not recorded.
void WriteEvent(const Page& page, std::string_view key, char letter, bool dateRequired,
                RecordList* children, CitationList& citations) {
  if (!*children) return;
  const std::string extras = TakeEventExtras(page, children);
  const std::string marks = citations.TakeMarks(children);
  DatePlace dp;
  ReadDatePlace(children, &dp);
  if (dp.notRecorded && extras.empty() && marks.empty()) return;
  page.out.Write(GetText(page.language, KeyWithLetter(key, letter)));
  WriteDatePlace(page, dp, dateRequired);
  page.out.Write(extras);
  page.out.Write(marks);
  page.out.EndLine();
  page.out.Write("<br>");
}

void WriteEventRow(const Page& page, const EventRow& row, char letter, RecordList* record,
                   CitationList& citations) {
  std::string value;
  RecordList children;
  if (TakeSubRecord(row.tag, record, &value, &children) ||
      (!row.otherTag.empty() && TakeSubRecord(row.otherTag, record, &value, &children))) {
    WriteEvent(page, row.key, letter, row.dateRequired, &children, citations);
  }
}

void WriteEvents(const Page& page, char letter, RecordList* record, CitationList& citations) {
  for (const EventRow& row : kEventsBeforeMigration) {
    if (row.confirmation && !page.style.showsConfirmation) continue;
    WriteEventRow(page, row, letter, record, citations);
  }
  // Emigrations and immigrations in the order the record has them.
  std::string value;
  RecordList children;
  int which = 0;
  while (TakeEitherSubRecord("EMIG", "IMMI", record, &value, &children, &which)) {
    WriteEvent(page, which == 1 ? "Person.Emigrated." : "Person.Immigrated.", letter, true,
               &children, citations);
    FreeTree(&children);
  }
  for (const EventRow& row : kEventsAfterMigration) {
    WriteEventRow(page, row, letter, record, citations);
  }
}

// The CGI page's occupations: every OCCU up to the first empty one, each with its date phrase.
void WriteOccupations(const Page& page, RecordList* record, CitationList& citations) {
  std::string value;
  RecordList children;
  while (TakeSubRecord("OCCU", record, &value, &children) && !value.empty()) {
    page.out.Write("<br>");
    WriteHtmlText(page.out, value);
    std::string date;
    if (TakeSubRecordText("DATE", &children, &date) && !date.empty()) {
      page.out.Write(" (");
      page.out.Write(DatePhraseHtml(page.language, date));
      page.out.Write(")");
    }
    citations.WriteMarks(&children);
    page.out.EndLine();
  }
}

// The generator's occupation: the first OCCU only, without date.
void WriteFirstOccupation(const Page& page, RecordList* record, CitationList& citations) {
  std::string value;
  RecordList children;
  if (TakeSubRecord("OCCU", record, &value, &children) && !value.empty()) {
    WriteHtmlText(page.out, value);
    citations.WriteMarks(&children);
    page.out.WriteLine("<br>");
  }
}

// Takes the first SEX line and writes it: GEDCOM 7's X and U in words ("Person.Sex.X",
// "Person.Sex.U"), any other value as written. Gives the raw sex letter.
char WriteSex(const Page& page, RecordList* record, CitationList& citations) {
  std::string sex;
  RecordList children;
  TakeSubRecord("SEX", record, &sex, &children);
  if (sex.empty()) return 0;
  page.out.Write(GetText(page.language, "Person.Sex"));
  if (sex == "X" || sex == "U") {
    page.out.Write(GetText(page.language, "Person.Sex." + sex));
  } else {
    WriteHtmlText(page.out, sex);
  }
  citations.WriteMarks(&children);
  page.out.EndLine();
  return RawSexLetter(sex);
}

// The marks of the citations of the record itself and of its first name, which the heading
// carries.
std::string TakeHeadingMarks(RecordList* record, CitationList& citations) {
  RecordList* name = nullptr;
  for (RecordNode* node = record->get(); node != nullptr; node = node->next.get()) {
    if (StartsWithTag(node->text, "NAME")) {
      name = &node->children;
      break;
    }
  }
  // One line: a source cited for the record and for its name has one mark.
  return citations.TakeMarks(record, name);
}

// Removes the TRAN and LANG lines of `list` and of every line below, with their sub-records.
void RemoveTranslations(RecordList* list) {
  RecordList* link = list;
  while (*link) {
    const std::string_view tag = LineTag((*link)->text);
    if (IsTag(tag, "TRAN") || IsTag(tag, "LANG")) {
      RecordList removed = std::move(*link);
      *link = std::move(removed->next);
      continue;
    }
    RemoveTranslations(&(*link)->children);
    link = &(*link)->next;
  }
}

// Removes what a page never shows of a person or family record: GEDCOM 7's editors' identifiers
// (EXID, UID) and, in a GEDCOM 7 file, the translations (TRAN) and language tags (LANG) at every
// depth, since the main value is shown and translations are not repeated.
void RemoveHiddenLines(const GedcomDatabase* database, RecordList* record) {
  RecordList* link = record;
  while (*link) {
    const std::string_view tag = LineTag((*link)->text);
    const bool editors = IsEditorIdentifierTag(tag);
    const bool translation =
        database != nullptr && database->gedcom7 && (IsTag(tag, "TRAN") || IsTag(tag, "LANG"));
    if (editors || translation) {
      RecordList removed = std::move(*link);
      *link = std::move(removed->next);
      continue;
    }
    if (database != nullptr && database->gedcom7) RemoveTranslations(&(*link)->children);
    link = &(*link)->next;
  }
}

// Resolves a pointer of `database`'s record and registers the database it leads into.
GedcomDatabase* Resolve(std::string_view pointer, GedcomDatabase* database, DatabaseList* databases,
                        std::string* id) {
  // The pointer is read relative to the record's own database, and only a target elsewhere is
  // added to the list.
  GedcomDatabase* target = database;
  ParsePointer(pointer, &target, id);
  if (target != database) RegisterDatabase(target, databases);
  return target;
}

// Writes the person a HUSB, WIFE or CHIL line points to: a link, or for "@VOID@" the unknown
// person with the line's PHRASE.
void WritePointedPerson(const Page& page, std::string_view pointer,
                        const RecordNode* pointerChildren, GedcomDatabase* database,
                        DatabaseList* databases) {
  if (IsVoidPointer(pointer)) {
    WriteUnknownPerson(page, pointerChildren);
    return;
  }
  std::string id;
  GedcomDatabase* target = Resolve(pointer, database, databases, &id);
  WritePersonLinkById(page, target, id);
}

// One partner line of a family (HUSB or WIFE).
struct PartnerLine {
  std::string_view tag;
  std::string_view key;  // the label when the partner's SEX says neither M nor F
  bool present = false;
  std::string pointer;
  RecordList children;
  bool isPerson = false;  // it points to the person whose section this is
};

// Writes the partners' lines: HUSB and WIFE, taken in any case. The design hides the partner
// line of the person's own sex (HUSB for a man, WIFE for a woman; none for another SEX); when the
// person is a man or a woman and one line points to the person and the other does not, the
// person's own line is hidden instead, so that both partners of a same-sex couple are shown. Each
// partner shown is labelled by that partner's SEX (M "Person.Husband", F "Person.Wife"), else by
// the line's tag.
void WritePartners(const Page& page, const PersonRef& person, char rawSex, GedcomDatabase* database,
                   RecordList* family, DatabaseList* databases, bool* written) {
  std::array<PartnerLine, 2> lines;
  lines[0].tag = "HUSB";
  lines[0].key = "Person.Husband";
  lines[1].tag = "WIFE";
  lines[1].key = "Person.Wife";
  for (PartnerLine& line : lines) {
    line.present = TakeSubRecord(line.tag, family, &line.pointer, &line.children);
    if (!line.present || IsVoidPointer(line.pointer)) continue;
    GedcomDatabase* target = database;
    std::string id;
    ParsePointer(line.pointer, &target, &id);
    line.isPerson = target == person.database && SameIdentifier(id, person.id);
  }
  std::array<bool, 2> hidden = {rawSex == 'M', rawSex == 'F'};
  if ((rawSex == 'M' || rawSex == 'F') && lines[0].isPerson != lines[1].isPerson) {
    hidden = {lines[0].isPerson, lines[1].isPerson};
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    PartnerLine& line = lines[i];
    if (!line.present || hidden[i]) continue;
    if (*written) page.out.Write("<br>");
    if (IsVoidPointer(line.pointer)) {
      page.out.Write(GetText(page.language, line.key));
      WriteUnknownPerson(page, line.children.get());
    } else {
      std::string id;
      GedcomDatabase* target = Resolve(line.pointer, database, databases, &id);
      const PersonSummary partner = LoadPersonSummary(page, target, id);
      const std::string_view key = partner.sex == 'M'   ? "Person.Husband"
                                   : partner.sex == 'F' ? "Person.Wife"
                                                        : line.key;
      page.out.Write(GetText(page.language, key));
      WritePersonLinkFromSummary(page, target, id, partner, nullptr);
    }
    page.out.EndLine();
    *written = true;
  }
}

void WriteChildren(const Page& page, GedcomDatabase* database, RecordList* family,
                   DatabaseList* databases, bool written) {
  std::string pointer;
  RecordList pointerChildren;
  if (!TakeSubRecord("CHIL", family, &pointer, &pointerChildren)) return;
  OutputSink& out = page.out;
  if (written) out.Write("<p>");
  out.Write(GetText(page.language, "Person.Children"));
  out.EndLine();
  do {
    out.Write("<br>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
    WritePointedPerson(page, pointer, pointerChildren.get(), database, databases);
    out.EndLine();
  } while (TakeSubRecord("CHIL", family, &pointer, &pointerChildren));
  if (page.style.lineBreakAfterLastChild) out.Write("<br>");
}

// Writes the date and place of a divorce (or its filing) when it has sub-records, with the marks
// of its citations.
void WriteDivorceDate(const Page& page, RecordList* children, CitationList& citations) {
  if (!*children) return;
  const std::string extras = TakeEventExtras(page, children);
  const std::string marks = citations.TakeMarks(children);
  DatePlace dp;
  ReadDatePlace(children, &dp);
  WriteDatePlace(page, dp, true);
  page.out.Write(extras);
  page.out.Write(marks);
  page.out.EndLine();
}

// True when `list` holds a line of one of `kinds`.
bool HoldsFact(const RecordNode* list, std::span<const FactKind> kinds) {
  for (const RecordNode* node = list; node != nullptr; node = node->next.get()) {
    if (FindFactKind(kinds, LineTag(node->text)) != nullptr) return true;
  }
  return false;
}

void WriteDivorces(const Page& page, char letter, RecordList* family, CitationList& citations) {
  OutputSink& out = page.out;
  std::string value;
  RecordList children;
  if (page.style.divorces == DivorceForm::kDecreeOnly) {
    // The tag DIV matches a DIVF line too, which is then shown as a divorce.
    if (TakeSubRecord("DIV", family, &value, &children)) {
      out.Write("<p>");
      out.Write(GetText(page.language, KeyWithLetter("Person.Divorced.", letter)));
      WriteDivorceDate(page, &children, citations);
    }
    return;
  }
  if (TakeSubRecord("DIVF", family, &value, &children)) {
    out.Write("<br>");
    out.Write(GetText(page.language, "Family.DivorceFiled"));
    WriteDivorceDate(page, &children, citations);
  }
  // After DIVF, so that DIV does not take a filing.
  if (TakeSubRecord("DIV", family, &value, &children)) {
    out.Write("<br>");
    out.Write(GetText(page.language, KeyWithLetter("Family.Divorced.", letter)));
    WriteDivorceDate(page, &children, citations);
    out.Write("<br>");
  }
}

void WriteFamilyNumber(const Page& page, std::uint32_t number) {
  if (number <= 1) return;
  page.out.Write(" ");
  const std::string digits = std::to_string(number);
  // With a field of 3, number 2 gets two blanks of padding after the separating one, and 12 gets
  // one. Longer numbers are written whole.
  for (std::size_t i = digits.size(); i < page.style.familyNumberField; ++i) {
    page.out.Write(" ");
  }
  page.out.Write(digits);
}

}  // namespace

void WriteSectionHeading(const Page& page, std::string_view label, std::string_view heading) {
  OutputSink& out = page.out;
  out.Write("<h2>");
  if (!label.empty()) {
    out.Write("<font color=RED>");
    WriteHtmlText(out, label);
    out.Write("</font>&nbsp;&nbsp;&nbsp;");
  }
  out.Write(heading);
  out.WriteLine("</h2>");
}

void WritePersonSection(const Page& page, std::string_view personId, GedcomDatabase* database,
                        RecordList* record, std::string_view label, std::string_view heading,
                        DatabaseList* databases) {
  const PageStyle& style = page.style;
  OutputSink& out = page.out;
  std::string ownHeading;
  if (style.sectionMakesHeading) {
    ownHeading = PersonHeadingOfRecord(page, record->get());
    heading = ownHeading;
  }
  if (style.writesAnchor) {
    out.Write("<a name=\"");
    WriteHtmlAttribute(out, CutToCapacity(personId, kIdentifierCapacity));
    out.Write("\"></a>");
  }
  std::string value;
  if (JudgeRecord(page, record->get()).isPrivate) {
    WriteSectionHeading(page, label, heading);
    // One line, so that a visitor sees the page is whole and the details are withheld.
    out.Write("<p>");
    out.Write(GetText(page.language, "Person.DetailsWithheld"));
    out.WriteLine("</p>");
    FreeTree(record);
    return;
  }
  if (style.removesIgnorable) RemoveIgnorable(record);
  RemoveHiddenLines(database, record);
  if (style.showsPictures) WriteImage(page, record, heading, false, database);
  CitationList citations(page, database);
  const std::string headingMarks = TakeHeadingMarks(record, citations);
  if (headingMarks.empty()) {
    WriteSectionHeading(page, label, heading);
  } else {
    WriteSectionHeading(page, label, std::string(heading) + headingMarks);
  }
  RecordList aliasChildren;
  if (style.showsAlias && TakeSubRecord("ALIA", record, &value, &aliasChildren) && !value.empty()) {
    out.Write(GetText(page.language, "Person.Alias"));
    if (IsVoidPointer(value)) {
      WriteUnknownPerson(page, aliasChildren.get());
    } else {
      WriteHtmlText(out, value);
    }
    out.WriteLine("<br>");
  }
  FreeTree(&aliasChildren);
  char rawSex = 0;
  if (style.occupations == OccupationForm::kFirstBeforeSexPlain) {
    WriteFirstOccupation(page, record, citations);
    rawSex = WriteSex(page, record, citations);
  } else {
    rawSex = WriteSex(page, record, citations);
    WriteOccupations(page, record, citations);
  }
  out.Write("<P>");
  WriteEvents(page, KeyLetter(rawSex), record, citations);
  // Residences have lines of their own below; the generator leaves confirmations among the other
  // details.
  if (style.showsConfirmation) {
    WriteFactLines(page, database, PersonFactKinds(), {"RESI"}, record, &citations);
  } else {
    WriteFactLines(page, database, PersonFactKinds(), {"RESI", "CONF", "CONL"}, record, &citations);
  }
  WriteNoEvents(page, database, record, false);
  WritePedigree(page, personId, database, record->get());
  TakeName(record, &value, style);

  RecordList children;
  while (TakeSubRecord("RESI", record, &value, &children)) {
    out.Write(GetText(page.language, "Person.Residence"));
    const std::string marks = citations.TakeMarks(&children);
    WriteEventDetails(page, database, &children);
    out.Write(marks);
    out.EndLine();
    out.Write("<br>");
  }
  WriteFurtherMedia(page, database, record);
  if (TakeRecordPointer("FAMC", record, &value)) {
    std::string familyId;
    GedcomDatabase* familyDatabase = Resolve(value, database, databases, &familyId);
    WriteParents(page, familyDatabase, familyId, databases);
    out.EndLine();
  }
  for (std::uint32_t number = 1; TakeRecordPointer("FAMS", record, &value); ++number) {
    std::string familyId;
    GedcomDatabase* familyDatabase = Resolve(value, database, databases, &familyId);
    WriteFamilySection(page, number, familyDatabase, familyId, {database, personId}, rawSex,
                       databases);
  }
  WriteNotes(page, database, record, "Person.Notes", 3);
  // The person's own addresses are not shown (residences carry the addresses shown).
  while (TakeSubRecordText("ADDR", record, &value)) continue;
  WritePersonChangeStamp(page, record);
  if (*record) {
    out.Write("<h3>");
    out.Write(GetText(page.language, "Person.OtherDetails"));
    out.Write("</h3>");
    citations.WriteRawLines(record, 1);
  }
  citations.WriteList(3);
}

void WriteFamilySection(const Page& page, std::uint32_t number, GedcomDatabase* database,
                        std::string_view familyId, const PersonRef& person, char rawSex,
                        DatabaseList* databases) {
  const PageStyle& style = page.style;
  OutputSink& out = page.out;
  const char letter = KeyLetter(rawSex);
  out.Write("<h3>");
  out.Write(GetText(page.language, "Person.Family"));
  WriteFamilyNumber(page, number);
  RecordList family;
  SeekRecord(database, familyId);
  ReadRecordTree(database, &family);
  if (style.removesIgnorable) RemoveIgnorable(&family);
  RemoveHiddenLines(database, &family);
  CitationList citations(page, database);
  const std::string headingMarks = citations.TakeMarks(&family);
  if (style.changeStamps == ChangeStampForm::kParagraph) {
    WriteFamilyChangeStamp(page, &family);
    out.Write(headingMarks);
    out.Write("</h3>");
  } else {
    out.Write(headingMarks);
    out.Write("</h3>");
    WriteFamilyChangeStamp(page, &family);
  }
  if (style.showsPictures) WriteImage(page, &family, "", true, database);

  bool written = false;
  std::string value;
  RecordList children;
  if (TakeSubRecord("MARR", &family, &value, &children) && children) {
    const std::string extras = TakeEventExtras(page, &children);
    const std::string marks = citations.TakeMarks(&children);
    DatePlace dp;
    ReadDatePlace(&children, &dp);
    if (!dp.notRecorded || !extras.empty() || !marks.empty()) {
      out.Write(GetText(page.language, style.marriageKey));
      WriteDatePlace(page, dp, true);
      out.Write(extras);
      out.Write(marks);
      out.EndLine();
      written = true;
    }
  }
  FreeTree(&children);
  WritePartners(page, person, rawSex, database, &family, databases, &written);
  WriteChildren(page, database, &family, databases, written);
  WriteDivorces(page, letter, &family, citations);
  if (HoldsFact(family.get(), FamilyFactKinds())) out.Write("<br>");
  WriteFactLines(page, database, FamilyFactKinds(), {}, &family, &citations);
  WriteNoEvents(page, database, &family, true);
  WriteFurtherMedia(page, database, &family);
  WriteNotes(page, database, &family, "Person.MarriageNotes", 4);
  if (family) {
    out.Write("<h4>");
    out.Write(GetText(page.language, "Person.OtherMarriageDetails"));
    out.Write("</h4>");
    citations.WriteRawLines(&family, 1);
  }
  citations.WriteList(4);
}
