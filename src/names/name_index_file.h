// The bytes of the name index file (docs/name-index.md) that its build and its reader share: the
// header, little-endian numbers, length-prefixed texts and the person entry. Used by
// names/name_index_build.cc and names/name_index.cc only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "names/name_index.h"
#include "names/name_scan.h"

// An index of an earlier layout ("TOLVNDX1" to "TOLVNDX4") is built again.
inline constexpr std::string_view kNameIndexMagic = "TOLVNDX5";
inline constexpr std::size_t kNameIndexHeaderSize = 80;
// A posting of the given-name words: the person entry's offset (8 bytes), its flags (1) and its
// earliest year (2).
inline constexpr std::size_t kPostingSize = 11;

// Flags of a person entry.
inline constexpr std::uint8_t kFlagResnPrivacy = 1;
inline constexpr std::uint8_t kFlagDeathLine = 2;
inline constexpr std::uint8_t kFlagHasName = 4;

// The longest text the file holds behind a 2-byte length; longer texts are cut.
inline constexpr std::size_t kTextLimit = 0xFFFF;
// The texts of the person entries are short: their length takes one byte below this mark, and
// the mark and two bytes from it on.
inline constexpr std::uint8_t kLongTextMark = 255;

inline void PutLittleEndian(std::string* out, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

// A text behind its 2-byte length.
inline void PutText(std::string* out, std::string_view text) {
  text = text.substr(0, std::min(text.size(), kTextLimit));
  PutLittleEndian(out, text.size(), 2);
  out->append(text);
}

// A text of a person entry behind its short length.
inline void PutShortText(std::string* out, std::string_view text) {
  text = text.substr(0, std::min(text.size(), kTextLimit));
  if (text.size() < kLongTextMark) {
    out->push_back(static_cast<char>(text.size()));
  } else {
    out->push_back(static_cast<char>(kLongTextMark));
    PutLittleEndian(out, text.size(), 2);
  }
  out->append(text);
}

// The person entry of a record.
inline void PutPersonEntry(std::string* out, const NameRecord& record) {
  std::uint8_t flags = 0;
  if (record.resnPrivacy) flags |= kFlagResnPrivacy;
  if (record.life.hasDeathLine) flags |= kFlagDeathLine;
  if (record.hasName) flags |= kFlagHasName;
  out->push_back(static_cast<char>(flags));
  // A year of three or four digits.
  const int year = std::clamp(record.life.earliestEventYear, 0, 9999);
  PutLittleEndian(out, static_cast<std::uint64_t>(year), 2);
  PutShortText(out, record.id);
  PutShortText(out, record.name);
  PutShortText(out, record.birthDate);
  PutShortText(out, record.deathDate);
}

// Reads little-endian numbers and length-prefixed texts from a range of bytes; every read past
// the range fails and makes the reader fail for good.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  bool Number(std::size_t size, std::uint64_t* value) {
    if (failed_ || bytes_.size() - at_ < size) return Fail();
    *value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      *value |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
    }
    at_ += size;
    return true;
  }

  bool Text(std::string_view* text) {
    std::uint64_t length = 0;
    return Number(2, &length) && Bytes(length, text);
  }

  bool ShortText(std::string_view* text) {
    std::uint64_t length = 0;
    if (!Number(1, &length)) return false;
    if (length == kLongTextMark && !Number(2, &length)) return false;
    return Bytes(length, text);
  }

  [[nodiscard]] std::size_t At() const { return at_; }
  [[nodiscard]] bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  bool Bytes(std::uint64_t length, std::string_view* bytes) {
    if (failed_ || bytes_.size() - at_ < length) return Fail();
    *bytes = bytes_.substr(at_, static_cast<std::size_t>(length));
    at_ += static_cast<std::size_t>(length);
    return true;
  }
  bool Fail() {
    failed_ = true;
    return false;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// Reads the flags and the earliest year that a person entry and a posting begin with; `hasName`
// may be null. False when they are not there.
inline bool ReadLifeFlags(ByteReader& reader, bool* resnPrivacy, bool* hasDeathLine,
                          std::uint32_t* earliestEventYear, bool* hasName) {
  std::uint64_t flags = 0;
  std::uint64_t year = 0;
  if (!reader.Number(1, &flags) || !reader.Number(2, &year)) return false;
  *resnPrivacy = (flags & kFlagResnPrivacy) != 0;
  *hasDeathLine = (flags & kFlagDeathLine) != 0;
  if (hasName != nullptr) *hasName = (flags & kFlagHasName) != 0;
  *earliestEventYear = static_cast<std::uint32_t>(year);
  return true;
}

// Reads one person entry; false when it is damaged.
inline bool ReadPersonEntry(ByteReader& reader, NamePerson* person) {
  return ReadLifeFlags(reader, &person->resnPrivacy, &person->hasDeathLine,
                       &person->earliestEventYear, &person->hasName) &&
         reader.ShortText(&person->id) && reader.ShortText(&person->name) &&
         reader.ShortText(&person->birthDate) && reader.ShortText(&person->deathDate);
}

// Reads one posting; false when it is damaged.
inline bool ReadPosting(ByteReader& reader, NamePosting* posting) {
  return reader.Number(8, &posting->entryOffset) &&
         ReadLifeFlags(reader, &posting->resnPrivacy, &posting->hasDeathLine,
                       &posting->earliestEventYear, nullptr);
}

// Reads one surname entry of the directory; false when it is damaged.
inline bool ReadSurnameEntry(ByteReader& reader, NameSurname* surname) {
  std::uint64_t count = 0;
  std::string_view key;
  std::string_view display;
  if (!reader.Number(8, &surname->peopleOffset) || !reader.Number(8, &surname->peopleBytes) ||
      !reader.Number(4, &count) || !reader.Text(&key) || !reader.Text(&display)) {
    return false;
  }
  // The key as it is sorted: class, initial, 0, the folded surname.
  const std::size_t zero = key.find('\0', 1);
  if (zero == std::string_view::npos) return false;
  surname->key.assign(key.substr(zero + 1));
  surname->display.assign(display);
  surname->personCount = static_cast<std::uint32_t>(count);
  return true;
}

// A name index read from the open file `h` (named `name`; the index takes the handle over) or
// from its bytes in memory: its header and initials checked and read. Null when it is not a whole
// index of the current layout.
[[nodiscard]] std::unique_ptr<NameIndex> LoadNameIndexFile(FileHandle h, const std::string& name);
[[nodiscard]] std::unique_ptr<NameIndex> LoadNameIndexBytes(std::string bytes);
