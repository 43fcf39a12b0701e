// The bytes of the name index file (docs/name-index.md) that its build and its readers share:
// the header's size and magic, little-endian numbers and length-prefixed texts, the person entry,
// and the sort key the build gives a person, which the reader of a surname of several ranges makes
// again from the entry. Used by gedcom/name_index.cc and gedcom/name_index_build.cc only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "gedcom/name_index.h"
#include "gedcom/name_index_keys.h"
#include "gedcom/name_index_scan.h"

constexpr std::string_view kMagic = "TOLVNDX3";
constexpr std::size_t kHeaderSize = 72;
constexpr std::uint32_t kUnknownYear = 0xFFFFFFFFu;

// Flags of a person entry.
constexpr std::uint8_t kFlagResnPrivacy = 1;
constexpr std::uint8_t kFlagDeathLine = 2;
constexpr std::uint8_t kFlagHasName = 4;

// Bytes of one range of a surname's people in the range table: the offset of its first person
// entry (8) and their number (4).
constexpr std::size_t kRangeBytes = 12;

// ---- Bytes ------------------------------------------------------------------------------------

// Stores the `bytes` low bytes of `value` at `to` in little-endian order.
inline void StoreLittleEndian(char* to, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) to[i] = static_cast<char>(value >> (8 * i));
}

inline void PutLittleEndian(std::string* out, std::uint64_t value, std::size_t bytes) {
  char stored[8];
  StoreLittleEndian(stored, value, bytes);
  out->append(stored, bytes);
}

// The longest text the file holds behind its 2-byte length; longer texts are cut.
constexpr std::size_t kTextLimit = 0xFFFF;

inline std::string_view CutText(std::string_view text) {
  return text.substr(0, std::min(text.size(), kTextLimit));
}

// The texts of the person entries are short: their length takes one byte below this mark, and
// the mark and two bytes from it on. A million people's entries are then 4 MB smaller, which is
// 4 MB less to write and force to the disk when the index is built.
constexpr std::uint8_t kLongTextMark = 255;

// A text of at most 65535 bytes behind its 2-byte length (longer texts are cut).
inline void PutText(std::string* out, std::string_view text) {
  text = CutText(text);
  PutLittleEndian(out, text.size(), 2);
  out->append(text);
}

// Reads little-endian numbers and length-prefixed texts from a range of bytes; every read past
// the range fails and makes the reader fail for good.
class ByteReader {
 public:
  ByteReader(const char* data, std::size_t size) : data_(data), size_(size) {}

  bool Number(std::size_t bytes, std::uint64_t* value) {
    if (failed_ || size_ - at_ < bytes) return Fail();
    *value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      *value |= std::uint64_t{static_cast<unsigned char>(data_[at_ + i])} << (8 * i);
    }
    at_ += bytes;
    return true;
  }

  bool Text(std::string_view* text) {
    std::uint64_t length = 0;
    return Number(2, &length) && Bytes(length, text);
  }

  // A short text of a person entry (kLongTextMark).
  bool ShortText(std::string_view* text) {
    std::uint64_t length = 0;
    if (!Number(1, &length)) return false;
    if (length == kLongTextMark && !Number(2, &length)) return false;
    return Bytes(length, text);
  }

  void Seek(std::uint64_t at) {
    if (at > size_) {
      Fail();
    } else {
      at_ = static_cast<std::size_t>(at);
    }
  }
  [[nodiscard]] std::size_t At() const { return at_; }

 private:
  bool Bytes(std::uint64_t length, std::string_view* bytes) {
    if (failed_ || size_ - at_ < length) return Fail();
    *bytes = std::string_view(data_ + at_, static_cast<std::size_t>(length));
    at_ += static_cast<std::size_t>(length);
    return true;
  }
  bool Fail() {
    failed_ = true;
    return false;
  }
  const char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// ---- Records of the build -----------------------------------------------------------------------

// Writes the bytes of one sort record into room the caller has sized (RoomFor). The room is
// enough by construction; should a piece not fit, it is cut at the end of the room, so that a
// mistake in the sizes could only spoil the record, never the memory behind it.
class RecordWriter {
 public:
  explicit RecordWriter(std::span<char> room) : room_(room) {}

  void PutByte(std::uint8_t value) {
    if (at_ < room_.size()) room_[at_++] = static_cast<char>(value);
  }
  void PutLittleEndian(std::uint64_t value, std::size_t bytes) {
    bytes = std::min(bytes, room_.size() - at_);
    StoreLittleEndian(room_.data() + at_, value, bytes);
    at_ += bytes;
  }
  void PutBigEndian32(std::uint32_t value) {
    if (room_.size() - at_ < 4) {
      at_ = room_.size();
      return;
    }
    const std::uint32_t stored = __builtin_bswap32(value);
    std::memcpy(room_.data() + at_, &stored, 4);
    at_ += 4;
  }
  void Put(std::string_view bytes) {
    const std::size_t n = std::min(bytes.size(), room_.size() - at_);
    if (n == 0) return;  // an empty view may have no data at all
    std::memcpy(room_.data() + at_, bytes.data(), n);
    at_ += n;
  }
  // A short text of a person entry (kLongTextMark); texts longer than 65535 bytes are cut.
  void PutShortText(std::string_view text) {
    text = CutText(text);
    if (text.size() < kLongTextMark) {
      PutByte(static_cast<std::uint8_t>(text.size()));
    } else {
      PutByte(kLongTextMark);
      PutLittleEndian(text.size(), 2);
    }
    Put(text);
  }
  // `text` with its letters in upper case (FoldCase), which is never longer than the text.
  void PutFolded(std::string_view text, NameTextForm form) {
    text = text.substr(0, std::min(text.size(), room_.size() - at_));
    at_ += FoldCaseInto(text, form, room_.subspan(at_));
  }

  [[nodiscard]] std::size_t Written() const { return at_; }

 private:
  std::span<char> room_;
  std::size_t at_ = 0;
};

// The most bytes the sort key and the payload of a person take (WriteSortKey, PutPersonEntry):
// folding never makes a text longer, and the surname and the given names are parts of the name.
struct RecordRoom {
  std::size_t key = 0;
  std::size_t payload = 0;
};

inline RecordRoom RoomFor(const NameRecord& record) {
  // Class, initial (at most 4 bytes), 0, 0, the blank between the given names, 0, year.
  constexpr std::size_t kFixedKeyBytes = 1 + 4 + 1 + 1 + 1 + 1 + 4;
  // Prefix length, flags, earliest year, the lengths of four texts.
  constexpr std::size_t kFixedPayloadBytes = 2 + 1 + 2 + 4 * 3;
  return {kFixedKeyBytes + record.name.size() + record.id.size(),
          kFixedPayloadBytes + record.id.size() + record.name.size() + record.birthDate.size() +
              record.deathDate.size()};
}

// The folded form of `part` (a view into `name`) in `foldedName`, the name folded in place.
inline std::string_view FoldedPart(std::string_view name, const std::string& foldedName,
                                   std::string_view part) {
  // An empty part may lie anywhere (SplitName gives an empty view for a missing surname).
  if (part.empty()) return {};
  return std::string_view(foldedName)
      .substr(static_cast<std::size_t>(part.data() - name.data()), part.size());
}

// What the sort key of a person is made of, found before it is written: the parts of the name,
// their folded form and (for the whole key, not its tail) the initial of the surname.
struct KeyParts {
  NameParts parts;
  bool foldedInPlace = false;  // the folded name in the scratch space holds the parts in place
  InitialBytes initial;
};

// The parts of the whole sort key of a person named `name` (WriteSortKey); `foldedName` is
// scratch space that must outlive their use.
inline KeyParts FindKeyParts(std::string_view name, NameTextForm form, std::string* foldedName) {
  KeyParts key;
  key.parts = SplitName(name);
  // The name is folded as a whole and its parts taken from where they stand: folding works
  // character by character, the parts begin and end beside ASCII bytes, and every character but
  // a malformed UTF-8 one keeps its length. When one does not, the parts are folded one by one,
  // which gives the same key.
  if (foldedName->size() < name.size()) foldedName->resize(name.size());
  key.foldedInPlace = FoldCaseInto(name, form, *foldedName) == name.size();
  key.initial = key.foldedInPlace
                    ? InitialBytesOf(FoldedPart(name, *foldedName, key.parts.surname), form)
                    : InitialOfSurname(key.parts.surname, form);
  return key;
}

// The texts of a person that its sort key is made of.
struct KeyTexts {
  std::string_view name;
  std::string_view birthDate;
  std::string_view id;
};

// The part of the sort key behind the surname's directory prefix: 0, the folded given names
// (joined as GivenNamesOfName joins them), 0, the birth year (big-endian, unknown last) and the
// identifier. Within one surname it alone orders the people.
inline void WriteKeyTail(const KeyTexts& texts, NameTextForm form, const KeyParts& parts,
                         const std::string& foldedName, RecordWriter& key) {
  const auto putFolded = [&](std::string_view part) {
    if (parts.foldedInPlace) {
      key.Put(FoldedPart(texts.name, foldedName, part));
    } else {
      key.PutFolded(part, form);
    }
  };
  key.PutByte(0);
  putFolded(parts.parts.given.before);
  if (!parts.parts.given.after.empty()) {
    if (!parts.parts.given.before.empty()) key.PutByte(' ');
    putFolded(parts.parts.given.after);
  }
  key.PutByte(0);
  const std::uint32_t year = LifespanYear(texts.birthDate);
  key.PutBigEndian32(year == 0 ? kUnknownYear : year);
  key.PutFolded(texts.id, NameTextForm::kCodePage850);
}

// The sort key of a person: the surname's directory prefix (class, initial, 0, folded surname),
// then its tail (WriteKeyTail). Gives the length of the directory prefix.
inline std::size_t WriteSortKey(const NameRecord& record, NameTextForm form, const KeyParts& parts,
                                const std::string& foldedName, RecordWriter& key) {
  key.PutByte(static_cast<std::uint8_t>(parts.initial.initialClass));
  key.Put(parts.initial.Text());
  key.PutByte(0);
  if (parts.foldedInPlace) {
    key.Put(FoldedPart(record.name, foldedName, parts.parts.surname));
  } else {
    key.PutFolded(parts.parts.surname, form);
  }
  const std::size_t prefixLength = key.Written();
  WriteKeyTail({record.name, record.birthDate, record.id}, form, parts, foldedName, key);
  return prefixLength;
}

// The person entry as the file holds it.
inline void PutPersonEntry(RecordWriter& out, const NameRecord& record) {
  std::uint8_t flags = 0;
  if (record.resnPrivacy) flags |= kFlagResnPrivacy;
  if (record.hasDeathLine) flags |= kFlagDeathLine;
  if (record.hasName) flags |= kFlagHasName;
  out.PutByte(flags);
  // A year of three or four digits.
  out.PutLittleEndian(std::min<std::uint32_t>(record.earliestEventYear, 9999), 2);
  out.PutShortText(record.id);
  out.PutShortText(record.name);
  out.PutShortText(record.birthDate);
  out.PutShortText(record.deathDate);
}

// Reads one person entry; false when it is damaged.
inline bool ReadPersonEntry(ByteReader& reader, NamePerson* person) {
  std::uint64_t flags = 0;
  std::uint64_t year = 0;
  if (!reader.Number(1, &flags) || !reader.Number(2, &year) || !reader.ShortText(&person->id) ||
      !reader.ShortText(&person->name) || !reader.ShortText(&person->birthDate) ||
      !reader.ShortText(&person->deathDate)) {
    return false;
  }
  person->resnPrivacy = (flags & kFlagResnPrivacy) != 0;
  person->hasDeathLine = (flags & kFlagDeathLine) != 0;
  person->hasName = (flags & kFlagHasName) != 0;
  person->earliestEventYear = static_cast<std::uint32_t>(year);
  return true;
}
