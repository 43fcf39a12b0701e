/*
 * Derives a sort key from a record's name line and ranks two such keys. The name line is found
 * among the record's direct children, split into whole name and surname, and only then folded to
 * upper case, so comparisons work on finished strings. CompareSortNames expects names already
 * folded, as it does no case folding itself.
 */
#include "sorter/sort_order.h"

#include "foundation/ascii_case.h"
#include "foundation/bounded_text.h"

namespace {

// The first line directly below the record whose text contains "NAME", or null.
const RecordNode* FindNameLine(const RecordNode& record) {
  const RecordNode* line = record.children.get();
  while (line != nullptr && line->text.find("NAME") == std::string::npos) line = line->next.get();
  return line;
}

int Sign(int comparison) { return comparison < 0 ? -1 : (comparison > 0 ? 1 : 0); }

}  // namespace

void SplitSortName(std::string_view nameLine, std::string* surname, std::string* fullName) {
  // The line must not be a view into either output string, because both are cleared before it is
  // read.
  surname->clear();
  fullName->clear();
  const std::size_t tag = nameLine.find("NAME");
  if (tag == std::string_view::npos) return;
  const std::string_view value = TrimBlanks(nameLine.substr(tag + 4));
  fullName->assign(value);
  const std::size_t first = value.find('/');
  if (first == std::string_view::npos) return;
  const std::size_t last = value.rfind('/');
  // For "John /Smith/ Jr" the slashes are at 5 and 11, giving 5 characters, "Smith"; for "John
  // /Smith" the end is the size, 11, with the same result.
  const std::size_t end = last == first ? value.size() : last;
  surname->assign(value.substr(first + 1, end - first - 1));
}

bool GetSortName(const RecordNode* record, std::string* surname, std::string* fullName) {
  surname->clear();
  fullName->clear();
  if (record == nullptr) return false;
  if (const RecordNode* nameLine = FindNameLine(*record)) {
    SplitSortName(nameLine->text, surname, fullName);
  }
  return true;
}

SortKey MakeSortKey(const RecordNode* record) {
  if (record == nullptr) return SortKey{};
  const RecordNode* nameLine = FindNameLine(*record);
  return SortKeyFromNameLine(nameLine != nullptr ? std::string_view(nameLine->text) : "");
}

SortKey SortKeyFromNameLine(std::string_view nameLine) {
  SortKey key;
  // A new key starts out as missing, which would sort a nameless record level with the end of a
  // file.
  key.missing = false;
  SplitSortName(nameLine, &key.surname, &key.fullName);
  UpperCaseAscii(key.surname);
  UpperCaseAscii(key.fullName);
  return key;
}

int CompareSortKeys(const SortKey& a, const SortKey& b) {
  if (a.missing || b.missing) return static_cast<int>(a.missing) - static_cast<int>(b.missing);
  return CompareSortNames(a.surname, a.fullName, b.surname, b.fullName);
}

int CompareSortNames(std::string_view surnameA, std::string_view fullNameA,
                     std::string_view surnameB, std::string_view fullNameB) {
  // A plain comparison would put the empty surname first, so this case is decided beforehand.
  if (surnameA.empty() != surnameB.empty()) return surnameA.empty() ? 1 : -1;
  if (const int bySurname = surnameA.compare(surnameB); bySurname != 0) return Sign(bySurname);
  return Sign(fullNameA.compare(fullNameB));
}

int CompareRecords(const RecordNode* a, const RecordNode* b) {
  return CompareSortKeys(MakeSortKey(a), MakeSortKey(b));
}
