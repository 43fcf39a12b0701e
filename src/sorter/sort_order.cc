#include "sorter/sort_order.h"

#include <string_view>

namespace {

void ToUpperCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

int Sign(int comparison) { return comparison < 0 ? -1 : (comparison > 0 ? 1 : 0); }

}  // namespace

bool GetSortName(const RecordNode* record, std::string* surname, std::string* fullName) {
  surname->clear();
  fullName->clear();
  if (record == nullptr) return false;
  const RecordNode* nameLine = record->children.get();
  while (nameLine != nullptr && nameLine->text.find("NAME") == std::string::npos) {
    nameLine = nameLine->next.get();
  }
  if (nameLine == nullptr) return true;

  std::string_view value = nameLine->text;
  value.remove_prefix(value.find("NAME") + 4);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  fullName->assign(value);
  const std::size_t first = value.find('/');
  if (first == std::string_view::npos) return true;
  const std::size_t last = value.rfind('/');
  const std::size_t end = last == first ? value.size() : last;
  surname->assign(value.substr(first + 1, end - first - 1));
  return true;
}

SortKey MakeSortKey(const RecordNode* record) {
  SortKey key;
  key.missing = !GetSortName(record, &key.surname, &key.fullName);
  ToUpperCase(key.surname);
  ToUpperCase(key.fullName);
  return key;
}

int CompareSortKeys(const SortKey& a, const SortKey& b) {
  if (a.missing || b.missing) return static_cast<int>(a.missing) - static_cast<int>(b.missing);
  if (a.surname.empty() != b.surname.empty()) return a.surname.empty() ? 1 : -1;
  if (const int bySurname = a.surname.compare(b.surname); bySurname != 0) return Sign(bySurname);
  return Sign(a.fullName.compare(b.fullName));
}

int CompareRecords(const RecordNode* a, const RecordNode* b) {
  return CompareSortKeys(MakeSortKey(a), MakeSortKey(b));
}
