#include "render/long_text.h"

void AppendContinuations(RecordList* children, std::string* text) {
  std::string line;
  bool isCont = false;
  while (TakeContinuation(children, &line, &isCont)) {
    if (isCont) text->push_back(' ');
    text->append(line);
  }
}

bool TakeLongText(std::string_view tag, RecordList* list, std::string* text) {
  RecordList children;
  if (!TakeSubRecord(tag, list, text, &children)) return false;
  AppendContinuations(&children, text);
  return true;
}
