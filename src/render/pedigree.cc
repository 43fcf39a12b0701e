#include "render/pedigree.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/html.h"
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

  // Draws the person whose record is `record` with its connector at column `column`, and the
  // ancestors the room to the right allows. `budget` is the room the person's line has after
  // the prefix (column + budget = width); it may be 0 or less for a root in a tiny chart.
  void DrawPerson(std::string_view id, GedcomDatabase* database, const RecordNode* record,
                  std::int64_t column, std::int64_t budget, bool root, bool fatherSide) {
    std::string name;
    FindName(record, &name, page_.style);
    // The room an ancestor's line needs is that of the name the link shows.
    if (!root && page_.privacy != nullptr && JudgeRecord(page_, record).hidesName) {
      name = GetText(page_.language, kPrivateNameKey);
    }
    const std::int64_t needed =
        root ? 0 : static_cast<std::int64_t>(CharacterCount(name, page_.utf8)) + 5;
    const std::int64_t parents = column + needed;
    std::string familyPointer;
    const bool drawsParents = needed < budget && ancestors_ < kMaxChartAncestors &&
                              FindSubRecordText("FAMC", record, &familyPointer);
    RecordList family;
    GedcomDatabase* familyDatabase = database;
    if (drawsParents) {
      std::string familyId;
      ParsePointer(familyPointer, &familyDatabase, &familyId);
      SeekRecord(familyDatabase, familyId);
      ReadRecordTree(familyDatabase, &family);
      At(parents) = ' ';
      DrawParent("HUSB", &family, familyDatabase, column, parents, root);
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
        WritePersonLinkFromRecord(page_, database, id, record, nullptr);
      } else if (budget > 0) {
        auto room = static_cast<std::uint32_t>(budget);
        WritePersonLinkFromRecord(page_, database, id, record, &room);
        budget = room;
      }
      if (drawsParents) WriteWithinBudget("--|", &budget);
      out.EndLine();
    }
    At(column) = fatherSide ? '|' : ' ';
    if (drawsParents) {
      At(parents) = '|';
      DrawParent("WIFE", &family, familyDatabase, column, parents, root);
    }
  }

 private:
  // Draws the parent named by the family's first `tag` line (HUSB or WIFE), if any.
  void DrawParent(std::string_view tag, RecordList* family, GedcomDatabase* familyDatabase,
                  std::int64_t childColumn, std::int64_t parents, bool childIsRoot) {
    std::string pointer;
    if (!TakeSubRecordText(tag, family, &pointer)) return;
    GedcomDatabase* database = familyDatabase;
    std::string id;
    ParsePointer(pointer, &database, &id);
    RecordList parent;
    SeekRecord(database, id);
    ReadRecordTree(database, &parent);
    if (!childIsRoot) {
      for (std::int64_t i = childColumn + 1; i < parents; ++i) At(i) = ' ';
    }
    ++ancestors_;
    DrawPerson(id, database, parent.get(), parents, width_ - parents, false, tag == "HUSB");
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
  const std::int64_t width_;
  std::string prefix_;
  std::uint32_t ancestors_ = 0;  // the ancestors drawn so far
};

}  // namespace

void WritePedigree(const Page& page, std::string_view personId, GedcomDatabase* database,
                   const RecordNode* record) {
  const std::uint32_t width = ChartWidth(page);
  page.out.WriteLine("<PRE>");
  Chart chart(page, width);
  chart.DrawPerson(personId, database, record, 2, std::int64_t{width} - 2, true, true);
  page.out.WriteLine("</PRE>");
}

void WriteParents(const Page& page, GedcomDatabase* database, std::string_view familyId,
                  DatabaseList* databases) {
  RecordList family;
  SeekRecord(database, familyId);
  ReadRecordTree(database, &family);
  OutputSink& out = page.out;
  std::string pointer;
  bool fatherWritten = false;
  if (TakeSubRecordText("HUSB", &family, &pointer)) {
    GedcomDatabase* fatherDatabase = database;
    std::string id;
    ParsePointer(pointer, &fatherDatabase, &id);
    if (fatherDatabase != database) RegisterDatabase(fatherDatabase, databases);
    out.Write("<p>");
    out.Write(GetText(page.language, "Person.Father"));
    out.Write(" &nbsp;");
    WritePersonLinkById(page, fatherDatabase, id);
    fatherWritten = true;
  }
  if (TakeSubRecordText("WIFE", &family, &pointer)) {
    GedcomDatabase* motherDatabase = database;
    std::string id;
    ParsePointer(pointer, &motherDatabase, &id);
    if (motherDatabase != database) RegisterDatabase(motherDatabase, databases);
    if (fatherWritten) out.Write("<br>");
    out.Write(GetText(page.language, "Person.Mother"));
    out.Write(" ");
    WritePersonLinkById(page, motherDatabase, id);
  }
}
