// The pairing of an open database with the person a request names: what the CGI program opens
// at the start of a request and closes at its end (the generator opens one without a person).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "gedcom/database.h"
#include "gedcom/record_tree.h"

struct RequestContext {
  std::string personId;  // as the request names it, cut to 23 characters; may be empty
  GedcomDatabase* database = nullptr;  // in the open-database list; closed with the context
  RecordList person;  // the person's sub-records; empty when none was named or found
  // The text of the found record's level-0 line behind the identifier ("INDI", "SOUR",
  // "NOTE First line"): the record's kind, and a note record's first line. Empty when none.
  std::string recordText;
  // A level-0 record of any kind carries personId (false when personId is empty).
  bool recordFound = false;
};

// Opens the database `databaseName` (OpenDatabase) and, when `personId` is not empty, reads that
// person's record into `person`. True with the new context in `*context` when the database
// opened, also when the person does not exist (`person` is then empty and `recordFound` false);
// false with `*context` null when it did not. `*fileName` (when given) receives the GEDCOM file
// name tried.
[[nodiscard]] bool OpenRequestContext(std::string_view databaseName, std::string_view personId,
                                      std::unique_ptr<RequestContext>* context,
                                      std::string* fileName = nullptr);

// The database's character-set name; the empty text for a null context.
[[nodiscard]] std::string OutputCharsetName(const RequestContext* context);

// The requested person's sub-records, owned by the context.
[[nodiscard]] RecordList& RequestedPerson(RequestContext& context);

// Closes the context's database, frees the person and the context; `*context` becomes null.
void CloseRequestContext(std::unique_ptr<RequestContext>* context);
