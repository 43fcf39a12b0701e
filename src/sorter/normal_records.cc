#include "sorter/normal_records.h"

#include <limits>

#include "sorter/read_check.h"

namespace {

// Normal lines are never longer than the input lines they came from; they are read whole all
// the same, so that nothing could ever be cut here.
constexpr std::size_t kWholeLine = std::numeric_limits<std::size_t>::max();

bool StartsRecord(std::string_view line) {
  return line.size() >= 2 && line[0] == '0' && line[1] == ' ';
}

}  // namespace

bool NormalRecordSource::Open(std::string_view name) {
  file_ = OpenBufferedFile(name, false);
  if (!IsBufferedFileOpen(file_.get())) return false;
  haveLine_ = ReadAhead();
  return true;
}

bool NormalRecordSource::ReadAhead() {
  file_->ReadLine(&line_, kWholeLine);
  if (!StartsWithEndMark(line_)) return true;
  failed_ = !file_->AtEndOfData();
  return false;
}

bool NormalRecordSource::Next(std::string* text, bool* atEnd) {
  text->clear();
  *atEnd = !haveLine_;
  if (!haveLine_) return !failed_;
  do {
    text->append(line_);
    text->append("\r\n");
    haveLine_ = ReadAhead();
  } while (haveLine_ && !StartsRecord(line_));
  return !failed_;
}

void NormalRecordSource::Close() { CloseBufferedFile(&file_); }

bool NormalRecordLineContains(std::string_view record, std::string_view pattern) {
  const std::string_view line = record.substr(0, record.find("\r\n"));
  return line.size() >= 2 && line.substr(2).find(pattern) != std::string_view::npos;
}
