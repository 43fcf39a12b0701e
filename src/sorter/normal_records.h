// Records of the sorter's temporary files, which the sorter writes itself in normal form: every
// line is its depth in decimal, one blank, its text and CR LF, and each line of depth 0 starts a
// record. Such records are copied, compared and written as text, without building trees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gedcom/buffered_file.h"

// Reads the records of a file in normal form, one at a time.
class NormalRecordSource {
 public:
  // Opens `name` and reads its first line. False when it cannot be opened.
  [[nodiscard]] bool Open(std::string_view name);
  // Reads the next record into `*text` (its lines, each with CR LF). True with `*atEnd` set at
  // the end of the file; false when the file could not be read to its end.
  [[nodiscard]] bool Next(std::string* text, bool* atEnd);
  void Close();

 private:
  // Reads the next line into `line_`; false at the end (`failed_` tells whether it was a failure).
  bool ReadAhead();

  std::unique_ptr<BufferedFile> file_;
  std::string line_;  // the first line of the next record, once read
  bool haveLine_ = false;
  bool failed_ = false;
};

// True when the text of the record's own line (its first line behind "0 ") contains `pattern`.
[[nodiscard]] bool NormalRecordLineContains(std::string_view record, std::string_view pattern);
