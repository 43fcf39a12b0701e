/*
 * Drains the continuation lines from the detached children into the text; sub-records left over go
 * with the local list.
 */
#include "render/long_text.h"

void AppendContinuations(RecordList* children, std::string* text) {
  while (AppendContinuationLine(children, " ", text)) continue;
}

bool TakeLongText(std::string_view tag, RecordList* list, std::string* text) {
  RecordList children;
  if (!TakeSubRecord(tag, list, text, &children)) return false;
  AppendContinuations(&children, text);
  return true;
}
