#include "gedcom/name_index_build.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gedcom/name_index_file.h"
#include "gedcom/name_index_scan.h"
#include "gedcom/name_index_sort.h"

namespace {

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

// Writes each sorted run of a thread's people into the index file as it comes, in room taken from
// the IndexSpace, and gives the surname sorter of the part being read one record per surname of
// the run (a run never holds people of two parts): the surname's prefix as key, and as payload
// where its people stand in the file (8 bytes), how many they are (4), and the way of writing it
// the run offers (DisplayChoice: whether it has a small letter, 1 byte; the rest of the sort key
// of its person, a text; the surname as written).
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
    if (!reader.Number(2, &prefixLength) || prefixLength > key.size()) return false;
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
      std::uint64_t flagsAndYear = 0;
      std::string_view id;
      std::string_view name;
      if (!reader.Number(3, &flagsAndYear) || !reader.ShortText(&id) ||
          !reader.ShortText(&name)) {
        return false;
      }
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

}  // namespace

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
