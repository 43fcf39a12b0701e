/*
 * Drains a record's NO lines, writing each in list order. TakeNoLine detaches a line, and
 * EventKind decides between the event's own text and the general one. Date and notes are then
 * taken from the detached line's children.
 */
#include "render/no_events.h"

#include <string>

#include "foundation/html.h"
#include "gedcom/record_kinds.h"
#include "render/dates.h"
#include "render/notes.h"

namespace {

// Unlinks the first line of `*list` whose tag is NO; null when there is none.
RecordList TakeNoLine(RecordList* list) {
  // `link` addresses the pointer that holds the node, so the head unlinks like any later line.
  for (RecordList* link = list; *link; link = &(*link)->next) {
    if (!IsTag(LineTag((*link)->text), "NO")) continue;
    RecordList line = std::move(*link);
    *link = std::move(line->next);
    return line;
  }
  return nullptr;
}

// The event a NO line names, when the tables know it as an event.
const FactKind* EventKind(std::string_view tag) {
  // A tag found in one table but not as a plain event is still looked up in the other.
  for (const auto kinds : {PersonFactKinds(), FamilyFactKinds()}) {
    const FactKind* kind = FindFactKind(kinds, tag);
    if (kind != nullptr && kind->shape == FactShape::kEvent && !kind->labelFromType) return kind;
  }
  return nullptr;
}

}  // namespace

void WriteNoEvents(const Page& page, GedcomDatabase* database, RecordList* record,
                   bool inFamily) {
  OutputSink& out = page.out;
  for (RecordList line = TakeNoLine(record); line; line = TakeNoLine(record)) {
    if (inFamily) out.Write("<br>");
    // For "NO MARR" this cuts "NO", then the blank, leaving "MARR".
    std::string_view tag = std::string_view(line->text).substr(LineTag(line->text).size());
    while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    tag = LineTag(tag);
    const FactKind* kind = EventKind(tag);
    if (kind != nullptr) {
      out.Write(GetText(page.language, "NoEvent." + std::string(kind->tag)));
    } else {
      // The tag is record data, so it is escaped before it joins the HTML text.
      std::string html;
      AppendHtmlText(&html, tag);
      out.Write(GetTextA(page.language, "NoEvent.other", html));
    }
    std::string date;
    if (TakeSubRecordText("DATE", &line->children, &date) && !date.empty()) {
      out.Write(" (");
      if (page.style.eventDatesAsPhrases) {
        out.Write(DatePhraseHtml(page.language, date));
      } else {
        WriteHtmlText(out, date);
      }
      out.Write(")");
    }
    out.EndLine();
    if (!inFamily) out.Write("<br>");
    WriteNotes(page, database, &line->children, "", 0);
  }
}
