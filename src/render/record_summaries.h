// What a page shows of a relative it only links to, and a store that keeps it for a run that
// writes many pages.
//
// A person's section links to parents, ancestors in the chart, spouses and children. Of each it
// needs only a short summary: the name, the privacy verdict and the pointer to the family the
// person is a child of (the chart climbs through it); of a family only its husband and wife. The
// generator writes every person of a database, so without a store each person's record is read
// again for every section that links to it: about ten record reads per person. With a
// `RecordSummaries` lent through Page::summaries, a summary is made once from the record and then
// served from memory. The store holds its summaries in compact form and stops taking new ones at
// a byte budget fixed when it is made: a database too large for it is still written whole, the
// records beyond the budget are then read as without a store.
//
// A summary is made by the same functions that write from a record, so a page is the same byte
// for byte with and without a store. A store keeps the records of one database; records reached
// through pointers into other databases are read each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gedcom/database.h"
#include "gedcom/record_tree.h"
#include "render/privacy_rule.h"

struct Page;

// What a link or a chart line shows of a person.
struct PersonSummary {
  PersonPrivacy privacy;
  std::string name;  // the first NAME line in display form; empty when there is none
  bool hasParentFamily = false;
  std::string parentFamilyPointer;  // the text of the first FAMC line that is not "@VOID@"
  char sex = 0;  // 'M' or 'F' for a first SEX value beginning with that letter (any case), else 0
};

// What a chart or a parents' line needs of a family.
struct FamilySummary {
  bool hasHusband = false;
  std::string husbandPointer;  // the text of the first HUSB line (may be "@VOID@")
  bool hasWife = false;
  std::string wifePointer;  // the text of the first WIFE line (may be "@VOID@")
};

// The summary of the person whose sub-records are `record` (only read; null: no record).
[[nodiscard]] PersonSummary SummarizePerson(const Page& page, const RecordNode* record);

// The summary of the family whose sub-records are `record` (only read; null: no record).
[[nodiscard]] FamilySummary SummarizeFamily(const RecordNode* record);

// The summary of record `id` of `database`: from the page's store when it holds it, else read
// (SeekRecord and ReadRecordTree, which move the database's read position) and kept in the store
// while its budget allows. A record that is not there gives the summary of no record.
[[nodiscard]] PersonSummary LoadPersonSummary(const Page& page, GedcomDatabase* database,
                                              std::string_view id);
[[nodiscard]] FamilySummary LoadFamilySummary(const Page& page, GedcomDatabase* database,
                                              std::string_view id);

// The summaries of one run, by record identifier (cut to 23 characters, letters a to z compared
// as A to Z, as records are looked up). Summaries are kept as bytes in blocks of a fixed size,
// found through an open-addressing table of their places.
class RecordSummaries {
 public:
  // A store for records of `database` that never holds more than `byteBudget` bytes of blocks
  // and table together.
  RecordSummaries(const GedcomDatabase* database, std::size_t byteBudget);

  // The database whose records the store keeps.
  [[nodiscard]] const GedcomDatabase* Database() const { return database_; }

  // True with the bytes kept for record `id` of the given kind ('I' people, 'F' families) in
  // `*bytes` (valid while the store lives); false when none are kept.
  [[nodiscard]] bool Find(char kind, std::string_view id, std::string_view* bytes);
  // Keeps `bytes` for record `id` unless the budget is spent (then nothing happens). `id` must
  // not be kept yet.
  void Add(char kind, std::string_view id, std::string_view bytes);

  // Summaries kept, and bytes in use, for benchmarks.
  [[nodiscard]] std::size_t Count() const { return count_; }
  [[nodiscard]] std::size_t BytesUsed() const;

 private:
  // The key of an identifier: its kind, then the identifier cut and folded.
  static void MakeKey(char kind, std::string_view id, std::string* key);
  [[nodiscard]] std::uint64_t SlotOf(std::string_view key) const;
  [[nodiscard]] std::string_view KeyAt(std::uint32_t place) const;
  // Doubles the table; false when the budget does not allow it.
  bool Grow();
  // Appends an entry and gives its place; 0 when the budget does not allow it.
  std::uint32_t Append(std::string_view key, std::string_view bytes);

  const GedcomDatabase* database_;
  std::size_t byteBudget_;
  std::size_t count_ = 0;
  // Places of entries (1 + the offset of the entry in the blocks), 0 for a free slot.
  std::vector<std::uint32_t> table_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockUsed_ = 0;  // bytes used of the last block
  std::string key_;            // scratch for the key being looked up
};
