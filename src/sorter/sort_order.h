// The order of individuals in a sorted GEDCOM file: by surname, then by the whole name, letters
// a to z folded to upper case and other characters compared by their byte values. Individuals
// without a surname come after all others.
#pragma once

#include <string>
#include <string_view>

#include "gedcom/record_tree.h"

// The name a record is sorted by, taken from the first line directly below it whose text
// contains "NAME": `*fullName` is that line's value (behind the first "NAME" and the blanks after
// it, without trailing blanks) and `*surname` the part of it between the first "/" and the last
// "/" (or the end of the value when there is only one). Both are empty when there is no such line,
// and the surname is empty when the value has no "/". False only when `record` is null.
bool GetSortName(const RecordNode* record, std::string* surname, std::string* fullName);

// The sort name of a line whose text contains "NAME": its value behind the first "NAME" and the
// blanks after it, without trailing blanks, into `*fullName`, and the surname taken from it as
// GetSortName says into `*surname`.
void SplitSortName(std::string_view nameLine, std::string* surname, std::string* fullName);

// A record's sort key, derived once: its surname and whole name in upper case. A missing record
// (the end of a file) has `missing` set and sorts after every record.
struct SortKey {
  bool missing = true;
  std::string surname;
  std::string fullName;
};

// The key of `record` (null gives the missing key).
[[nodiscard]] SortKey MakeSortKey(const RecordNode* record);

// The key of a record whose sort name is taken from `nameLine` (the text of its first line below
// it that contains "NAME"; empty when there is none).
[[nodiscard]] SortKey SortKeyFromNameLine(std::string_view nameLine);

// -1, 0 or +1 as `a` sorts before, equal to or after `b`: a missing key after any other; then
// by surname, an empty surname after every other; then by whole name. Names compare byte by byte
// as unsigned values, a name that is the start of another coming first.
[[nodiscard]] int CompareSortKeys(const SortKey& a, const SortKey& b);

// CompareSortKeys of two keys that are not missing, given as their upper-case surnames and
// whole names.
[[nodiscard]] int CompareSortNames(std::string_view surnameA, std::string_view fullNameA,
                                   std::string_view surnameB, std::string_view fullNameB);

// CompareSortKeys of the two records' keys.
[[nodiscard]] int CompareRecords(const RecordNode* a, const RecordNode* b);
