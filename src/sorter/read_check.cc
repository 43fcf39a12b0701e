#include "sorter/read_check.h"

bool StartsWithEndMark(std::string_view text) {
  return !text.empty() && (text.front() == kEndOfFileMark || text.front() == '\0');
}

bool EndsTheData(BufferedFile& file, std::string_view line) {
  static constexpr std::string_view kEndMarks("\x1A\0", 2);
  return StartsWithEndMark(line) && line.find_first_not_of(kEndMarks) == std::string_view::npos &&
         file.AtEndOfData();
}
