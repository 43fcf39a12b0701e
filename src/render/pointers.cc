/*
 * Picking a pointer line and reading it are separate steps: the Take and Find functions return the
 * first value of a tag that names a record, and ParsePointer splits such a value into database and
 * identifier. Before parsing, a caller sets the database to the one holding the line, because a
 * value without a database prefix leaves it as it was.
 */
#include "render/pointers.h"

#include <algorithm>

#include "foundation/bounded_text.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/record_kinds.h"

void ParsePointer(std::string_view value, GedcomDatabase** database, std::string* id) {
  // Cleared before `value` is read, so `value` must not be a view of `*id`.
  id->clear();
  if (IsVoidPointer(value)) {
    *database = nullptr;
    return;
  }
  const std::size_t at = value.find('@');
  if (at == std::string_view::npos) return;
  std::string_view rest = value.substr(at + 1);
  rest = rest.substr(0, std::min(rest.find('@'), rest.size()));
  rest = CutToCapacity(rest, kIdentifierCapacity);
  // The cut comes first, so database name and identifier share the capacity. "@smith:I5@" gives
  // database "smith" and identifier "I5"; a ":" in first place stays in the identifier.
  const std::size_t colon = rest.find(':', 1);
  if (colon != std::string_view::npos) {
    GedcomDatabase* other = nullptr;
    if (!OpenDatabase(rest.substr(0, colon), &other)) other = nullptr;
    *database = other;
    rest.remove_prefix(colon + 1);
  }
  *id = rest;
}

void RegisterDatabase(GedcomDatabase* database, DatabaseList* list) {
  if (list == nullptr || database == nullptr) return;
  if (std::find(list->databases.begin(), list->databases.end(), database) !=
      list->databases.end()) {
    return;
  }
  list->databases.push_back(database);
}

bool TakeRecordPointer(std::string_view tag, RecordList* list, std::string* value) {
  while (TakeSubRecordText(tag, list, value)) {
    if (!IsVoidPointer(*value)) return true;
  }
  value->clear();
  return false;
}

bool FindRecordPointer(std::string_view tag, const RecordNode* list, std::string* value) {
  for (const RecordNode* node = list; node != nullptr; node = node->next.get()) {
    // Tested on the node itself first, so that only likely lines are copied; MatchTag then works
    // on the copy and the record stays whole.
    if (!StartsWithTag(node->text, tag)) continue;
    std::string text = node->text;
    if (MatchTag(&text, tag) && !IsVoidPointer(text)) {
      *value = std::move(text);
      return true;
    }
  }
  value->clear();
  return false;
}
