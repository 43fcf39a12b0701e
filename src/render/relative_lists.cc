// The person page and the lists of descendants and ancestors.
#include "render/relative_lists.h"

#include <array>
#include <utility>
#include <vector>

#include "foundation/bounded_text.h"
#include "foundation/html.h"
#include "gedcom/index_entry.h"
#include "gedcom/record_kinds.h"
#include "render/person_heading.h"
#include "render/person_links.h"
#include "render/person_section.h"
#include "render/pointers.h"
#include "render/view_form.h"

namespace {

constexpr std::string_view kIndentStep = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";

// Where a pointer value leads, starting from `from`: the database that holds the record (null
// when the pointer names a database that cannot be opened) and the record's identifier.
struct Target {
  GedcomDatabase* database = nullptr;
  std::string id;
};

Target Resolve(std::string_view value, GedcomDatabase* from) {
  Target target{.database = from, .id = {}};
  if (from != nullptr) ParsePointer(value, &target.database, &target.id);
  return target;
}

bool OnBranch(const BranchLink* link, const GedcomDatabase* database, std::string_view id) {
  for (; link != nullptr; link = link->up.get()) {
    if (link->database == database && SameIdentifier(link->personId, id)) return true;
  }
  return false;
}

// True when the entry's relatives are to be followed; then `*link` is the entry's own link of
// the branch, which the entries it creates carry.
bool Follow(const RelativeEntry& entry, std::shared_ptr<const BranchLink>* link) {
  if (entry.database == nullptr || entry.generation >= kMaxGeneration) return false;
  if (OnBranch(entry.branch.get(), entry.database, entry.personId)) return false;
  *link = std::make_shared<const BranchLink>(
      BranchLink{.database = entry.database, .personId = entry.personId, .up = entry.branch});
  return true;
}

void WriteIndent(OutputSink& out, std::uint32_t steps) {
  for (std::uint32_t i = 0; i < steps; ++i) out.Write(kIndentStep);
}

void WriteModeButton(const Page& page, const RequestContext& context, bool complete,
                     std::string_view view) {
  if (complete) {
    WriteViewForm(page, *context.database, context.personId, view,
                  GetText(page.language, "Person.NamesOnly", kButtonTextCapacity));
  } else {
    WriteViewForm(page, *context.database, context.personId, std::string(view) + "+",
                  GetText(page.language, "Person.Complete", kButtonTextCapacity));
  }
}

void WriteHeading(const Page& page, std::string_view key) {
  page.out.Write("<h2>");
  page.out.Write(GetText(page.language, key));
  page.out.WriteLine("</h2>");
}

// The start of an entry's names-only line: the indent of its generation and its label.
void WriteNamesOnlyLead(OutputSink& out, const RelativeEntry& entry) {
  WriteIndent(out, entry.generation);
  WriteHtmlText(out, entry.label);
  out.WriteLine("&nbsp;&nbsp;&nbsp;");
}

// A person whose pointer names a database that cannot be opened: no record and nothing to link
// to. Names only: the indented line with the text for a missing name; complete: the heading of a
// section with that text.
void WriteUnreachablePerson(const Page& page, const RelativeEntry& entry, bool complete,
                            std::string_view afterSection) {
  OutputSink& out = page.out;
  const std::string name = GetText(page.language, "Brelok.NameNotRecorded");
  if (complete) {
    out.Write("<hr>");
    WriteSectionHeading(page, entry.label, name);
    out.Write(afterSection);
    out.EndLine();
    return;
  }
  WriteNamesOnlyLead(out, entry);
  out.Write(name);
  out.WriteLine("&nbsp;&nbsp;");
}

// The person of a person entry: the full section of a copy of the record (complete) or the
// indented names-only line. `afterSection` ends the complete form.
void WritePersonEntry(const Page& page, RelativeEntry& entry, bool complete,
                      std::string_view afterSection) {
  OutputSink& out = page.out;
  out.Write("<br>");
  if (entry.database == nullptr) {
    WriteUnreachablePerson(page, entry, complete, afterSection);
    return;
  }
  if (complete) {
    out.Write("<hr>");
    RecordList copy = CopyTree(entry.record.get());
    const std::string heading = PersonHeading(page, copy.get());
    WritePersonSection(page, entry.personId, entry.database, &copy, entry.label, heading, nullptr);
    out.Write(afterSection);
    out.EndLine();
    return;
  }
  WriteNamesOnlyLead(out, entry);
  WritePersonLink(page, entry.database, entry.personId, /*showLifespan=*/true, &entry.record,
                  nullptr);
  out.EndLine();
}

// The work list of a relative list: a stack whose top is the front of the list.
class WorkList {
 public:
  explicit WorkList(RelativeEntry first) { entries_.push_back(std::move(first)); }

  [[nodiscard]] bool Empty() const { return entries_.empty(); }
  RelativeEntry TakeFront() {
    RelativeEntry front = std::move(entries_.back());
    entries_.pop_back();
    return front;
  }
  void PutFront(RelativeEntry entry) { entries_.push_back(std::move(entry)); }
  // Puts `created` at the front, in their order, ahead of everything already waiting.
  void PutFrontInOrder(std::vector<RelativeEntry>* created) {
    for (auto it = created->rbegin(); it != created->rend(); ++it) PutFront(std::move(*it));
    created->clear();
  }

 private:
  std::vector<RelativeEntry> entries_;
};

// Counts the people a list writes; false (after the closing line) once the limit is reached.
class EntryBudget {
 public:
  EntryBudget(const Page& page, std::uint32_t limit) : page_(page), limit_(limit) {}
  bool Take() {
    if (written_ < limit_) {
      ++written_;
      return true;
    }
    page_.out.Write("<p>");
    page_.out.Write(GetTextNumber(page_.language, "Tolvar.ListCut", limit_));
    page_.out.WriteLine("</p>");
    return false;
  }

 private:
  const Page& page_;
  std::uint32_t limit_;
  std::uint32_t written_ = 0;
};

RelativeEntry FirstEntry(RequestContext& context, std::string label) {
  RelativeEntry first;
  first.database = context.database;
  first.personId = context.personId;
  first.label = std::move(label);
  first.record = std::move(context.person);
  return first;
}

}  // namespace

void WritePersonView(const Page& page, RequestContext& context, std::string_view title) {
  constexpr ViewButton kButtons[] = {
      {"D", "Person.Descendants"},
      {"A", "Person.Ancestors"},
      {"E", "Person.Everyone"},
      {"G", "Person.ReallyEveryone"},
  };
  WriteViewButtons(page, *context.database, context.personId, kButtons);
  WritePersonSection(page, context.personId, context.database, &context.person, "", title, nullptr);
}

void WriteDescendants(const Page& page, RequestContext& context, bool complete,
                      std::uint32_t entryLimit) {
  OutputSink& out = page.out;
  WriteModeButton(page, context, complete, "D");
  WriteHeading(page, "Person.DirectDescendants");
  // Children are numbered across all families of one person: one counter per generation.
  std::array<std::uint32_t, kMaxGeneration + 1> childCounters{};
  WorkList work(FirstEntry(context, "1"));
  EntryBudget people(page, entryLimit);
  std::vector<RelativeEntry> created;
  while (!work.Empty()) {
    RelativeEntry entry = work.TakeFront();
    if (!entry.isFamily) {
      if (!people.Take()) return;
      WritePersonEntry(page, entry, complete, "<br>");
      std::shared_ptr<const BranchLink> link;
      if (!Follow(entry, &link)) continue;
      AppendWithinCapacity(entry.label, ".", kLineCapacity);
      std::string sex;
      TakeSubRecordText("SEX", &entry.record, &sex);
      const bool female = !sex.empty() && (sex.front() == 'F' || sex.front() == 'f');
      childCounters[entry.generation] = 0;
      std::string value;
      while (TakeRecordPointer("FAMS", &entry.record, &value)) {
        Target family = Resolve(value, entry.database);
        RelativeEntry familyEntry;
        familyEntry.record = ReadRecordById(family.database, family.id);
        familyEntry.database = family.database;
        familyEntry.personId = std::move(family.id);
        familyEntry.generation = entry.generation;
        familyEntry.label = entry.label;
        familyEntry.isFamily = true;
        familyEntry.spouseIsHusband = female;
        familyEntry.branch = link;
        created.push_back(std::move(familyEntry));
      }
      work.PutFrontInOrder(&created);
      continue;
    }
    std::string value;
    RecordList spouseLine;
    if (!complete && TakeSubRecord(entry.spouseIsHusband ? "HUSB" : "WIFE", &entry.record, &value,
                                   &spouseLine)) {
      const Target spouse = Resolve(value, entry.database);
      out.WriteLine("<br>");
      WriteIndent(out, entry.generation + 1);
      out.Write("<em>(+ ");
      if (IsVoidPointer(value)) {
        WriteUnknownPerson(page, spouseLine.get());
      } else if (spouse.database == nullptr) {
        out.Write(GetText(page.language, "Brelok.NameNotRecorded"));
      } else {
        WritePersonLinkById(page, spouse.database, spouse.id);
      }
      out.WriteLine(")</em>");
    }
    while (TakeRecordPointer("CHIL", &entry.record, &value)) {
      Target child = Resolve(value, entry.database);
      RelativeEntry childEntry;
      childEntry.record = ReadRecordById(child.database, child.id);
      childEntry.database = child.database;
      childEntry.personId = std::move(child.id);
      childEntry.generation = entry.generation + 1;
      childEntry.label = entry.label;
      AppendWithinCapacity(childEntry.label, std::to_string(++childCounters[entry.generation]),
                           kLineCapacity);
      childEntry.branch = entry.branch;
      created.push_back(std::move(childEntry));
    }
    work.PutFrontInOrder(&created);
  }
}

void WriteAncestors(const Page& page, RequestContext& context, bool complete,
                    std::uint32_t entryLimit) {
  WriteModeButton(page, context, complete, "A");
  WriteHeading(page, "Person.AncestorsDirect");
  // The first label is the person's SEX value as the file holds it, "?" without a SEX line.
  std::string sex;
  const bool hasSex = TakeSubRecordText("SEX", &context.person, &sex);
  WorkList work(FirstEntry(
      context, std::string(hasSex ? CutToCapacity(sex, kLineCapacity) : std::string_view("?"))));
  EntryBudget people(page, entryLimit);
  while (!work.Empty()) {
    RelativeEntry entry = work.TakeFront();
    if (!people.Take()) return;
    WritePersonEntry(page, entry, complete, "");
    std::shared_ptr<const BranchLink> link;
    if (!Follow(entry, &link)) continue;
    std::string value;
    if (!TakeRecordPointer("FAMC", &entry.record, &value)) continue;
    const Target family = Resolve(value, entry.database);
    RecordList familyRecord = ReadRecordById(family.database, family.id);
    // The father is put in front last, so that he and all his ancestors come before the mother.
    for (const auto& [tag, letter] :
         {std::pair<std::string_view, std::string_view>{"WIFE", "F"}, {"HUSB", "M"}}) {
      if (!TakeRecordPointer(tag, &familyRecord, &value)) continue;
      Target parent = Resolve(value, family.database);
      RelativeEntry parentEntry;
      parentEntry.record = ReadRecordById(parent.database, parent.id);
      parentEntry.database = parent.database;
      parentEntry.personId = std::move(parent.id);
      parentEntry.generation = entry.generation + 1;
      parentEntry.label = entry.label;
      AppendWithinCapacity(parentEntry.label, letter, kLineCapacity);
      parentEntry.branch = link;
      work.PutFront(std::move(parentEntry));
    }
  }
}
