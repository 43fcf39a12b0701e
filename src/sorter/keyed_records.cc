/*
 * Stores records behind a fixed header of lengths and reads them back without scanning their
 * content. KeyedRecordReader::Next has Fill bring in the header, works out the record's size from
 * it, has Fill bring in the rest and lets ParseKeyedRecord cut views into the shared buffer. A
 * successful Open has to come before Next.
 */
#include "sorter/keyed_records.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Bytes read from a keyed file at once: few system calls per pass, little memory per reader.
constexpr std::size_t kKeyedReadSize = 1 << 20;
// Text length (8 bytes), surname length and whole-name length (4 bytes each).
constexpr std::size_t kKeyedHeaderSize = 16;

// Shifting makes the bytes independent of the machine's own order: 300 in 4 bytes is 2C 01 00 00.
void PutLittleEndian(char* to, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) to[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetLittleEndian(const char* from, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    // Without the unsigned cast, a byte from 0x80 up could be sign-extended and spoil the higher
    // bits.
    value = (value << 8) | static_cast<unsigned char>(from[i]);
  }
  return value;
}

// The total size of the record whose header starts at `header`.
std::uint64_t RecordSize(const char* header) {
  return kKeyedHeaderSize + GetLittleEndian(header, 8) + GetLittleEndian(header + 8, 4) +
         GetLittleEndian(header + 12, 4);
}

}  // namespace

void WriteKeyedRecord(OutputSink& out, const SortKey& key, std::string_view text) {
  char header[kKeyedHeaderSize];
  PutLittleEndian(header, text.size(), 8);
  PutLittleEndian(header + 8, key.surname.size(), 4);
  PutLittleEndian(header + 12, key.fullName.size(), 4);
  out.Write(std::string_view(header, sizeof header));
  out.Write(key.surname);
  out.Write(key.fullName);
  out.Write(text);
}

void WriteRecordInForm(OutputSink& out, const KeyedRecordView& record, RecordForm form) {
  out.Write(form == RecordForm::kKeyed ? record.bytes : record.text);
}

int CompareKeyedRecords(const KeyedRecordView& a, const KeyedRecordView& b) {
  return CompareSortNames(a.surname, a.fullName, b.surname, b.fullName);
}

bool ParseKeyedRecord(std::string_view bytes, KeyedRecordView* record) {
  // The length test must come first, because RecordSize reads all 16 header bytes.
  if (bytes.size() < kKeyedHeaderSize || RecordSize(bytes.data()) != bytes.size()) return false;
  const std::size_t surnameSize = GetLittleEndian(bytes.data() + 8, 4);
  const std::size_t fullNameSize = GetLittleEndian(bytes.data() + 12, 4);
  record->bytes = bytes;
  record->surname = bytes.substr(kKeyedHeaderSize, surnameSize);
  record->fullName = bytes.substr(kKeyedHeaderSize + surnameSize, fullNameSize);
  record->text = bytes.substr(kKeyedHeaderSize + surnameSize + fullNameSize);
  return true;
}

bool KeyedRecordReader::Open(std::string_view name) {
  file_.Reset(OpenFileExact(name, false));
  fileSize_ = file_.IsOpen() ? GetFileSize(file_.Get()) : 0;
  if (capacity_ < kKeyedReadSize) {
    buffer_ = std::make_unique_for_overwrite<char[]>(kKeyedReadSize);
    capacity_ = kKeyedReadSize;
  }
  // A reader can be opened again: the buffer is kept, but the old position and record must go,
  // since Next advances by the size of `current_`.
  begin_ = end_ = 0;
  fileEnded_ = false;
  current_ = KeyedRecordView{};
  return file_.IsOpen();
}

bool KeyedRecordReader::Fill(std::size_t count) {
  // True does not promise `count` bytes: at the end of the file fewer may be there, so Next checks
  // the amount itself.
  if (end_ - begin_ >= count || fileEnded_) return true;
  // Keep the unread bytes, at the front of a buffer large enough for `count` and a full read.
  if (capacity_ < count) {
    // At least doubling keeps reallocations rare when record sizes creep up.
    const std::size_t larger = std::max(count, capacity_ * 2);
    auto grown = std::make_unique_for_overwrite<char[]>(larger);
    std::memcpy(grown.get(), buffer_.get() + begin_, end_ - begin_);
    buffer_ = std::move(grown);
    capacity_ = larger;
  } else {
    // The ranges may overlap, hence memmove. Moving the unread bytes to the front also leaves room
    // to read, so a count of 0 below can only mean the end of the file.
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  }
  end_ -= begin_;
  begin_ = 0;
  while (end_ < count) {
    std::size_t got = 0;
    if (ReadFileBytes(file_.Get(), buffer_.get() + end_, capacity_ - end_, &got) != 0) {
      return false;
    }
    if (got == 0) {
      fileEnded_ = true;
      break;
    }
    end_ += got;
  }
  return true;
}

bool KeyedRecordReader::Next(bool* atEnd) {
  *atEnd = false;
  // The previous record is passed only now, which keeps its views valid between calls.
  begin_ += current_.bytes.size();
  current_ = KeyedRecordView{};
  if (!file_.IsOpen() || !Fill(kKeyedHeaderSize)) return false;
  // Ending exactly between two records is the normal end; a partial header is a failure.
  if (begin_ == end_) {
    *atEnd = true;
    return true;
  }
  if (end_ - begin_ < kKeyedHeaderSize) return false;
  const std::uint64_t size = RecordSize(buffer_.get() + begin_);
  // Comparing with the file size first keeps a damaged length from causing a huge allocation. The
  // record's address is computed afresh afterwards, as Fill may move the bytes or replace the
  // buffer.
  if (size > fileSize_ || !Fill(size) || end_ - begin_ < size) return false;
  return ParseKeyedRecord(std::string_view(buffer_.get() + begin_, size), &current_);
}
