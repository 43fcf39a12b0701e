// The pages of every person of one database and of all linked databases.
#include "render/index_pages.h"

#include <string>

#include "render/person_heading.h"
#include "render/person_links.h"
#include "render/person_section.h"
#include "render/record_summaries.h"
#include "render/view_form.h"

namespace {

// Texts of language keys on these pages are looked up into texts of this size.
constexpr std::size_t kIndexTextCapacity = 256;

// The complete page of a database keeps its memory bounded whatever the database's size, well
// within the web program's 64 MiB:
// - the summaries of the people and families its sections link to take at most this much
//   (record_summaries.h; a million people take about 40 MiB); the people beyond the budget are
//   read each time they are linked;
constexpr std::size_t kSummaryBudget = std::size_t{24} << 20;
// - the record index is held in memory while it is at most this large (about 800,000 records), and
//   searched by reads of its file beyond.
constexpr std::uint64_t kMostIndexInMemory = std::uint64_t{24} << 20;

void WriteKeyText(const Page& page, std::string_view key) {
  page.out.Write(GetText(page.language, key, kIndexTextCapacity));
}

// Resolves a pointer from `from` and registers its database when it is another one; the target
// (database null when it cannot be opened).
GedcomDatabase* RegisterTarget(std::string_view value, GedcomDatabase* from,
                               DatabaseList* databases, std::string* id) {
  GedcomDatabase* target = from;
  ParsePointer(value, &target, id);
  if (target != from) RegisterDatabase(target, databases);
  return target;
}

// Registers the databases of the family `value` points at and of the members named by `tags`.
void RegisterFamily(std::string_view value, GedcomDatabase* from, DatabaseList* databases,
                    std::initializer_list<std::string_view> tags, bool everyChild) {
  std::string familyId;
  GedcomDatabase* familyDatabase = RegisterTarget(value, from, databases, &familyId);
  if (familyDatabase == nullptr) return;
  RecordList family;
  SeekRecord(familyDatabase, familyId);
  ReadRecordTree(familyDatabase, &family);
  std::string member;
  std::string memberId;
  for (const std::string_view tag : tags) {
    if (TakeSubRecordText(tag, &family, &member)) {
      RegisterTarget(member, familyDatabase, databases, &memberId);
    }
  }
  while (everyChild && TakeSubRecordText("CHIL", &family, &member)) {
    RegisterTarget(member, familyDatabase, databases, &memberId);
  }
}

}  // namespace

void CollectPersonDatabases(GedcomDatabase* database, RecordList* person, DatabaseList* databases) {
  std::string value;
  if (TakeRecordPointer("FAMC", person, &value)) {
    RegisterFamily(value, database, databases, {"HUSB", "WIFE"}, /*everyChild=*/false);
  }
  while (TakeRecordPointer("FAMS", person, &value)) {
    RegisterFamily(value, database, databases, {"HUSB", "WIFE"}, /*everyChild=*/true);
  }
}

void WriteAllPeople(const Page& givenPage, GedcomDatabase* database, bool complete,
                    DatabaseList* databases) {
  // Every section of the complete page links to parents, ancestors, spouses and children, whose
  // summaries are kept instead of their records being read again for each link.
  RecordSummaries summaries(database, complete ? kSummaryBudget : 0);
  Page page = givenPage;
  if (complete) {
    page.summaries = &summaries;
    if (database->index != nullptr) LimitIndexInMemory(*database->index, kMostIndexInMemory);
  }
  OutputSink& out = page.out;
  std::uint32_t count = 0;
  std::uint32_t level = 0;
  std::string line;
  std::string id;
  RecordList person;
  ReadFirstLine(*database, &level, &line);
  while (NextIndividual(*database, &id, &person, &level, &line)) {
    ++count;
    if (complete) {
      const std::string heading = PersonHeading(page, person.get());
      {
        // Writing a person reads other records; the walk goes on from where it was.
        const ReadPositionGuard keep(*database);
        WritePersonSection(page, id, database, &person, "", heading, databases);
      }
      out.WriteLine("<br><hr>");
      continue;
    }
    if (databases != nullptr) {
      const ReadPositionGuard keep(*database);
      CollectPersonDatabases(database, &person, databases);
    }
    WritePersonLink(page, database, id, /*showLifespan=*/true, &person, nullptr);
    out.WriteLine("<br>");
  }
  // A walk that a failed read ended counted only some of the people: no total then.
  if (database->file != nullptr && database->file->ReadFailed()) return;
  out.Write("<p>");
  out.Write(GetTextNumber(page.language, "Person.Total", count, kIndexTextCapacity));
  out.WriteLine("</p>");
}

void WriteEveryone(const Page& page, RequestContext& context, bool complete) {
  if (!complete) {
    WriteViewForm(page, *context.database, context.personId, "E+",
                  GetText(page.language, "Person.Complete", kIndexTextCapacity));
    WriteSearchForm(page, *context.database, {});
  }
  page.out.Write("<h2>");
  WriteKeyText(page, "Person.AllPeople");
  page.out.WriteLine("</h2>");
  WriteAllPeople(page, context.database, complete, nullptr);
}

void WriteReallyEveryone(const Page& page, RequestContext& context, bool complete) {
  OutputSink& out = page.out;
  if (!complete) WriteSearchForm(page, *context.database, {});
  out.Write("<h2>");
  WriteKeyText(page, "Person.AllDatabases");
  out.WriteLine("</h2>");
  DatabaseList databases(context.database);
  // Databases registered while one is listed are appended and listed in their turn.
  for (std::size_t i = 0; i < databases.databases.size(); ++i) {
    GedcomDatabase* database = databases.databases[i];
    if (i > 0) out.WriteLine("<br><hr><hr>");
    out.Write("<h3>");
    WriteKeyText(page, "Tolvar.DatabaseName");
    out.Write(": ");
    WriteDatabaseName(out, *database);
    out.Write(".ged");
    out.WriteLine("</h3>");
    WriteAllPeople(page, database, complete, &databases);
  }
}
