#include "sorter/read_check.h"

bool StartsWithEndMark(std::string_view text) {
  return !text.empty() && (text.front() == kEndOfFileMark || text.front() == '\0');
}
