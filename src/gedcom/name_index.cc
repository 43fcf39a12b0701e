#include "gedcom/name_index.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <span>

#include "foundation/disk_flusher.h"
#include "foundation/wide_number.h"
#include "foundation/worker_thread.h"
#include "gedcom/index_temp_files.h"
#include "gedcom/name_index_scan.h"

namespace {

constexpr std::string_view kMagic = "TOLVNDX3";
constexpr std::size_t kHeaderSize = 72;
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

// The folded form of `part` (a view into `name`) in `foldedName`, the name folded in place.
std::string_view FoldedPart(std::string_view name, const std::string& foldedName,
                            std::string_view part) {
  // An empty part may lie anywhere (SplitName gives an empty view for a missing surname).
  if (part.empty()) return {};
  return std::string_view(foldedName)
      .substr(static_cast<std::size_t>(part.data() - name.data()), part.size());
}

// What the sort key of a person is made of, found before it is written: the parts of the name,
// their folded form and the initial of the surname.
struct KeyParts {
  NameParts parts;
  bool foldedInPlace = false;  // the folded name in the scratch space holds the parts in place
  InitialBytes initial;
};

// The parts of the sort key of a person named `name`; `foldedName` is scratch space that must
// outlive their use by WriteSortKey.
KeyParts FindKeyParts(std::string_view name, NameTextForm form, std::string* foldedName) {
  KeyParts key;
  key.parts = SplitName(name);
  // The name is folded as a whole and its parts taken from where they stand: folding works
  // character by character, the parts begin and end beside ASCII bytes, and every character but
  // a malformed UTF-8 one keeps its length. When one does not, the parts are folded one by one.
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
void WriteKeyTail(const KeyTexts& texts, NameTextForm form, const KeyParts& parts,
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
std::size_t WriteSortKey(const NameRecord& record, NameTextForm form, const KeyParts& parts,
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

// Turns each individual of the pass into a record of a sorter: its sort key, and a payload of the
// key's directory prefix length and the person entry, both written straight into the sorter's
// block. A person too large for that (texts of tens of kilobytes) is built aside and cut to the
// sorter's limits as Add cuts.
class PersonRecords {
 public:
  PersonRecords(NameTextForm form, NameRecordSorter& sorter) : form_(form), sorter_(sorter) {}

  // False once the sorter has failed.
  bool Add(const NameRecord& record) {
    const KeyParts parts = FindKeyParts(record.name, form_, &foldedName_);
    const RecordRoom room = RoomFor(record);
    if (room.key <= NameRecordSorter::kPartLimit && room.payload <= NameRecordSorter::kPartLimit) {
      const std::span<char> space = sorter_.BeginRecord(room.key + room.payload);
      if (space.empty()) return false;
      const RecordLengths lengths = Write(record, parts, space);
      sorter_.EndRecord(lengths.key, lengths.payload);
      return true;
    }
    aside_.resize(room.key + room.payload);
    const RecordLengths lengths = Write(record, parts, aside_);
    const std::string_view written(aside_);
    return sorter_.Add(written.substr(0, lengths.key),
                       written.substr(lengths.key, lengths.payload));
  }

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
  NameRecordSorter& sorter_;
  std::string foldedName_;
  std::string aside_;
};

bool HasSmallLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The way of writing a surname that its page shows: of its people in sort order, the first whose
// surname as written has a small letter (Smith rather than SMITH), else the first. The ways are
// offered with the rest of the person's sort key (behind the surname's prefix), in any order;
// of equal keys the one offered first is kept, as the people of equal keys keep their file order.
struct DisplayChoice {
  std::string display;
  std::string orderKey;
  bool hasSmallLetter = false;
  bool chosen = false;

  void Offer(std::string_view written, bool withSmallLetter, std::string_view key) {
    const bool wins = !chosen || (withSmallLetter && !hasSmallLetter) ||
                      (withSmallLetter == hasSmallLetter && key < orderKey);
    if (!wins) return;
    display.assign(written);
    orderKey.assign(key);
    hasSmallLetter = withSmallLetter;
    chosen = true;
  }
};

// The room of the index file behind the header, handed out as the runs of people are written:
// each run takes its bytes at the end, so that the runs of parts read on threads of their own
// never overlap.
class IndexSpace {
 public:
  std::uint64_t Take(std::uint64_t bytes) { return end_.fetch_add(bytes); }
  [[nodiscard]] std::uint64_t End() const { return end_.load(); }

 private:
  std::atomic<std::uint64_t> end_{kHeaderSize};
};

// Bytes of one range of a surname's people in the range table: the offset of its first person
// entry (8) and their number (4).
constexpr std::size_t kRangeBytes = 12;

// Writes each sorted run of a thread's people into the index file as it comes, in room taken from
// the IndexSpace, and gives the surname sorter of the part being read one record per surname of
// the run (a run never holds people of two parts): the
// surname's prefix as key, and as payload where its people stand in the file (8 bytes), how many
// they are (4), and the way of writing it the run offers (DisplayChoice: whether it has a small
// letter, 1 byte; the rest of the sort key of its person, a text; the surname as written).
class PeopleRunWriter final : public SortedRunConsumer {
 public:
  PeopleRunWriter(FileHandle out, IndexSpace& space) : space_(space), people_(out, kHeaderSize) {
    people_.StartWritingToDiskAsWritten();
  }

  // The surname sorter of the part whose people come next, and the count of its records.
  void StartPart(NameRecordSorter* surnameRuns, std::uint64_t* surnameRunCount) {
    surnameRuns_ = surnameRuns;
    surnameRunCount_ = surnameRunCount;
  }

  bool BeginRun(std::size_t count, std::uint64_t payloadBytes) override {
    // A payload is the 2-byte length of the surname's prefix and the person entry.
    const std::uint64_t entryBytes = payloadBytes - 2 * std::uint64_t{count};
    const std::uint64_t at = space_.Take(entryBytes);
    people_.MoveTo(at);
    runEnd_ = at + entryBytes;
    return true;
  }

  bool Take(std::string_view key, std::string_view payload) override {
    ByteReader reader(payload.data(), payload.size());
    std::uint64_t prefixLength = 0;
    std::uint64_t flagsAndYear = 0;
    std::string_view id;
    std::string_view name;
    if (!reader.Number(2, &prefixLength) || prefixLength > key.size() ||
        !reader.Number(3, &flagsAndYear) || !reader.ShortText(&id) || !reader.ShortText(&name)) {
      return false;
    }
    const std::string_view prefix = key.substr(0, static_cast<std::size_t>(prefixLength));
    if (!open_ || prefix != prefix_) {
      if (!CloseSurname()) return false;
      open_ = true;
      prefix_.assign(prefix);
      first_ = people_.Written();
      count_ = 0;
      display_.chosen = false;
    }
    // Within a run the people come in sort order: once a way with a small letter is chosen, no
    // later one wins, and their names need not be looked at.
    if (!display_.hasSmallLetter || !display_.chosen) {
      const std::string_view written = SurnameOfName(name);
      display_.Offer(written, HasSmallLetter(written), key.substr(prefix.size()));
    }
    people_.Write(payload.substr(2));
    ++count_;
    return true;
  }

  bool EndRun() override {
    return CloseSurname() && people_.Flush() && people_.Written() == runEnd_;
  }

 private:
  bool CloseSurname() {
    if (!open_) return true;
    open_ = false;
    payload_.clear();
    PutLittleEndian(&payload_, first_, 8);
    PutLittleEndian(&payload_, count_, 4);
    payload_.push_back(display_.hasSmallLetter ? 1 : 0);
    PutText(&payload_, display_.orderKey);
    payload_.append(CutText(display_.display));
    ++*surnameRunCount_;
    return surnameRuns_->Add(prefix_, payload_);
  }

  IndexSpace& space_;
  CountingFileWriter people_;
  NameRecordSorter* surnameRuns_ = nullptr;
  std::uint64_t* surnameRunCount_ = nullptr;
  std::uint64_t runEnd_ = 0;
  bool open_ = false;
  std::string prefix_;
  std::uint64_t first_ = 0;
  std::uint32_t count_ = 0;
  DisplayChoice display_;
  std::string payload_;
};

// Writes the range table and the surname entries from the surname records of every run, merged
// in the order of the surnames' prefixes (the records of one surname in file order), and collects
// the table of surname entry offsets and the initials.
class DirectoryWriter {
 public:
  DirectoryWriter(FileHandle out, std::uint64_t rangesAt, std::uint64_t directoryAt)
      : ranges_(out, rangesAt), directory_(out, directoryAt) {
    ranges_.StartWritingToDiskAsWritten();
    directory_.StartWritingToDiskAsWritten();
  }

  // One surname record of a run (PeopleRunWriter); false when it is damaged.
  bool Add(std::string_view prefix, std::string_view payload) {
    ByteReader reader(payload.data(), payload.size());
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    std::uint64_t withSmallLetter = 0;
    std::string_view orderKey;
    if (!reader.Number(8, &first) || !reader.Number(4, &count) ||
        !reader.Number(1, &withSmallLetter) || !reader.Text(&orderKey)) {
      return false;
    }
    if (!open_ || prefix != prefix_) {
      Close();
      open_ = true;
      prefix_.assign(prefix);
      firstRange_ = ranges_.Written();
      rangeCount_ = 0;
      count_ = 0;
      display_.chosen = false;
    }
    display_.Offer(payload.substr(reader.At()), withSmallLetter != 0, orderKey);
    char range[kRangeBytes];
    StoreLittleEndian(range, first, 8);
    StoreLittleEndian(range + 8, count, 4);
    ranges_.Write(std::string_view(range, kRangeBytes));
    ++rangeCount_;
    count_ += count;
    personCount_ += count;
    return true;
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
    PutLittleEndian(&entry, firstRange_, 8);
    PutLittleEndian(&entry, rangeCount_, 4);
    PutLittleEndian(&entry, count_, 4);
    PutText(&entry, prefix_);
    PutText(&entry, display_.display);
    directory_.Write(entry);
  }

  // False once a write has failed.
  bool Flush() { return ranges_.Flush() && directory_.Flush(); }

  [[nodiscard]] std::uint64_t RangesEnd() const { return ranges_.Written(); }
  [[nodiscard]] std::uint64_t DirectoryEnd() const { return directory_.Written(); }
  [[nodiscard]] const std::vector<std::uint64_t>& Slots() const { return slots_; }
  [[nodiscard]] const std::vector<NameInitial>& Initials() const { return initials_; }
  [[nodiscard]] std::uint64_t PersonCount() const { return personCount_; }

 private:
  CountingFileWriter ranges_;
  CountingFileWriter directory_;
  bool open_ = false;
  std::string prefix_;
  DisplayChoice display_;
  std::uint64_t firstRange_ = 0;
  std::uint64_t rangeCount_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t personCount_ = 0;
  std::vector<std::uint64_t> slots_;  // file offsets of the surname entries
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

// Memory of the sorter of each part's surname records: one per surname of each run, which for a
// million people of a few thousand surnames is well below a megabyte.
constexpr std::size_t kSurnameRunMemory = 2 * 1024 * 1024;

// A thread of the pass: the sorter of the people it reads, whose runs go straight into the index
// file.
struct PassThread {
  PassThread(const std::string& tempPrefix, const NameSortLimits& limits, NameTextForm form,
             FileHandle out, IndexSpace& space)
      : people(tempPrefix, limits), runs(out, space), records(form, people) {
    people.HandRunsTo(&runs);
  }

  NameRecordSorter people;
  PeopleRunWriter runs;
  PersonRecords records;
};

// A part of the pass: the sorter of the surname records of its runs, and the thread reading it.
struct PassPart {
  PassPart(const std::string& tempPrefix, const NameSortLimits& limits)
      : surnames(tempPrefix, limits) {}

  NameRecordSorter surnames;
  std::uint64_t surnameRuns = 0;  // records given to `surnames`: ranges of the range table
  PassThread* thread = nullptr;
};

// Writes, behind the surname entries, the table of their offsets and the initials, then the
// header; false on any failure.
bool WriteTablesAndHeader(FileHandle out, NameTextForm form, std::uint64_t rangesAt,
                          std::uint64_t directoryAt, const DirectoryWriter& directory) {
  CountingFileWriter tail(out, directory.DirectoryEnd());
  tail.StartWritingToDiskAsWritten();
  const std::uint64_t slotsOffset = tail.Written();
  std::string table;
  for (const std::uint64_t slot : directory.Slots()) PutLittleEndian(&table, slot, 8);
  tail.Write(table);
  const std::uint64_t initialsOffset = tail.Written();
  table.clear();
  PutLittleEndian(&table, directory.Initials().size(), 4);
  for (const NameInitial& initial : directory.Initials()) {
    PutLittleEndian(&table, static_cast<std::uint8_t>(initial.initialClass), 1);
    PutText(&table, initial.text);
    PutLittleEndian(&table, initial.firstSurname, 8);
    PutLittleEndian(&table, initial.surnameCount, 8);
    PutLittleEndian(&table, initial.personCount, 8);
  }
  tail.Write(table);
  const std::uint64_t fileSize = tail.Written();
  if (!tail.Flush()) return false;

  std::string header(kMagic);
  PutLittleEndian(&header, directory.PersonCount(), 8);
  PutLittleEndian(&header, directory.Slots().size(), 8);
  PutLittleEndian(&header, rangesAt, 8);
  PutLittleEndian(&header, directoryAt, 8);
  PutLittleEndian(&header, slotsOffset, 8);
  PutLittleEndian(&header, initialsOffset, 8);
  PutLittleEndian(&header, fileSize, 8);
  PutLittleEndian(&header, static_cast<std::uint8_t>(form), 8);
  return WriteAt(out, 0, header.data(), header.size()) == 0;
}

// Writes the whole index into `out` (created empty), with `flusher` forcing it to the disk from
// the start; false on any failure.
bool WriteNameIndex(GedcomDatabase& db, const std::string& tempPrefix, FileHandle out,
                    const NameIndexOptions& options, DiskFlusher& flusher) {
  const NameTextForm form = NameTextFormOf(db);
  // The pass runs in parts on the processor's cores where the file is large. Each thread sorts
  // the people it reads in a share of the memory and writes each sorted batch into the index file
  // when it is full or a part ends; the people of one surname are so in one range of each run,
  // and a surname entry lists its ranges. What is left at the end is the surname entries.
  const bool inParts = CanScanInParts(db, options.scan);
  const std::size_t threadCount = inParts ? std::max<std::size_t>(options.threads, 1) : 1;
  const std::size_t partCount = inParts ? std::max<std::size_t>(options.parts, threadCount) : 1;
  NameSortLimits peopleLimits = options.limits;
  peopleLimits.memoryBytes /= threadCount;
  NameSortLimits surnameLimits = options.limits;
  surnameLimits.memoryBytes = std::min(kSurnameRunMemory, peopleLimits.memoryBytes);
  IndexSpace space;
  // Temporary files are named as every index build names them (the prefix, ".", a counter), so
  // that a later build removes those of a build that was killed.
  std::vector<std::unique_ptr<PassThread>> threads;
  for (std::size_t i = 0; i < threadCount; ++i) {
    threads.push_back(std::make_unique<PassThread>(tempPrefix, peopleLimits, form, out, space));
  }
  std::vector<std::unique_ptr<PassPart>> parts;
  std::vector<NameRecordVisitor> visitors;
  for (std::size_t i = 0; i < partCount; ++i) {
    parts.push_back(std::make_unique<PassPart>(tempPrefix, surnameLimits));
    visitors.push_back([part = parts.back().get()](const NameRecord& record) {
      return part->thread->records.Add(record);
    });
  }
  // A thread's runs belong to the part it reads: the batch it holds when a part ends is written
  // as a run of its own.
  NamePartWorkers workers;
  workers.count = threadCount;
  workers.began = [&](std::size_t part, std::size_t worker) {
    parts[part]->thread = threads[worker].get();
    threads[worker]->runs.StartPart(&parts[part]->surnames, &parts[part]->surnameRuns);
  };
  workers.ended = [&](std::size_t part, std::size_t /*worker*/) {
    return parts[part]->thread->people.HandOutBatch();
  };
  // The runs go to the disk while the pass goes on, so that the caller's final flush has little
  // left to wait for.
  flusher.Start();
  const PartedNameScan scan = ScanIndividualNamesInParts(db, visitors, options.scan, workers);
  if (!scan.completed) return false;

  const std::size_t mostRuns = std::max<std::size_t>(options.limits.mergeFanIn / scan.partsUsed, 2);
  std::vector<NameRecordSorter*> surnameSorters;
  std::uint64_t rangeCount = 0;
  for (std::size_t i = 0; i < scan.partsUsed; ++i) {
    if (!parts[i]->surnames.Prepare(mostRuns)) return false;
    surnameSorters.push_back(&parts[i]->surnames);
    rangeCount += parts[i]->surnameRuns;
  }
  // The range table behind the people of every run (those of parts dropped by the pass included),
  // the surname entries behind it.
  const std::uint64_t rangesAt = space.End();
  const std::uint64_t directoryAt = rangesAt + rangeCount * kRangeBytes;
  DirectoryWriter directory(out, rangesAt, directoryAt);
  const bool merged = NameRecordSorter::FinishTogether(
      surnameSorters, [&directory](std::string_view key, std::string_view data) {
        return directory.Add(key, data);
      });
  if (!merged) return false;
  directory.Close();
  if (!directory.Flush() || directory.RangesEnd() != directoryAt) return false;
  return WriteTablesAndHeader(out, form, rangesAt, directoryAt, directory);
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
      !reader.Number(8, &index->rangesOffset) || !reader.Number(8, &directoryOffset) ||
      !reader.Number(8, &index->slotsOffset) || !reader.Number(8, &initialsOffset) ||
      !reader.Number(8, &fileSize) || !reader.Number(8, &form)) {
    return false;
  }
  if (fileSize != size || form > static_cast<std::uint64_t>(NameTextForm::kCodePage850) ||
      index->rangesOffset < kHeaderSize || index->rangesOffset > directoryOffset ||
      directoryOffset > size || index->slotsOffset > size ||
      (size - index->slotsOffset) / 8 < index->surnameCount) {
    return false;
  }
  index->rangesEnd = directoryOffset;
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

// Reads one person entry; false when it is damaged.
bool ReadPersonEntry(ByteReader& reader, NamePerson* person) {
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
  std::uint64_t firstRange = 0;
  std::uint64_t rangeCount = 0;
  std::uint64_t personCount = 0;
  std::string_view prefix;
  if (!reader.Number(8, &firstRange) || !reader.Number(4, &rangeCount) ||
      !reader.Number(4, &personCount) || !reader.Text(&prefix) || !reader.Text(&surname->display)) {
    return false;
  }
  const std::size_t zero = prefix.find('\0', 1);
  if (prefix.empty() || zero == std::string_view::npos) return false;
  if (firstRange < index.rangesOffset || firstRange > index.rangesEnd ||
      (index.rangesEnd - firstRange) / kRangeBytes < rangeCount) {
    return false;
  }
  surname->key = prefix.substr(zero + 1);
  surname->firstRange = firstRange;
  surname->rangeCount = static_cast<std::uint32_t>(rangeCount);
  surname->personCount = static_cast<std::uint32_t>(personCount);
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
    reader.Seek(at + 16);  // behind the first range, the number of ranges and of people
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
  ByteReader ranges(index.mapping.Data(), index.mapping.Size());
  ranges.Seek(surname.firstRange);
  ByteReader entries(index.mapping.Data(), index.mapping.Size());
  const auto readRange = [&](const auto& take) {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    if (!ranges.Number(8, &first) || !ranges.Number(4, &count) || first > index.rangesOffset) {
      return false;
    }
    entries.Seek(first);
    for (std::uint64_t i = 0; i < count; ++i) {
      NamePerson person;
      if (!ReadPersonEntry(entries, &person) || !take(person)) return false;
    }
    return true;
  };
  // The people of one run are in order already.
  if (surname.rangeCount == 1) return readRange(visit);
  // Those of several runs are merged by the tails of their sort keys (WriteKeyTail, behind the
  // surname all share), made again from their entries as the build made them; of equal keys the
  // person of the earlier range, which is earlier in the file, comes first.
  struct KeyedPerson {
    NamePerson person;
    // The tail's bytes 1 to 16 (behind its 0) as two big-endian words, 0 behind its end: most
    // comparisons look at them alone.
    std::uint64_t head[2] = {};
    std::size_t tailAt = 0;  // the tail's bytes from 1 on in `tails`
    std::size_t tailLength = 0;
  };
  std::vector<KeyedPerson> people;
  people.reserve(surname.personCount);
  std::vector<std::size_t> rangeEnds;
  std::string tails;
  std::string foldedName;
  const auto keyed = [&](const NamePerson& person) {
    const KeyParts parts = FindKeyParts(person.name, index.form, &foldedName);
    const std::size_t room = person.name.size() + person.id.size() + 8;
    const std::size_t at = tails.size();
    tails.resize(at + room);
    RecordWriter writer(std::span<char>(tails.data() + at, room));
    WriteKeyTail({person.name, person.birthDate, person.id}, index.form, parts, foldedName, writer);
    tails.resize(at + writer.Written());
    KeyedPerson entry{person, {0, 0}, at + 1, writer.Written() - 1};
    for (std::size_t i = 0; i < 16; ++i) {
      const unsigned byte =
          i < entry.tailLength ? static_cast<unsigned char>(tails[at + 1 + i]) : 0u;
      entry.head[i / 8] = (entry.head[i / 8] << 8) | byte;
    }
    people.push_back(entry);
    return true;
  };
  for (std::uint32_t r = 0; r < surname.rangeCount; ++r) {
    if (!readRange(keyed)) return false;
    rangeEnds.push_back(people.size());
  }
  std::vector<std::size_t> next(surname.rangeCount);  // each range's next person
  for (std::size_t r = 0; r < next.size(); ++r) next[r] = r == 0 ? 0 : rangeEnds[r - 1];
  const auto tail = [&](const KeyedPerson& p) {
    return std::string_view(tails).substr(p.tailAt, p.tailLength);
  };
  // A heap of the ranges by their next person; the first range of equal keys wins.
  const auto after = [&](std::size_t a, std::size_t b) {
    const KeyedPerson& x = people[next[a]];
    const KeyedPerson& y = people[next[b]];
    if (x.head[0] != y.head[0]) return x.head[0] > y.head[0];
    if (x.head[1] != y.head[1]) return x.head[1] > y.head[1];
    const int order = tail(x).compare(tail(y));
    return order != 0 ? order > 0 : a > b;
  };
  std::vector<std::size_t> heap;
  for (std::size_t r = 0; r < next.size(); ++r) {
    if (next[r] != rangeEnds[r]) heap.push_back(r);
  }
  std::make_heap(heap.begin(), heap.end(), after);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), after);
    const std::size_t r = heap.back();
    if (!visit(people[next[r]].person)) return false;
    if (++next[r] == rangeEnds[r]) {
      heap.pop_back();
    } else {
      std::push_heap(heap.begin(), heap.end(), after);
    }
  }
  return true;
}
