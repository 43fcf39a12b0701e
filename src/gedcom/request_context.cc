/*
 * Builds a request's context in a local object and hands it over only once the database has
 * opened, so the caller gets either a usable context or null.
 */
#include "gedcom/request_context.h"

#include "foundation/bounded_text.h"

bool OpenRequestContext(std::string_view databaseName, std::string_view personId,
                        std::unique_ptr<RequestContext>* context, std::string* fileName) {
  context->reset();
  auto opened = std::make_unique<RequestContext>();
  // The search below uses this cut form, not the identifier as passed in.
  opened->personId = CutToCapacity(personId, kIdentifierCapacity);
  if (!OpenDatabase(databaseName, &opened->database, fileName)) return false;
  if (!opened->personId.empty()) {
    opened->recordFound =
        SeekRecord(opened->database, opened->personId, &opened->recordText);
    // Reads from the position the seek left, so the two calls must stay in this order.
    ReadRecordTree(opened->database, &opened->person);
  }
  *context = std::move(opened);
  return true;
}

std::string OutputCharsetName(const RequestContext* context) {
  return context != nullptr ? GetCharsetName(context->database) : std::string();
}

RecordList& RequestedPerson(RequestContext& context) { return context.person; }

void CloseRequestContext(std::unique_ptr<RequestContext>* context) {
  if (*context == nullptr) return;
  // The context holds a plain pointer, so destroying it would not close the database; this must
  // come before the reset.
  CloseDatabase(&(*context)->database);
  context->reset();
}
