#include "sorter/read_check.h"

bool StartsWithEndMark(std::string_view text) {
  return !text.empty() && (text.front() == EndOfFileMark || text.front() == '\0');
}
