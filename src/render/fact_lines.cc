/*
 * Writes the facts of the wanted kinds in a record as labelled HTML lines. WriteFactLines walks
 * the record's list, unlinks each such fact and hands its value and sub-records to WriteFactLine.
 * The steps there take the sub-records they understand out of one shared list, so their order
 * matters: what is still in the list at the end is printed raw.
 */
#include "render/fact_lines.h"

#include <array>

#include "foundation/html.h"
#include "render/ages.h"
#include "render/dates.h"
#include "render/long_text.h"
#include "render/notes.h"

namespace {

struct ExtraKey {
  std::string_view tag;
  std::string_view key;
};

// The order here is the order on the page: ages, then causes, then agencies, whatever their order
// in the record.
constexpr std::array<ExtraKey, 3> kExtras = {{
    {"AGE", "Event.Age"},
    {"CAUS", "Event.Cause"},
    {"AGNC", "Event.Agency"},
}};

bool IsLeft(std::string_view tag, std::initializer_list<std::string_view> leave) {
  for (const std::string_view left : leave) {
    if (IsTag(tag, left)) return true;
  }
  return false;
}

// An event's own value says only that it happened.
bool SaysOnlyThatItHappened(std::string_view value) {
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return value.empty() || value == "Y" || value == "y";
}

void WriteFactLine(const Page& page, GedcomDatabase* database, const FactKind& kind,
                   std::string_view value, RecordList* children, CitationList* citations) {
  OutputSink& out = page.out;
  std::string type;
  TakeSubRecordText("TYPE", children, &type);
  if (kind.labelFromType && !type.empty()) {
    WriteHtmlText(out, type);
    out.Write(": ");
  } else {
    out.Write(GetText(page.language, kind.labelKey));
  }
  // True once something follows the label; it decides whether the next piece needs a space or a
  // comma before it.
  bool written = false;
  if (kind.shape == FactShape::kAttribute || !SaysOnlyThatItHappened(value)) {
    WriteHtmlText(out, value);
    written = !value.empty();
  }
  if (!kind.labelFromType && !type.empty()) {
    out.Write(written ? " (" : "(");
    WriteHtmlText(out, type);
    out.Write(")");
    written = true;
  }
  DatePlace dp;
  TakeDatePlace(children, &dp);
  if (!dp.notRecorded) {
    if (written) out.Write(", ");
    WriteDatePlace(page, dp, false);
  }
  out.Write(TakeEventExtras(page, children));
  citations->WriteMarks(children);
  out.EndLine();
  out.Write("<br>");
  WriteNotes(page, database, children, "", 0);
  if (page.style.removesIgnorable) RemoveIgnorable(children);
  if (*children) {
    citations->WriteRawLines(children, 1);
    out.Write("<br>");
  }
}

}  // namespace

std::string TakeEventExtras(const Page& page, RecordList* event) {
  std::string html;
  std::string value;
  for (const ExtraKey& extra : kExtras) {
    while (TakeSubRecordText(extra.tag, event, &value)) {
      // An empty line has been taken out already, so it shows neither here nor among the raw
      // lines.
      if (value.empty()) continue;
      html.append(", ").append(GetText(page.language, extra.key));
      if (IsTag(extra.tag, "AGE")) {
        html.append(AgePhraseHtml(page.language, value));
      } else {
        AppendHtmlText(&html, value);
      }
    }
  }
  return html;
}

void WriteFactLines(const Page& page, GedcomDatabase* database, std::span<const FactKind> kinds,
                    std::initializer_list<std::string_view> leave, RecordList* record,
                    CitationList* citations) {
  // Points at the pointer that owns the current node, so a fact can be unlinked without knowing
  // the node before it.
  RecordList* link = record;
  while (*link) {
    RecordNode& node = **link;
    const std::string_view tag = LineTag(node.text);
    const FactKind* kind = FindFactKind(kinds, tag);
    if (kind == nullptr || IsLeft(tag, leave)) {
      link = &node.next;
      continue;
    }
    // Unlink the fact; the next line takes its place in the list.
    RecordList fact = std::move(*link);
    *link = std::move(fact->next);
    const std::string_view text = fact->text;
    // Skips the tag and the one character after it: "OCCU Miller" gives "Miller" from position 5.
    // A bare "OCCU" has only 4 characters, and substr(5) would throw, hence the length test.
    std::string value(text.size() > tag.size() ? text.substr(tag.size() + 1) : "");
    // An attribute's value (a census entry, a description) may go on over CONC and CONT lines.
    AppendContinuations(&fact->children, &value);
    WriteFactLine(page, database, *kind, value, &fact->children, citations);
  }
}
