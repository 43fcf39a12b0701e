// The sorter's temporary files of individuals: every record is stored with its sort key, so that
// splitting, sorting and merging compare and copy records without ever parsing them again.
//
// One record on disk: the length of its text (8 bytes), of its surname (4 bytes) and of its whole
// name (4 bytes), little-endian, then the surname and the whole name (already in upper case) and
// the text: the record's lines in normal form, each ending in CR LF (docs/tools.md). A file is
// these records one after the other, nothing before or between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/file_ops.h"
#include "foundation/output_sink.h"
#include "sorter/sort_order.h"

// Which form a file of sorted individuals is written in: keyed for the sorter's own further
// steps, normal for the file that goes into the result.
enum class RecordForm { kKeyed, kNormal };

// A record read from a keyed file. The views point into the reader's buffer (or the caller's
// copy of `bytes`) and stay valid until the reader moves on.
struct KeyedRecordView {
  std::string_view surname;
  std::string_view fullName;
  std::string_view text;   // the lines in normal form
  std::string_view bytes;  // the whole record as stored, key included
};

// Writes the record with `text` (its lines in normal form) and `key` (not missing) to `out`.
void WriteKeyedRecord(OutputSink& out, const SortKey& key, std::string_view text);

// Writes `record` to `out` in `form`: as stored, or only its text.
void WriteRecordInForm(OutputSink& out, const KeyedRecordView& record, RecordForm form);

// The order of CompareSortKeys for two keyed records.
[[nodiscard]] int CompareKeyedRecords(const KeyedRecordView& a, const KeyedRecordView& b);

// Splits the stored bytes of one whole record into its parts; false when they are not exactly one
// record.
[[nodiscard]] bool ParseKeyedRecord(std::string_view bytes, KeyedRecordView* record);

// Reads the records of a keyed file in large blocks, one record at a time.
class KeyedRecordReader {
 public:
  KeyedRecordReader() = default;
  KeyedRecordReader(const KeyedRecordReader&) = delete;
  KeyedRecordReader& operator=(const KeyedRecordReader&) = delete;

  // Opens the file of that exact name. False when it cannot be opened (errno tells why).
  [[nodiscard]] bool Open(std::string_view name);
  // Moves to the next record, which Current() then shows. True with `*atEnd` set once no record
  // is left; false when the file could not be read or ends inside a record.
  [[nodiscard]] bool Next(bool* atEnd);
  // The record the last successful Next() moved to.
  [[nodiscard]] const KeyedRecordView& Current() const { return current_; }
  void Close() { file_.Reset(); }

 private:
  // Makes the buffer hold at least `count` unread bytes when the file has them; false on a
  // read error.
  bool Fill(std::size_t count);

  ScopedFile file_;
  std::uint64_t fileSize_ = 0;  // no record can be larger
  // Not cleared when allocated: only the bytes read into it are ever looked at.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // the unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  bool fileEnded_ = false;
  KeyedRecordView current_;
};
