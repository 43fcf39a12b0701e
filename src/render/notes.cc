#include "render/notes.h"

#include "foundation/html.h"
#include "render/pointers.h"
#include "render/shared_notes.h"

namespace {

// How many note pointers are followed in a row: a NOTE record that points to itself, or a ring
// of them, would otherwise be followed for ever.
constexpr int kMaxNoteIndirection = 8;

bool TakeNoteWithin(GedcomDatabase* database, RecordList* list, std::string* text,
                    RecordList* continuation, int indirections) {
  for (;;) {
    int which = 0;
    if (!TakeEitherSubRecord("NOTE", "SNOTE", list, text, continuation, &which)) return false;
    // An SNOTE line points to a shared note record; the SNOTE record itself (read below a
    // pointer) holds the text. GEDCOM 7's NOTE is always text: a value there that begins with
    // "@" was written "@@" and is no pointer.
    if (which == 2 && indirections == 0) {
      const std::string pointer = std::move(*text);
      if (!ReadSharedNote(database, pointer, text, continuation)) continue;
    } else if (which == 2) {
      MakeNotePlain(text, continuation);
    } else if (!text->empty() && text->front() == '@' &&
               (database == nullptr || !database->gedcom7)) {
      GedcomDatabase* noteDatabase = database;
      std::string id;
      ParsePointer(*text, &noteDatabase, &id);
      text->clear();
      FreeTree(continuation);
      if (indirections >= kMaxNoteIndirection) return false;
      // The NOTE record as one node: its own NOTE line, with its continuations below it.
      RecordList record = LoadRecordById(noteDatabase, id);
      if (!TakeNoteWithin(noteDatabase, &record, text, continuation, indirections + 1)) {
        return false;
      }
    } else {
      MakeNotePlain(text, continuation);
    }
    if (!text->empty() || *continuation) return true;
  }
}

// Writes the note's text and its continuation lines in the page's note form. A CONT value starts
// a new line, a CONC value continues the line it follows without any separator (a line end
// would show as a blank), so the CGI page's line end is written only before a "<br>" and at the
// end.
void WriteNoteLines(const Page& page, const std::string& text, RecordList* continuation) {
  OutputSink& out = page.out;
  WriteHtmlText(out, text);
  const bool lineEnds = page.style.notes == NoteForm::kLineBreaks;
  bool lineOpen = false;
  std::string line;
  bool isCont = false;
  while (TakeContinuation(continuation, &line, &isCont)) {
    if (isCont) {
      if (lineEnds && lineOpen) out.EndLine();
      out.Write("<br>");
    }
    WriteHtmlText(out, line);
    lineOpen = true;
  }
  if (lineOpen || !lineEnds) out.EndLine();
}

}  // namespace

bool TakeNote(GedcomDatabase* database, RecordList* list, std::string* text,
              RecordList* continuation) {
  return TakeNoteWithin(database, list, text, continuation, 0);
}

void WriteNotes(const Page& page, GedcomDatabase* database, RecordList* list,
                std::string_view headingKey, int level) {
  std::string text;
  RecordList continuation;
  if (!TakeNote(database, list, &text, &continuation)) return;
  OutputSink& out = page.out;
  if (!headingKey.empty()) {
    const char digit = static_cast<char>('0' + level % 10);
    out.Write("<h");
    out.WriteChar(digit);
    out.Write(">");
    out.Write(GetText(page.language, headingKey));
    out.Write("</h");
    out.WriteChar(digit);
    out.WriteLine(">");
  }
  do {
    out.WriteLine("<p>");
    WriteNoteLines(page, text, &continuation);
    FreeTree(&continuation);
    out.WriteLine("</p>");
  } while (TakeNote(database, list, &text, &continuation));
}
