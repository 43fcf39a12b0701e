// Pointer values (FAMC, FAMS, HUSB, WIFE, CHIL, NOTE …): an identifier between "@" signs,
// optionally preceded by a database name and ":" naming a record of another database; and the
// list of databases a page's links lead into.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gedcom/database.h"

// The databases a page reaches, in the order they were reached, each once; the first is the
// page's own database. The databases belong to the open-database list (database.h), not to this
// list. RegisterDatabase appends while a page walks the list, so walk it by index.
struct DatabaseList {
  explicit DatabaseList(GedcomDatabase* first) : databases{first} {}
  std::vector<GedcomDatabase*> databases;
};

// Reads the pointer `value`. `*database` holds the database the value was found in; on return it
// holds the database of the record named, and `*id` its identifier: the text after the first "@"
// up to the next "@" (or the end), cut to 23 characters. When that text holds ":" after its first
// character, the part before the ":" names a database, opened (or found open) with OpenDatabase,
// and `*id` is the part after it; a database that cannot be opened gives `*database` null, so the
// record is not found. Without "@", `*id` is empty and `*database` unchanged. The pointer to
// nothing, "@VOID@" (IsVoidPointer), gives `*database` null and `*id` empty: it is never looked
// up.
void ParsePointer(std::string_view value, GedcomDatabase** database, std::string* id);

// Takes the first line of `list` that matches `tag` and whose value is not "@VOID@", and gives
// its value; the "@VOID@" lines of that tag before it are taken and dropped (a FAMC or FAMS line
// that leads nowhere adds no parents or family). False when there is none: `*value` is empty.
bool TakeRecordPointer(std::string_view tag, RecordList* list, std::string* value);

// The value of the first line of `list` that matches `tag` and is not "@VOID@"; the list is not
// changed. False when there is none: `*value` is empty.
bool FindRecordPointer(std::string_view tag, const RecordNode* list, std::string* value);

// Appends `database` to `list` unless the list already holds it. Nothing for a null list or a
// null database.
void RegisterDatabase(GedcomDatabase* database, DatabaseList* list);
