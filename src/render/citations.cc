/*
 * Gathers citations while a section is written and prints them as a numbered list at its end.
 * TakeMarks pulls SOUR lines out of record trees and hands them to Add, which merges a citation
 * into an equal entry or appends a new one; an entry's place in `entries_` plus one is the number
 * readers see. WriteList uses up the details of the entries as it prints them, so it belongs after
 * the section's last mark and should run once. PageSources, which a page may lack, carries what
 * the sections share.
 */
#include "render/citations.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "foundation/bounded_text.h"
#include "foundation/html.h"
#include "gedcom/record_kinds.h"
#include "render/dates.h"
#include "render/long_text.h"
#include "render/notes.h"
#include "render/person_links.h"
#include "render/pointers.h"
#include "render/raw_tree.h"

namespace {

// Appends `more` at the end of the list `*list`.
void AppendList(RecordList* list, RecordList more) {
  // Walks the owning links themselves, not the nodes, so an empty list needs no special case: the
  // first link is then the one filled.
  RecordList* link = list;
  while (*link) link = &(*link)->next;
  *link = std::move(more);
}

// Writes a date of a citation as the page writes event dates.
void WriteDate(const Page& page, std::string_view date) {
  if (page.style.eventDatesAsPhrases) {
    page.out.Write(DatePhraseHtml(page.language, date));
  } else {
    WriteHtmlText(page.out, date);
  }
}

// Writes ". ", the label and `value` as HTML text.
void WritePart(const Page& page, std::string_view label, std::string_view value) {
  page.out.Write(". ");
  page.out.Write(label);
  WriteHtmlText(page.out, value);
}

// Appends the decimal digits of `n`.
void AppendNumber(std::string* html, std::size_t n) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and its error
  // code is not looked at.
  std::array<char, 20> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
  html->append(digits.data(), end);
}

// Appends the anchor of entry `number` of section `section`: "2.15".
void AppendAnchor(std::string* html, std::uint32_t section, std::size_t number) {
  // The point keeps section and number apart: section 1 with entry 12 gives "1.12", section 11
  // with entry 2 gives "11.2".
  AppendNumber(html, section);
  html->push_back('.');
  AppendNumber(html, number);
}

// The texts of a citation's DATA lines and its own TEXT lines, each once; the dates likewise.
struct CitationData {
  std::vector<std::string> dates;
  std::vector<std::string> texts;
};

// Keeps the order of first appearance and drops empty values. Merged citations often repeat a date
// or text, and this stops it from being printed twice.
void AddOnce(std::vector<std::string>* values, std::string value) {
  if (value.empty()) return;
  if (std::find(values->begin(), values->end(), value) != values->end()) return;
  values->push_back(std::move(value));
}

void TakeTexts(RecordList* list, CitationData* data) {
  std::string text;
  while (TakeLongText("TEXT", list, &text)) AddOnce(&data->texts, std::move(text));
}

CitationData TakeCitationData(RecordList* details) {
  CitationData data;
  std::string value;
  RecordList children;
  while (TakeSubRecord("DATA", details, &value, &children)) {
    while (TakeSubRecordText("DATE", &children, &value)) AddOnce(&data.dates, value);
    TakeTexts(&children, &data);
    // What else a DATA line holds (an event, an agency) stays with the citation's other lines.
    AppendList(details, std::move(children));
  }
  while (TakeSubRecordText("DATE", details, &value)) AddOnce(&data.dates, value);
  // Runs after the DATA lines are used up, so texts found under DATA come before those directly
  // below the citation.
  TakeTexts(details, &data);
  return data;
}

}  // namespace

SourceSummary ReadSourceSummary(GedcomDatabase* database, std::string_view id) {
  SourceSummary summary;
  if (database == nullptr || id.empty()) return summary;
  RecordList record = LoadRecordById(database, id);
  // A pointer may lead to a person or a note just as well; such a record is reported as not found,
  // and WriteTitle then writes no link.
  if (!record || RecordKindOf(record->text) != RecordKind::kSource) return summary;
  summary.found = true;
  RecordList* lines = &record->children;
  if (!TakeLongText("TITL", lines, &summary.title) || summary.title.empty()) {
    TakeLongText("ABBR", lines, &summary.title);
  }
  TakeLongText("AUTH", lines, &summary.author);
  TakeLongText("PUBL", lines, &summary.publication);
  return summary;
}

// ASCII letters are raised to capitals, so "@s1@" and "@S1@" share one summary and one place among
// the cited sources. The database name in front keeps equal identifiers of two databases apart.
std::string PageSources::Key(const GedcomDatabase* database, std::string_view id) {
  std::string key = database != nullptr ? database->name : std::string();
  key.push_back(':');
  for (const char c : CutToCapacity(id, kIdentifierCapacity)) {
    key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return key;
}

const SourceSummary& PageSources::Summary(GedcomDatabase* database, std::string_view id) {
  const std::string key = Key(database, id);
  const auto found = summaries_.find(key);
  if (found != summaries_.end()) return found->second;
  if (summaries_.size() >= mostSummaries_) {
    // Past the limit one slot is reused, so the reference returned here holds only until the next
    // uncached read. References into the map stay good, since inserting does not move its
    // elements.
    uncached_ = ReadSourceSummary(database, id);
    return uncached_;
  }
  return summaries_.emplace(key, ReadSourceSummary(database, id)).first->second;
}

void PageSources::NoteCited(GedcomDatabase* database, std::string_view id) {
  // When the key is known, emplace changes nothing, so the first citation fixes both the place in
  // the list and the spelling of the identifier.
  const auto [place, isNew] = citedIndex_.emplace(Key(database, id), cited_.size());
  if (isNew) cited_.push_back({database, std::string(CutToCapacity(id, kIdentifierCapacity))});
}

std::string SourceAnchorName(const Page& page, const GedcomDatabase* database,
                             std::string_view id) {
  std::string name = "source:";
  if (database != page.mainDatabase && database != nullptr) {
    name += database->name;
    name.push_back(':');
  }
  name += CutToCapacity(id, kIdentifierCapacity);
  return name;
}

CitationList::CitationList(const Page& page, GedcomDatabase* database)
    : page_(page),
      database_(database),
      section_(page.sources != nullptr ? page.sources->NextSection() : 1) {}

// Works out the source (a record, or a description in the line itself), then looks for an entry
// with the same database, identifier, text and page. S1 cited twice with page 4 gives one number;
// S1 with page 5 gets another.
std::size_t CitationList::Add(std::string_view value, RecordList children) {
  Entry entry;
  entry.database = database_;
  const std::string_view trimmed = TrimBlanks(value);
  if (!trimmed.empty() && trimmed.front() == '@' && !IsVoidPointer(trimmed)) {
    // The entry starts with the section's database, which ParsePointer can replace for a pointer
    // into another one. A void pointer takes neither branch and leaves identifier and text empty.
    ParsePointer(trimmed, &entry.database, &entry.id);
  } else if (!IsVoidPointer(trimmed)) {
    entry.text = std::string(trimmed);
    AppendContinuations(&children, &entry.text);
  }
  TakeLongText("PAGE", &children, &entry.page);
  if (page_.style.removesIgnorable) RemoveIgnorable(&children);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& other = entries_[i];
    if (other.database == entry.database && other.id == entry.id && other.text == entry.text &&
        other.page == entry.page) {
      // The details of an equal citation are joined to the first one's, so its notes and texts
      // still appear in the list under the shared number.
      AppendList(&other.details, std::move(children));
      return i + 1;
    }
  }
  entry.details = std::move(children);
  entries_.push_back(std::move(entry));
  return entries_.size();
}

void CitationList::AppendMark(std::size_t number, std::string* html) {
  Entry& entry = entries_[number - 1];
  html->append("<a ");
  // Only the first mark of an entry carries the name, as an anchor name must be unique on the
  // page. The link back from the list therefore leads to the first place that cites the source.
  if (!entry.marked) {
    html->append("name=\"cite");
    AppendAnchor(html, section_, number);
    html->append("\" ");
    entry.marked = true;
  }
  html->append("href=\"#source");
  AppendAnchor(html, section_, number);
  html->append("\">[");
  AppendNumber(html, number);
  html->append("]</a>");
}

std::string CitationList::TakeMarks(RecordList* list, RecordList* more) {
  std::string html;
  std::string value;
  RecordList children;
  // A line that cites one source twice (an export may repeat a citation, or cite it for the
  // record and for its name as well) shows its mark once.
  std::vector<std::size_t> numbers;
  for (RecordList* from : {list, more}) {
    while (from != nullptr && TakeSubRecord("SOUR", from, &value, &children)) {
      const std::size_t number = Add(value, std::move(children));
      children.reset();
      // Add has already merged the details of the repeated citation, so skipping the mark loses
      // nothing.
      if (std::find(numbers.begin(), numbers.end(), number) != numbers.end()) continue;
      numbers.push_back(number);
      AppendMark(number, &html);
    }
  }
  return html;
}

void CitationList::WriteMarks(RecordList* list) { page_.out.Write(TakeMarks(list)); }

void CitationList::WriteRawLines(RecordList* list, std::uint32_t indent) {
  WalkTree(list->get(), [&](RecordNode& node, std::size_t depth) {
    // The SOUR lines leave the node before its own line is written, so they become marks and not
    // raw lines. Only children are searched: a SOUR line at the top of `*list` is written raw
    // unless the caller took it out before.
    const std::string marks = TakeMarks(&node.children);
    WriteRawLineStart(page_, indent + depth);
    WriteRawLineText(page_, node.text);
    page_.out.Write(marks);
    page_.out.EndLine();
  });
  FreeTree(list);
}

void CitationList::WriteTitle(const Entry& entry) {
  OutputSink& out = page_.out;
  if (entry.id.empty()) {
    WriteHtmlText(out, entry.text);
    return;
  }
  // Declared outside the branch because `summary` may point to it until the end of the method.
  SourceSummary read;
  const SourceSummary* summary = nullptr;
  if (page_.sources != nullptr) {
    summary = &page_.sources->Summary(entry.database, entry.id);
  } else {
    read = ReadSourceSummary(entry.database, entry.id);
    summary = &read;
  }
  const std::string_view title =
      summary->title.empty() ? std::string_view(entry.id) : std::string_view(summary->title);
  // Without a source record there is nothing to link to, so the identifier stands as plain text.
  if (!summary->found) {
    WriteHtmlText(out, title);
    return;
  }
  if (page_.style.links == LinkForm::kGeneratedPages) {
    out.Write("<a href=#");
    WriteUnquotedAttribute(out, SourceAnchorName(page_, entry.database, entry.id));
    out.Write(">");
    // Noted only where a link to the page's own anchor has been written, so PageSources::Cited
    // names the sources whose anchors the end of the page must supply.
    if (page_.sources != nullptr) page_.sources->NoteCited(entry.database, entry.id);
  } else {
    WriteRecordLinkStart(page_, entry.database, entry.id);
  }
  WriteHtmlText(out, title);
  out.Write("</a>");
  if (!summary->author.empty()) {
    out.Write(", ");
    WriteHtmlText(out, summary->author);
  }
  if (!summary->publication.empty()) {
    out.Write(", ");
    WriteHtmlText(out, summary->publication);
  }
}

// A linear search is enough: WriteEntry asks for at most eight keys, namely four labels and four
// quality levels.
const std::string& CitationList::Label(std::string_view key) {
  for (const auto& [known, text] : labels_) {
    if (known == key) return text;
  }
  labels_.emplace_back(std::string(key), GetText(page_.language, key));
  return labels_.back().second;
}

// Each step takes its lines out of the details: dates and texts, then the quality, then the notes.
// What is left at the end is written raw, so a new step that shows a kind of line must come before
// that, or the line appears in raw form.
void CitationList::WriteEntry(std::size_t number, Entry& entry) {
  OutputSink& out = page_.out;
  std::string start = "<a name=\"source";
  AppendAnchor(&start, section_, number);
  // The mirror image of AppendMark: the name here is the target of the marks, and the link leads
  // to the name the first mark wrote. Both sides must build their anchors alike.
  start.append("\" href=\"#cite");
  AppendAnchor(&start, section_, number);
  start.append("\">[");
  AppendNumber(&start, number);
  start.append("]</a> ");
  out.Write(start);
  WriteTitle(entry);
  if (!entry.page.empty()) WritePart(page_, Label("Source.Page"), entry.page);
  const CitationData data = TakeCitationData(&entry.details);
  for (const std::string& date : data.dates) {
    out.Write(". ");
    out.Write(Label("Source.Date"));
    WriteDate(page_, date);
  }
  for (const std::string& text : data.texts) WritePart(page_, Label("Source.Text"), text);
  std::string quality;
  // One QUAY line is read here; a second one, which merged citations can bring, stays in the
  // details.
  if (TakeSubRecordText("QUAY", &entry.details, &quality) && !quality.empty()) {
    out.Write(". ");
    out.Write(Label("Source.Quality"));
    const std::string_view level = TrimBlanks(quality);
    // A single digit from 0 to 3 is replaced by a text of the language, "2" by that of
    // "Source.Quality.2"; anything else is shown as stored.
    if (level.size() == 1 && level[0] >= '0' && level[0] <= '3') {
      out.Write(Label(std::string("Source.Quality.") + level[0]));
    } else {
      WriteHtmlText(out, quality);
    }
  }
  out.EndLine();
  out.WriteLine("<br>");
  WriteNotes(page_, entry.database, &entry.details, "", 0);
  if (entry.details) {
    WriteRawTree(page_, entry.details.get(), 1);
    out.WriteLine("<br>");
    FreeTree(&entry.details);
  }
}

void CitationList::WriteList(int level) {
  if (entries_.empty()) return;
  OutputSink& out = page_.out;
  // The remainder keeps the level to one digit, as the heading tags are written with a single
  // character.
  const char digit = static_cast<char>('0' + level % 10);
  out.Write("<h");
  out.WriteChar(digit);
  out.Write(">");
  out.Write(GetText(page_.language, "Source.Heading"));
  out.Write("</h");
  out.WriteChar(digit);
  out.WriteLine(">");
  for (std::size_t i = 0; i < entries_.size(); ++i) WriteEntry(i + 1, entries_[i]);
}
