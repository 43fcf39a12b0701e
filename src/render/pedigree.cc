#include "render/pedigree.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/html.h"
#include "gedcom/record_kinds.h"
#include "render/person_links.h"
#include "render/person_names.h"
#include "render/privacy_rule.h"
#include "render/text_budget.h"

namespace {

// One chart being drawn: the page, its width and the prefix line that carries, for the lines
// still to come, the strokes and connectors of the generations drawn so far.
class Chart {
 public:
  Chart(const Page& page, std::uint32_t width)
      : page_(page),
        width_(width),
        prefix_(std::max<std::size_t>(std::size_t{width} + 1, 3), ' ') {}

  // Draws the person summarised by `person` with its connector at column `column`, and the
  // ancestors the room to the right allows. `budget` is the room the person's line has after
  // the prefix (column + budget = width); it may be 0 or less for a root in a tiny chart.
  void DrawPerson(std::string_view id, GedcomDatabase* database, const PersonSummary& person,
                  std::int64_t column, std::int64_t budget, bool root, bool fatherSide) {
    // The room an ancestor's line needs is that of the name the link shows.
    const std::string& name =
        !root && page_.privacy != nullptr && person.privacy.hidesName ? privateName_ : person.name;
    const std::int64_t needed =
        root ? 0 : static_cast<std::int64_t>(CharacterCount(name, page_.utf8)) + 5;
    const std::int64_t parents = column + needed;
    const bool drawsParents =
        needed < budget && ancestors_ < kMaxChartAncestors && person.hasParentFamily;
    FamilySummary family;
    GedcomDatabase* familyDatabase = database;
    if (drawsParents) {
      std::string familyId;
      ParsePointer(person.parentFamilyPointer, &familyDatabase, &familyId);
      family = LoadFamilySummary(page_, familyDatabase, familyId);
      At(parents) = ' ';
      if (family.hasHusband && !IsVoidPointer(family.husbandPointer)) {
        DrawParent(family.husbandPointer, true, familyDatabase, column, parents, root);
      }
    }
    OutputSink& out = page_.out;
    if (root) {
      if (drawsParents) {
        out.Write("  |----");
        WriteHtmlText(out, name);
        out.EndLine();
      }
    } else {
      At(column) = fatherSide ? '.' : '`';
      out.Write(std::string_view(prefix_).substr(0, static_cast<std::size_t>(column) + 1));
      WriteWithinBudget("--", &budget);
      if (!page_.style.chartCutsNames) {
        WritePersonLinkFromSummary(page_, database, id, person, nullptr);
      } else if (budget > 0) {
        auto room = static_cast<std::uint32_t>(budget);
        WritePersonLinkFromSummary(page_, database, id, person, &room);
        budget = room;
      }
      if (drawsParents) WriteWithinBudget("--|", &budget);
      out.EndLine();
    }
    At(column) = fatherSide ? '|' : ' ';
    if (drawsParents) {
      At(parents) = '|';
      if (family.hasWife && !IsVoidPointer(family.wifePointer)) {
        DrawParent(family.wifePointer, false, familyDatabase, column, parents, root);
      }
    }
  }

 private:
  // Draws the parent the family's HUSB (`father`) or WIFE line points to.
  void DrawParent(std::string_view pointer, bool father, GedcomDatabase* familyDatabase,
                  std::int64_t childColumn, std::int64_t parents, bool childIsRoot) {
    GedcomDatabase* database = familyDatabase;
    std::string id;
    ParsePointer(pointer, &database, &id);
    const PersonSummary parent = LoadPersonSummary(page_, database, id);
    if (!childIsRoot) {
      for (std::int64_t i = childColumn + 1; i < parents; ++i) At(i) = ' ';
    }
    ++ancestors_;
    DrawPerson(id, database, parent, parents, width_ - parents, false, father);
  }

  // Writes `text` whole in the generator's style; else character by character while there is
  // room, each taking one.
  void WriteWithinBudget(std::string_view text, std::int64_t* budget) {
    if (!page_.style.chartCutsNames) {
      page_.out.Write(text);
      return;
    }
    for (const char c : text) {
      if (*budget <= 0) return;
      page_.out.WriteChar(c);
      --*budget;
    }
  }

  char& At(std::int64_t column) { return prefix_[static_cast<std::size_t>(column)]; }

  const Page& page_;
  const std::string privateName_ = GetText(page_.language, kPrivateNameKey);
  const std::int64_t width_;
  std::string prefix_;
  std::uint32_t ancestors_ = 0;  // the ancestors drawn so far
};

// Writes the parent that the family's `tag` line (`pointer`) names: a link, or for "@VOID@" the
// unknown person with the PHRASE of that line, read from the family record (a rare case, which
// the summaries do not keep).
void WriteParent(const Page& page, std::string_view pointer, std::string_view tag,
                 GedcomDatabase* database, std::string_view familyId, DatabaseList* databases) {
  if (IsVoidPointer(pointer)) {
    const RecordList family = ReadRecordById(database, familyId);
    std::string value;
    const RecordNode* line = FindSubRecordNode(tag, family.get(), &value);
    WriteUnknownPerson(page, line != nullptr ? line->children.get() : nullptr);
    return;
  }
  GedcomDatabase* parentDatabase = database;
  std::string id;
  ParsePointer(pointer, &parentDatabase, &id);
  if (parentDatabase != database) RegisterDatabase(parentDatabase, databases);
  WritePersonLinkById(page, parentDatabase, id);
}

}  // namespace

void WritePedigree(const Page& page, std::string_view personId, GedcomDatabase* database,
                   const RecordNode* record) {
  const std::uint32_t width = ChartWidth(page);
  page.out.WriteLine("<PRE>");
  Chart chart(page, width);
  chart.DrawPerson(personId, database, SummarizePerson(page, record), 2, std::int64_t{width} - 2,
                   true, true);
  page.out.WriteLine("</PRE>");
}

void WriteParents(const Page& page, GedcomDatabase* database, std::string_view familyId,
                  DatabaseList* databases) {
  const FamilySummary family = LoadFamilySummary(page, database, familyId);
  OutputSink& out = page.out;
  bool fatherWritten = false;
  if (family.hasHusband) {
    out.Write("<p>");
    out.Write(GetText(page.language, "Person.Father"));
    out.Write(" &nbsp;");
    WriteParent(page, family.husbandPointer, "HUSB", database, familyId, databases);
    fatherWritten = true;
  }
  if (family.hasWife) {
    if (fatherWritten) out.Write("<br>");
    out.Write(GetText(page.language, "Person.Mother"));
    out.Write(" ");
    WriteParent(page, family.wifePointer, "WIFE", database, familyId, databases);
  }
}
