#include "sorter/read_check.h"

bool AtEndOfData(const BufferedFile& file) {
  SysPos unit = 1;
  if (file.Encoding() == StreamEncoding::Utf16) unit = 2;
  if (file.Encoding() == StreamEncoding::Utf32) unit = 4;
  return file.GetPosition() + unit > file.BufferedFileSize();
}

bool StartsWithEndMark(std::string_view text) {
  return !text.empty() && (text.front() == EndOfFileMark || text.front() == '\0');
}
