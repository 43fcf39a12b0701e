/*
 * Turns a person's record tree into the name, years and link that pages show. The link writers
 * first take the privacy line out of the tree, which decides whether an anchor is written, then
 * take the name, and last read the birth and death years from what remains. The by-id functions
 * seek and read a record into a local tree and pass it on, so the lines taken out are lost only
 * from that tree. The variant argument selects between the CGI program's and the generator's text
 * forms.
 */
#include "gedcom/person.h"

#include <algorithm>

#include "foundation/bounded_text.h"
#include "gedcom/gedcom_lines.h"

namespace {

// Writes text taken from a request or a file into an attribute, with "&", "<", ">" and the
// double quote as character references.
void WriteEscaped(OutputSink& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view reference;
    switch (text[i]) {
      case '&':
        reference = "&amp;";
        break;
      case '<':
        reference = "&lt;";
        break;
      case '>':
        reference = "&gt;";
        break;
      case '"':
        reference = "&quot;";
        break;
      default:
        // Continues the for loop, not the switch: an ordinary character only lengthens the pending
        // run. For "a&b" the writes are "a", "&amp;" and, after the loop, "b".
        continue;
    }
    out.Write(text.substr(start, i - start));
    out.Write(reference);
    start = i + 1;
  }
  out.Write(text.substr(start));
}

std::string_view DatabaseName(const GedcomDatabase* db) {
  return db != nullptr ? std::string_view(db->name) : std::string_view();
}

// The name to show for a person: its NAME value, or the placeholder text when it has none.
std::string DisplayName(LanguageHandle language, RecordList* tree, ProgramVariant variant) {
  std::string name;
  // A name made of slashes alone, such as "//", is empty after formatting and so gets the
  // placeholder too.
  if (!TakeName(tree, &name, variant) || name.empty()) {
    name = GetText(language, "Brelok.NameNotRecorded");
  }
  return name;
}

// Takes the privacy line out of the tree; true when there was one.
bool TakePrivacy(RecordList* tree) {
  std::string ignored;
  return TakeSubRecordText("RESN PRIVACY", tree, &ignored);
}

}  // namespace

void FormatName(std::string* name, ProgramVariant variant) {
  const std::size_t first = name->find('/');
  if (first != std::string::npos) {
    // Without the space, "John/Smith/" would run together as "JohnSmith".
    if (first > 0 && (*name)[first - 1] != ' ') {
      (*name)[first] = ' ';
    } else {
      name->erase(first, 1);
    }
  }
  // Searches the text as already changed, so a lone slash is gone by now and nothing more is
  // removed. With three slashes the middle one stays: "A /B/C/" gives "A B/C".
  const std::size_t last = name->rfind('/');
  if (last != std::string::npos) name->erase(last, 1);
  if (variant == ProgramVariant::kCgi) {
    // For an empty or all-space name the search gives npos, and npos + 1 wraps to 0, so the whole
    // name is erased.
    name->erase(std::min(name->find_last_not_of(' ') + 1, name->size()));
  }
}

bool TakeName(RecordList* tree, std::string* name, ProgramVariant variant) {
  if (!TakeSubRecordText("NAME", tree, name)) return false;
  FormatName(name, variant);
  return true;
}

bool FindName(const RecordNode* tree, std::string* name, ProgramVariant variant) {
  if (!FindSubRecordText("NAME", tree, name)) return false;
  FormatName(name, variant);
  return true;
}

std::string EventYear(const RecordNode* tree, std::string_view tag, ProgramVariant variant) {
  std::string ignored;
  RecordList event;
  std::string date;
  // The date is looked up inside the event's own sub-records, so a DATE line elsewhere in the tree
  // is not used.
  if (!FindSubRecord(tag, tree, &ignored, &event) ||
      !FindSubRecordText("DATE", event.get(), &date)) {
    return {};
  }
  const std::size_t space = date.rfind(' ');
  if (variant == ProgramVariant::kGenerator) {
    return space == std::string::npos ? date : date.substr(space);
  }
  std::string year = space == std::string::npos ? date : date.substr(space + 1);
  const bool digitsOnly = !year.empty() && std::all_of(year.begin(), year.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
  return digitsOnly ? year : std::string();
}

std::string Lifespan(const RecordNode* tree, ProgramVariant variant) {
  const std::string birth = EventYear(tree, "BIRT", variant);
  const std::string death = EventYear(tree, "DEAT", variant);
  // The generator's years can carry a leading space, so "12 MAR 1850" and "3 MAY 1920" give " 1850
  // -  1920" there.
  if (!birth.empty()) return birth + " - " + death;
  if (!death.empty()) return "- " + death;
  return {};
}

void WritePersonLink(OutputSink& out, LanguageHandle language, const GedcomDatabase* db,
                     std::string_view id, bool showLifespan, RecordList* tree, std::uint32_t width,
                     std::uint32_t* budget) {
  const bool isPrivate = TakePrivacy(tree);
  if (!isPrivate) {
    out.Write("<a href=\"tolvar.cmd?D=");
    WriteEscaped(out, DatabaseName(db));
    out.Write("&P=");
    // Cut before escaping, so the capacity counts the identifier's own characters and no character
    // reference is split.
    WriteEscaped(out, CutToCapacity(id, kIdentifierCapacity));
    if (width > 0) {
      out.Write("&w=");
      out.WriteCard(width);
    }
    out.Write("\">");
  }
  std::string name = DisplayName(language, tree, ProgramVariant::kCgi);
  // Counts bytes of the name only, not the markup or life span. With a budget of 10, "John Smith
  // Jr." is written as "John Smith"; the next person sharing that budget gets an anchor with no
  // text.
  if (*budget < name.size()) {
    name.resize(*budget);
    *budget = 0;
  } else {
    *budget -= static_cast<std::uint32_t>(name.size());
  }
  out.Write(name);
  if (!isPrivate) out.Write("</a>");
  if (showLifespan) {
    out.Write("&nbsp;&nbsp;");
    out.Write(Lifespan(tree->get()));
  }
}

void WritePersonLinkById(OutputSink& out, LanguageHandle language, GedcomDatabase* db,
                         std::string_view id, std::uint32_t width) {
  std::uint32_t budget = kUnlimitedBudget;
  WritePersonLinkWithBudget(out, language, db, id, width, &budget);
}

void WritePersonLinkWithBudget(OutputSink& out, LanguageHandle language, GedcomDatabase* db,
                               std::string_view id, std::uint32_t width, std::uint32_t* budget) {
  RecordList tree;
  // The seek must come first, since the tree is read from the database's current position.
  SeekRecord(db, id);
  ReadRecordTree(db, &tree);
  WritePersonLink(out, language, db, id, false, &tree, width, budget);
}

void WriteStaticPersonLink(OutputSink& out, LanguageHandle language, const GedcomDatabase* db,
                           std::string_view id, bool showLifespan, bool otherFile,
                           RecordList* tree) {
  const bool isPrivate = TakePrivacy(tree);
  if (!isPrivate) {
    out.Write("<a href=");
    if (otherFile) {
      WriteEscaped(out, DatabaseName(db));
      out.Write(".html");
    }
    out.Write("#");
    WriteEscaped(out, CutToCapacity(id, kIdentifierCapacity));
    out.Write(">");
  }
  // Taking the name here does not disturb the life span below, which reads only the birth and
  // death events.
  out.Write(DisplayName(language, tree, ProgramVariant::kGenerator));
  if (!isPrivate) out.Write("</a>");
  if (showLifespan) {
    out.Write("&nbsp;&nbsp;");
    out.Write(Lifespan(tree->get(), ProgramVariant::kGenerator));
  }
}

void WriteStaticPersonLinkById(OutputSink& out, LanguageHandle language, GedcomDatabase* db,
                               std::string_view id, bool otherFile) {
  RecordList tree;
  SeekRecord(db, id);
  ReadRecordTree(db, &tree);
  WriteStaticPersonLink(out, language, db, id, false, otherFile, &tree);
}
