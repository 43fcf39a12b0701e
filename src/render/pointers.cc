/*
 * Splits the text between the signs into an optional database name and an identifier.
 */
#include "render/pointers.h"

#include <algorithm>

#include "foundation/bounded_text.h"

void ParsePointer(std::string_view value, GedcomDatabase** database, std::string* id) {
  id->clear();
  const std::size_t at = value.find('@');
  if (at == std::string_view::npos) return;
  std::string_view rest = value.substr(at + 1);
  rest = rest.substr(0, std::min(rest.find('@'), rest.size()));
  // The cut comes before the search for the colon, so a database name uses up part of the same 23
  // characters. "@other:I5@" leaves "other:I5", the colon is found at 5, and the identifier is
  // "I5".
  rest = CutToCapacity(rest, kIdentifierCapacity);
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
