#include "gedcom/name_index.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>

#include "foundation/disk_flusher.h"
#include "foundation/wide_number.h"
#include "foundation/worker_thread.h"
#include "gedcom/index_temp_files.h"
#include "gedcom/line_blocks.h"
#include "gedcom/line_ends.h"
#include "gedcom/name_index_scan.h"

namespace {

constexpr std::string_view kMagic = "TOLVNDX2";
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kWriteBuffer = 256 * 1024;
constexpr std::uint32_t kUnknownYear = 0xFFFFFFFFu;

// Flags of a person entry.
constexpr std::uint8_t kFlagResnPrivacy = 1;
constexpr std::uint8_t kFlagDeathLine = 2;
constexpr std::uint8_t kFlagHasName = 4;

// ---- Bytes ------------------------------------------------------------------------------------

// Stores the `bytes` low bytes of `value` at `to` in little-endian order.
void StoreLittleEndian(char* to, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) to[i] = static_cast<char>(value >> (8 * i));
}

void PutLittleEndian(std::string* out, std::uint64_t value, std::size_t bytes) {
  char stored[8];
  StoreLittleEndian(stored, value, bytes);
  out->append(stored, bytes);
}

// The longest text the file holds behind its 2-byte length; longer texts are cut.
constexpr std::size_t kTextLimit = 0xFFFF;

std::string_view CutText(std::string_view text) {
  return text.substr(0, std::min(text.size(), kTextLimit));
}

// The texts of the person entries are short: their length takes one byte below this mark, and
// the mark and two bytes from it on. A million people's entries are then 4 MB smaller, which is
// 4 MB less to write and force to the disk when the index is built.
constexpr std::uint8_t kLongTextMark = 255;

// A text of at most 65535 bytes behind its 2-byte length (longer texts are cut).
void PutText(std::string* out, std::string_view text) {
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

RecordRoom RoomFor(const NameRecord& record) {
  // Class, initial (at most 4 bytes), 0, 0, the blank between the given names, 0, year.
  constexpr std::size_t kFixedKeyBytes = 1 + 4 + 1 + 1 + 1 + 1 + 4;
  // Prefix length, flags, earliest year, the lengths of four texts.
  constexpr std::size_t kFixedPayloadBytes = 2 + 1 + 2 + 4 * 3;
  return {kFixedKeyBytes + record.name.size() + record.id.size(),
          kFixedPayloadBytes + record.id.size() + record.name.size() + record.birthDate.size() +
              record.deathDate.size()};
}

// The folded form of `part` (a view into the record's name) in `foldedName`, the name folded in
// place.
std::string_view FoldedPart(const NameRecord& record, const std::string& foldedName,
                            std::string_view part) {
  // An empty part may lie anywhere (SplitName gives an empty view for a missing surname).
  if (part.empty()) return {};
  return std::string_view(foldedName)
      .substr(static_cast<std::size_t>(part.data() - record.name.data()), part.size());
}

// What the sort key of a person is made of, found before it is written: the parts of the name,
// their folded form and the initial (whose first bytes tell the half of the keys).
struct KeyParts {
  NameParts parts;
  bool foldedInPlace = false;  // the folded name in the scratch space holds the parts in place
  InitialBytes initial;
};

// The parts of the sort key of a person; `foldedName` is scratch space that must outlive their
// use by WriteSortKey.
KeyParts FindKeyParts(const NameRecord& record, NameTextForm form, std::string* foldedName) {
  const std::string_view name = record.name;
  KeyParts key;
  key.parts = SplitName(name);
  // The name is folded as a whole and its parts taken from where they stand: folding works
  // character by character, the parts begin and end beside ASCII bytes, and every character but
  // a malformed UTF-8 one keeps its length. When one does not, the parts are folded one by one.
  if (foldedName->size() < name.size()) foldedName->resize(name.size());
  key.foldedInPlace = FoldCaseInto(name, form, *foldedName) == name.size();
  key.initial = key.foldedInPlace
                    ? InitialBytesOf(FoldedPart(record, *foldedName, key.parts.surname), form)
                    : InitialOfSurname(key.parts.surname, form);
  return key;
}

// The sort key of a person: the surname's directory prefix (class, initial, 0, folded surname),
// then 0, the folded given names (joined as GivenNamesOfName joins them), 0, the birth year
// (big-endian, unknown last) and the identifier. Gives the length of the directory prefix.
std::size_t WriteSortKey(const NameRecord& record, NameTextForm form, const KeyParts& parts,
                         const std::string& foldedName, RecordWriter& key) {
  const auto putFolded = [&](std::string_view part) {
    if (parts.foldedInPlace) {
      key.Put(FoldedPart(record, foldedName, part));
    } else {
      key.PutFolded(part, form);
    }
  };
  key.PutByte(static_cast<std::uint8_t>(parts.initial.initialClass));
  key.Put(parts.initial.Text());
  key.PutByte(0);
  putFolded(parts.parts.surname);
  const std::size_t prefixLength = key.Written();
  key.PutByte(0);
  putFolded(parts.parts.given.before);
  if (!parts.parts.given.after.empty()) {
    if (!parts.parts.given.before.empty()) key.PutByte(' ');
    putFolded(parts.parts.given.after);
  }
  key.PutByte(0);
  const std::uint32_t year = LifespanYear(record.birthDate);
  key.PutBigEndian32(year == 0 ? kUnknownYear : year);
  key.PutFolded(record.id, NameTextForm::kCodePage850);
  return prefixLength;
}

// The person entry as the file holds it.
void PutPersonEntry(RecordWriter& out, const NameRecord& record) {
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

// Where the people are cut into two halves by key, so that two threads can each merge and write
// one half of the index: a key whose first two bytes (the initial's class, then the first byte of
// the initial's text, or the 0 behind an empty one) come at `first` or later is of the upper half.
// The people of one initial, and so of one surname, are always in the same half.
struct KeyHalves {
  bool split = false;
  std::uint16_t first = 0;

  // The two first bytes of the sort key of a person whose surname has `initial`.
  static std::uint16_t KeyStart(const InitialBytes& initial) {
    const unsigned firstByte =
        initial.length == 0 ? 0u : static_cast<unsigned char>(initial.bytes[0]);
    return static_cast<std::uint16_t>((static_cast<unsigned>(initial.initialClass) << 8) |
                                      firstByte);
  }

  // True when a person whose surname has `initial` is of the upper half.
  [[nodiscard]] bool Upper(const InitialBytes& initial) const {
    return split && KeyStart(initial) >= first;
  }
};

// The two first bytes of the sort key of a person named `name`, as KeyHalves compares them.
std::uint16_t KeyStartOfName(std::string_view name, NameTextForm form) {
  return KeyHalves::KeyStart(InitialOfSurname(SurnameOfName(name), form));
}

// Chooses the cut from NAME lines sampled across a file of plain bytes, so that about as many
// people fall on either side; no cut when the samples find one initial only. A poor cut costs
// time, never the result.
KeyHalves ChooseKeyHalves(GedcomDatabase& db, NameTextForm form) {
  KeyHalves halves;
  const FileHandle h = db.file->Handle();
  const SysPos size = GetFileSize(h);
  std::vector<std::uint32_t> counts(3 * 256, 0);
  std::uint32_t total = 0;
  constexpr std::string_view kNameLine = "1 NAME ";
  const bool sampled = ReadFileSamples(
      h, db.file->StartOfData(), size, [&](std::size_t /*sample*/, std::string_view text) {
        for (std::size_t at = text.find(kNameLine); at != std::string_view::npos;
             at = text.find(kNameLine, at + 1)) {
          if (at == 0 || !IsLineEndByte(text[at - 1])) continue;
          const std::size_t value = at + kNameLine.size();
          const std::size_t end = value + FindLineEnd(text.data() + value, text.size() - value);
          if (end == text.size()) break;  // cut off by the end of the sample
          ++counts[KeyStartOfName(text.substr(value, end - value), form)];
          ++total;
        }
      });
  if (!sampled) return halves;
  // The first key start through which the sample reaches half of its people; the cut goes
  // before or behind it, whichever leaves the halves nearer to equal.
  const auto imbalance = [total](std::uint32_t lowerCount) {
    return lowerCount * 2 > total ? lowerCount * 2 - total : total - lowerCount * 2;
  };
  std::uint32_t before = 0;
  for (std::size_t start = 0; start < counts.size(); ++start) {
    const std::uint32_t through = before + counts[start];
    if (2 * through >= total) {
      const bool behind = imbalance(through) < imbalance(before);
      const std::uint32_t lowerCount = behind ? through : before;
      if (lowerCount > 0 && lowerCount < total) {
        halves.split = true;
        halves.first = static_cast<std::uint16_t>(start + (behind ? 1 : 0));
      }
      break;
    }
    before = through;
  }
  return halves;
}

// Turns each individual of the pass into a record of a sorter: its sort key, and a payload of the
// key's directory prefix length and the person entry. The initial of the surname, found first,
// tells the half; both are then written straight into the block of that half's sorter. A person
// too large for that (texts of tens of kilobytes) is built aside and cut to the sorter's limits as
// Add cuts. The bytes of the lower half's entries are counted: the upper half's entries
// are written behind them.
class PersonRecords {
 public:
  PersonRecords(NameTextForm form, NameRecordSorter& sorter) : form_(form), lower_(sorter) {}
  PersonRecords(NameTextForm form, NameRecordSorter& lower, NameRecordSorter& upper,
                const KeyHalves& halves)
      : form_(form), lower_(lower), upper_(&upper), halves_(halves) {}

  // False once the sorter has failed.
  bool Add(const NameRecord& record) {
    const KeyParts parts = FindKeyParts(record, form_, &foldedName_);
    const bool upper = upper_ != nullptr && halves_.Upper(parts.initial);
    NameRecordSorter& sorter = upper ? *upper_ : lower_;
    const RecordRoom room = RoomFor(record);
    if (room.key <= NameRecordSorter::kPartLimit && room.payload <= NameRecordSorter::kPartLimit) {
      const std::span<char> space = sorter.BeginRecord(room.key + room.payload);
      if (space.empty()) return false;
      const RecordLengths lengths = Write(record, parts, space);
      if (!upper) lowerEntryBytes_ += lengths.payload - 2;
      sorter.EndRecord(lengths.key, lengths.payload);
      return true;
    }
    aside_.resize(room.key + room.payload);
    const RecordLengths lengths = Write(record, parts, aside_);
    const std::string_view written(aside_);
    const std::string_view payload = written.substr(lengths.key, lengths.payload);
    if (!upper) lowerEntryBytes_ += std::min(payload.size(), NameRecordSorter::kPartLimit) - 2;
    return sorter.Add(written.substr(0, lengths.key), payload);
  }

  // The bytes of the person entries of the lower half (of every person without a cut).
  [[nodiscard]] std::uint64_t LowerEntryBytes() const { return lowerEntryBytes_; }

 private:
  struct RecordLengths {
    std::size_t key = 0;
    std::size_t payload = 0;
  };

  // Writes the key (of `parts`, found by FindKeyParts into foldedName_) and behind it the payload
  // into `space` (room for RoomFor(record)).
  RecordLengths Write(const NameRecord& record, const KeyParts& parts, std::span<char> space) {
    RecordWriter writer(space);
    const std::size_t prefixLength = WriteSortKey(record, form_, parts, foldedName_, writer);
    const std::size_t keyLength = writer.Written();
    writer.PutLittleEndian(prefixLength, 2);
    PutPersonEntry(writer, record);
    return {keyLength, writer.Written() - keyLength};
  }

  const NameTextForm form_;
  NameRecordSorter& lower_;
  NameRecordSorter* upper_ = nullptr;
  const KeyHalves halves_;
  std::uint64_t lowerEntryBytes_ = 0;
  std::string foldedName_;
  std::string aside_;
};

bool HasSmallLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Collects the directory and the initials while the sorted people are written.
class DirectoryBuilder {
 public:
  DirectoryBuilder(CountingFileWriter& people, CountingFileWriter& directory)
      : people_(people), directory_(directory) {}

  // One person, in sort order: `prefix` is the surname's directory prefix, `name` the NAME value
  // (whose surname as written may become the surname's display), `entry` the person entry.
  void Add(std::string_view prefix, std::string_view name, std::string_view entry) {
    if (!open_ || prefix != prefix_) {
      Close();
      open_ = true;
      prefix_.assign(prefix);
      display_.assign(SurnameOfName(name));
      displayHasSmallLetter_ = HasSmallLetter(display_);
      first_ = people_.Written();  // the file position of its first entry
      count_ = 0;
    } else if (!displayHasSmallLetter_) {
      // The first way of writing the surname with a small letter wins; most surnames have one
      // from their first person on, and their other people's names need not be looked at.
      const std::string_view display = SurnameOfName(name);
      if (HasSmallLetter(display)) {
        display_.assign(display);
        displayHasSmallLetter_ = true;
      }
    }
    people_.Write(entry);
    ++count_;
    ++personCount_;
  }

  // Ends the last surname.
  void Close() {
    if (!open_) return;
    open_ = false;
    const auto initialClass = static_cast<InitialClass>(prefix_.front());
    const std::size_t zero = prefix_.find('\0', 1);
    const std::string_view initialText = std::string_view(prefix_).substr(1, zero - 1);
    if (initials_.empty() || initials_.back().initialClass != initialClass ||
        initials_.back().text != initialText) {
      NameInitial initial;
      initial.initialClass = initialClass;
      initial.text.assign(initialText);
      initial.firstSurname = slots_.size();
      initials_.push_back(initial);
    }
    ++initials_.back().surnameCount;
    initials_.back().personCount += count_;
    slots_.push_back(directory_.Written());
    std::string entry;
    PutLittleEndian(&entry, first_, 8);
    PutLittleEndian(&entry, count_, 4);
    PutText(&entry, prefix_);
    PutText(&entry, display_);
    directory_.Write(entry);
  }

  [[nodiscard]] const std::vector<std::uint64_t>& Slots() const { return slots_; }
  [[nodiscard]] const std::vector<NameInitial>& Initials() const { return initials_; }
  [[nodiscard]] std::uint64_t PersonCount() const { return personCount_; }

 private:
  CountingFileWriter& people_;
  CountingFileWriter& directory_;
  bool open_ = false;
  std::string prefix_;
  std::string display_;
  bool displayHasSmallLetter_ = false;
  std::uint64_t first_ = 0;
  std::uint32_t count_ = 0;
  std::uint64_t personCount_ = 0;
  std::vector<std::uint64_t> slots_;  // offsets of the entries within the directory
  std::vector<NameInitial> initials_;
};

// Creates a new file under `name`, replacing one left behind by an earlier process with the same
// id.
FileHandle CreateFresh(const std::string& name) {
  bool existed = false;
  FileHandle h = CreateNewFileExact(name, &existed);
  if (h == NoHandle && existed && DeleteFileExact(name)) h = CreateNewFileExact(name, &existed);
  return h;
}

// Copies the bytes of `from` (from its start) to the end of `to`.
bool AppendFileContents(FileHandle from, CountingFileWriter& to) {
  std::string buffer(kWriteBuffer, '\0');
  for (SysPos at = 0;;) {
    std::size_t got = 0;
    if (ReadAt(from, at, buffer.data(), buffer.size(), &got) != 0) return false;
    if (got == 0) return true;
    to.Write(std::string_view(buffer.data(), got));
    at += got;
  }
}

// One half of the index being written: its people go to the index file from a position, its
// surname entries to a directory file of its own.
struct IndexHalf {
  IndexHalf(FileHandle out, std::uint64_t peopleAt, FileHandle directoryFile)
      : people(out, peopleAt), directory(directoryFile), builder(people, directory) {
    people.StartWritingToDiskAsWritten();
  }
  CountingFileWriter people;
  CountingFileWriter directory;
  DirectoryBuilder builder;
};

// Merges the records of `sorters` into `half`; false on any failure.
bool WriteHalf(const std::vector<NameRecordSorter*>& sorters, IndexHalf& half) {
  const bool sorted = NameRecordSorter::FinishTogether(sorters, [&half](std::string_view key,
                                                                        std::string_view data) {
    // The payload: the length of the directory prefix, then the person entry, whose NAME value
    // gives the surname as written.
    ByteReader reader(data.data(), data.size());
    std::uint64_t prefixLength = 0;
    std::uint64_t flagsAndYear = 0;
    std::string_view id;
    std::string_view name;
    if (!reader.Number(2, &prefixLength) || prefixLength > key.size()) return false;
    const std::size_t entryStart = reader.At();
    if (!reader.Number(3, &flagsAndYear) || !reader.ShortText(&id) || !reader.ShortText(&name)) {
      return false;
    }
    half.builder.Add(key.substr(0, static_cast<std::size_t>(prefixLength)), name,
                     data.substr(entryStart));
    return true;
  });
  if (!sorted) return false;
  half.builder.Close();
  return half.people.Flush() && half.directory.Flush();
}

// The sorters of one part of the pass: one per half of the keys (one in all when the keys are not
// cut), and the step that turns the part's individuals into their records.
struct PartSorters {
  PartSorters(const std::string& tempPrefix, const NameSortLimits& limits, NameTextForm form,
              const KeyHalves& halves)
      : lower(tempPrefix, limits),
        upper(halves.split ? std::make_unique<NameRecordSorter>(tempPrefix, limits) : nullptr),
        records(upper ? PersonRecords(form, lower, *upper, halves) : PersonRecords(form, lower)) {}

  // Sorts the last batches and merges runs down to `mostRuns` each.
  bool Prepare(std::size_t mostRuns) {
    return lower.Prepare(mostRuns) && (upper == nullptr || upper->Prepare(mostRuns));
  }

  NameRecordSorter lower;
  std::unique_ptr<NameRecordSorter> upper;
  PersonRecords records;
};

// Writes, behind the people of both halves, the surname entries of both (copied from their
// directory files), the table of their offsets and the initials, then the header; false on any
// failure.
bool WriteDirectoryAndHeader(FileHandle out, NameTextForm form, const IndexHalf& lowerHalf,
                             FileHandle lowerDirectory, const IndexHalf& upperHalf,
                             FileHandle upperDirectory) {
  CountingFileWriter tail(out, upperHalf.people.Written());
  tail.StartWritingToDiskAsWritten();
  const std::uint64_t directoryOffset = tail.Written();
  if (!AppendFileContents(lowerDirectory, tail)) return false;
  const std::uint64_t upperDirectoryOffset = tail.Written();
  if (!AppendFileContents(upperDirectory, tail)) return false;
  const std::uint64_t slotsOffset = tail.Written();
  std::string table;
  for (const std::uint64_t slot : lowerHalf.builder.Slots()) {
    PutLittleEndian(&table, directoryOffset + slot, 8);
  }
  for (const std::uint64_t slot : upperHalf.builder.Slots()) {
    PutLittleEndian(&table, upperDirectoryOffset + slot, 8);
  }
  tail.Write(table);
  const std::uint64_t initialsOffset = tail.Written();
  const std::uint64_t lowerSurnames = lowerHalf.builder.Slots().size();
  const std::uint64_t surnameCount = lowerSurnames + upperHalf.builder.Slots().size();
  table.clear();
  PutLittleEndian(&table, lowerHalf.builder.Initials().size() + upperHalf.builder.Initials().size(),
                  4);
  for (const IndexHalf* half : {&lowerHalf, &upperHalf}) {
    const std::uint64_t firstSurname = half == &lowerHalf ? 0 : lowerSurnames;
    for (const NameInitial& initial : half->builder.Initials()) {
      PutLittleEndian(&table, static_cast<std::uint8_t>(initial.initialClass), 1);
      PutText(&table, initial.text);
      PutLittleEndian(&table, firstSurname + initial.firstSurname, 8);
      PutLittleEndian(&table, initial.surnameCount, 8);
      PutLittleEndian(&table, initial.personCount, 8);
    }
  }
  tail.Write(table);
  const std::uint64_t fileSize = tail.Written();
  if (!tail.Flush()) return false;

  std::string header(kMagic);
  PutLittleEndian(&header, lowerHalf.builder.PersonCount() + upperHalf.builder.PersonCount(), 8);
  PutLittleEndian(&header, surnameCount, 8);
  PutLittleEndian(&header, directoryOffset, 8);
  PutLittleEndian(&header, slotsOffset, 8);
  PutLittleEndian(&header, initialsOffset, 8);
  PutLittleEndian(&header, fileSize, 8);
  PutLittleEndian(&header, static_cast<std::uint8_t>(form), 8);
  return WriteAt(out, 0, header.data(), header.size()) == 0;
}

// Writes the whole index into `out` (created empty), starting `flusher` when the bulk of it is
// written; false on any failure.
bool WriteNameIndex(GedcomDatabase& db, const std::string& tempPrefix, FileHandle out,
                    const NameIndexOptions& options, DiskFlusher& flusher) {
  const NameTextForm form = NameTextFormOf(db);
  // The pass runs in parts on the processor's cores where the file is large. Each part cuts its
  // people into the two halves of the keys and sorts each half in a share of the memory; at the
  // end one thread merges and writes the lower half of every part, another the upper half.
  const std::size_t partCount =
      CanScanInParts(db, options.scan) ? std::max<std::size_t>(options.parts, 1) : 1;
  const KeyHalves halves = partCount > 1 ? ChooseKeyHalves(db, form) : KeyHalves{};
  const std::size_t sides = halves.split ? 2 : 1;
  NameSortLimits sorterLimits = options.limits;
  sorterLimits.memoryBytes /= partCount * sides;
  // Temporary files are named as every index build names them (the prefix, ".", a counter), so
  // that a later build removes those of a build that was killed.
  std::vector<std::unique_ptr<PartSorters>> parts;
  std::vector<NameRecordVisitor> visitors;
  for (std::size_t i = 0; i < partCount; ++i) {
    parts.push_back(std::make_unique<PartSorters>(tempPrefix, sorterLimits, form, halves));
    visitors.push_back([part = parts.back().get()](const NameRecord& record) {
      return part->records.Add(record);
    });
  }
  const PartedNameScan scan = ScanIndividualNamesInParts(db, visitors, options.scan);
  if (!scan.completed) return false;

  // The sorters of each part used sort their last batches (and merge runs when they have many)
  // on a thread of their own.
  const std::size_t mostRuns =
      std::max<std::size_t>(options.limits.mergeFanIn / (scan.partsUsed * sides), 2);
  std::vector<char> prepared(scan.partsUsed, 0);
  {
    std::vector<std::unique_ptr<WorkerThread>> workers;
    for (std::size_t i = 1; i < scan.partsUsed; ++i) {
      workers.push_back(std::make_unique<WorkerThread>(
          [&parts, &prepared, mostRuns, i] { prepared[i] = parts[i]->Prepare(mostRuns); }));
    }
    prepared[0] = parts[0]->Prepare(mostRuns);
  }  // every worker joined
  std::vector<NameRecordSorter*> lowerUsed;
  std::vector<NameRecordSorter*> upperUsed;
  std::uint64_t lowerEntryBytes = 0;
  for (std::size_t i = 0; i < scan.partsUsed; ++i) {
    if (prepared[i] == 0) return false;
    lowerUsed.push_back(&parts[i]->lower);
    if (parts[i]->upper) upperUsed.push_back(parts[i]->upper.get());
    lowerEntryBytes += parts[i]->records.LowerEntryBytes();
  }

  BuildTempFiles directories(tempPrefix);
  std::string directoryName;
  ScopedFile lowerDirectory(directories.Create(&directoryName));
  ScopedFile upperDirectory(directories.Create(&directoryName));
  if (!lowerDirectory.IsOpen() || !upperDirectory.IsOpen()) return false;
  // The people of the lower half from behind the header, those of the upper half behind them.
  IndexHalf lowerHalf(out, kHeaderSize, lowerDirectory.Get());
  IndexHalf upperHalf(out, kHeaderSize + lowerEntryBytes, upperDirectory.Get());
  // The index goes to the disk while it is written, so that the caller's final flush has little
  // left to wait for.
  flusher.Start();
  bool upperWritten = true;
  {
    std::unique_ptr<WorkerThread> upperWriter;
    if (!upperUsed.empty()) {
      upperWriter =
          std::make_unique<WorkerThread>([&] { upperWritten = WriteHalf(upperUsed, upperHalf); });
    }
    if (!WriteHalf(lowerUsed, lowerHalf)) return false;
  }  // the upper half written
  if (!upperWritten || lowerHalf.people.Written() != kHeaderSize + lowerEntryBytes) return false;
  return WriteDirectoryAndHeader(out, form, lowerHalf, lowerDirectory.Get(), upperHalf,
                                 upperDirectory.Get());
}

// Maps an open index file and reads its header and initials; false when the file is not a whole
// name index.
bool LoadNameIndex(FileHandle h, NameIndex* index) {
  const std::uint64_t size = GetFileSize(h);
  if (size < kHeaderSize || !index->mapping.Map(h, size)) return false;
  ByteReader reader(index->mapping.Data(), index->mapping.Size());
  if (std::string_view(index->mapping.Data(), kMagic.size()) != kMagic) return false;
  reader.Seek(kMagic.size());
  std::uint64_t directoryOffset = 0;
  std::uint64_t initialsOffset = 0;
  std::uint64_t fileSize = 0;
  std::uint64_t form = 0;
  if (!reader.Number(8, &index->personCount) || !reader.Number(8, &index->surnameCount) ||
      !reader.Number(8, &directoryOffset) || !reader.Number(8, &index->slotsOffset) ||
      !reader.Number(8, &initialsOffset) || !reader.Number(8, &fileSize) ||
      !reader.Number(8, &form)) {
    return false;
  }
  if (fileSize != size || form > static_cast<std::uint64_t>(NameTextForm::kCodePage850) ||
      index->slotsOffset > size || (size - index->slotsOffset) / 8 < index->surnameCount) {
    return false;
  }
  index->form = static_cast<NameTextForm>(form);
  reader.Seek(initialsOffset);
  std::uint64_t count = 0;
  if (!reader.Number(4, &count)) return false;
  index->initials.clear();
  for (std::uint64_t i = 0; i < count; ++i) {
    NameInitial initial;
    std::uint64_t initialClass = 0;
    std::string_view text;
    if (!reader.Number(1, &initialClass) || !reader.Text(&text) ||
        !reader.Number(8, &initial.firstSurname) || !reader.Number(8, &initial.surnameCount) ||
        !reader.Number(8, &initial.personCount) ||
        initialClass > static_cast<std::uint64_t>(InitialClass::kNoSurname) ||
        initial.firstSurname > index->surnameCount ||
        initial.surnameCount > index->surnameCount - initial.firstSurname) {
      return false;
    }
    initial.initialClass = static_cast<InitialClass>(initialClass);
    initial.text.assign(text);
    index->initials.push_back(std::move(initial));
  }
  return true;
}

// Opens the index file `name`; with `gedcomTime`, only when the file carries that time.
std::unique_ptr<NameIndex> OpenNameIndexFile(const std::string& name,
                                             const std::optional<FileTime>* gedcomTime) {
  const ScopedFile file(OpenFile(name, false));
  if (!file.IsOpen()) return nullptr;
  if (gedcomTime != nullptr) {
    const std::optional<FileTime> time = FileModificationTime(file.Get());
    if (!*gedcomTime || !time || *time != **gedcomTime) return nullptr;
  }
  auto index = std::make_unique<NameIndex>();
  index->name = name;
  if (!LoadNameIndex(file.Get(), index.get())) return nullptr;
  return index;
}

std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

NameTextForm NameTextFormOf(const GedcomDatabase& db) {
  if (db.utf8) return NameTextForm::kUtf8;
  if (db.charsetName == "ISO-8859-1" || db.charsetName == "windows-1252") {
    return NameTextForm::kLatin1;
  }
  return NameTextForm::kCodePage850;
}

bool BuildNameIndex(GedcomDatabase& db, const std::string& ndxName,
                    const NameIndexOptions& options) {
  // Read before the pass: a change of the GEDCOM file while it is read leaves the new index with
  // an older time than the file, so the next open builds it again.
  const std::optional<FileTime> gedcomTime = FileModificationTime(db.file->Handle());
  RemoveAbandonedIndexTemps(ndxName);
  // Temporary files carry the process id, so that processes building at once never share one.
  const std::string prefix = ndxName + "." + CardToText(static_cast<std::uint64_t>(getpid()));
  const std::string built = prefix + ".new";
  ScopedFile out(CreateFresh(built));
  if (!out.IsOpen()) return false;
  DiskFlusher flusher(out.Get());
  const bool written = WriteNameIndex(db, prefix, out.Get(), options, flusher);
  // On the disk before its name, so that a crash never leaves an index cut short under it.
  const bool durable = written && flusher.FlushAndStop() == 0;
  flusher.Stop();  // the file is closed below
  const bool closed = out.Close() == 0;
  if (!written || !durable || !closed) {
    DeleteFileExact(built);
    return false;
  }
  if (gedcomTime) SetFileModificationTime(built, *gedcomTime);
  if (!RenameFile(built, ndxName)) {
    DeleteFileExact(built);
    return false;
  }
  return true;
}

std::unique_ptr<NameIndex> OpenNameIndex(GedcomDatabase& db, const NameIndexOptions& options) {
  if (db.index == nullptr || !IsBufferedFileOpen(db.file.get())) return nullptr;
  const std::string& gedcomName = db.index->gedcomName;
  const std::string name = gedcomName.substr(0, gedcomName.size() - 4) + ".NDX";
  const std::optional<FileTime> gedcomTime = FileModificationTime(db.file->Handle());
  if (auto index = OpenNameIndexFile(name, &gedcomTime)) return index;
  // A GEDCOM file that was replaced since this process opened it gets a private index below: the
  // name belongs to the index of the new file.
  if (IsOpenFileNamed(db.file->Handle(), gedcomName) && BuildNameIndex(db, name, options)) {
    // The index just built, whatever its time: a GEDCOM file changed during the build is
    // indexed again by the next request.
    if (auto index = OpenNameIndexFile(name, nullptr)) return index;
  }
  // A data directory where nothing can be written: a private index in the temporary directory,
  // mapped and removed at once.
  const std::string fallback =
      TemporaryDirectory() + "/tolvar-" + CardToText(static_cast<std::uint64_t>(getpid())) + ".NDX";
  if (!BuildNameIndex(db, fallback, options)) return nullptr;
  auto index = OpenNameIndexFile(fallback, nullptr);
  DeleteFileExact(fallback);
  return index;
}

bool SurnameAt(const NameIndex& index, std::uint64_t i, NameSurname* surname) {
  if (i >= index.surnameCount) return false;
  ByteReader reader(index.mapping.Data(), index.mapping.Size());
  reader.Seek(index.slotsOffset + i * 8);
  std::uint64_t at = 0;
  if (!reader.Number(8, &at)) return false;
  reader.Seek(at);
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  std::string_view prefix;
  if (!reader.Number(8, &first) || !reader.Number(4, &count) || !reader.Text(&prefix) ||
      !reader.Text(&surname->display)) {
    return false;
  }
  const std::size_t zero = prefix.find('\0', 1);
  if (prefix.empty() || zero == std::string_view::npos) return false;
  surname->key = prefix.substr(zero + 1);
  surname->firstPerson = first;
  surname->personCount = static_cast<std::uint32_t>(count);
  return true;
}

std::optional<std::uint64_t> FindSurname(const NameIndex& index, std::string_view surname) {
  const std::string key = FoldCase(TrimBlanks(surname), index.form);
  const SurnameInitial initial = InitialOf(key, index.form);
  std::string sought;
  sought.push_back(static_cast<char>(initial.initialClass));
  sought += initial.text;
  sought.push_back('\0');
  sought += key;
  std::uint64_t lo = 0;
  std::uint64_t hi = index.surnameCount;
  ByteReader reader(index.mapping.Data(), index.mapping.Size());
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    reader.Seek(index.slotsOffset + mid * 8);
    std::uint64_t at = 0;
    std::string_view prefix;
    if (!reader.Number(8, &at)) return std::nullopt;
    reader.Seek(at + 12);  // behind the first person's offset and the count
    if (!reader.Text(&prefix)) return std::nullopt;
    if (prefix == sought) return mid;
    if (prefix < sought) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

std::string InitialLinkText(const NameInitial& initial) {
  switch (initial.initialClass) {
    case InitialClass::kLetter:
      return initial.text;
    case InitialClass::kOther:
      return "#";
    case InitialClass::kNoSurname:
      return "-";
  }
  return {};
}

std::optional<std::size_t> FindInitial(const NameIndex& index, std::string_view text) {
  const std::string folded = FoldCase(TrimBlanks(text), index.form);
  for (std::size_t i = 0; i < index.initials.size(); ++i) {
    if (InitialLinkText(index.initials[i]) == folded) return i;
  }
  return std::nullopt;
}

bool ReadSurnamePeople(const NameIndex& index, const NameSurname& surname,
                       const NamePersonVisitor& visit) {
  ByteReader reader(index.mapping.Data(), index.mapping.Size());
  reader.Seek(surname.firstPerson);
  for (std::uint32_t i = 0; i < surname.personCount; ++i) {
    NamePerson person;
    std::uint64_t flags = 0;
    std::uint64_t year = 0;
    if (!reader.Number(1, &flags) || !reader.Number(2, &year) || !reader.ShortText(&person.id) ||
        !reader.ShortText(&person.name) || !reader.ShortText(&person.birthDate) ||
        !reader.ShortText(&person.deathDate)) {
      return false;
    }
    person.resnPrivacy = (flags & kFlagResnPrivacy) != 0;
    person.hasDeathLine = (flags & kFlagDeathLine) != 0;
    person.hasName = (flags & kFlagHasName) != 0;
    person.earliestEventYear = static_cast<std::uint32_t>(year);
    if (!visit(person)) return false;
  }
  return true;
}
