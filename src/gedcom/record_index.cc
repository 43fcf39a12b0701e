#include "gedcom/record_index.h"

#include <unistd.h>

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "foundation/file_ops.h"
#include "gedcom/index_entry.h"
#include "gedcom/index_temp_files.h"

namespace {

// The first searches of a process read the entries they compare from the file; later ones use a
// copy of the whole file in memory. A request that makes a few dozen searches (a person page)
// would pay far more for reading tens of megabytes than for a hundred small reads; a run through
// every record (a static page of everyone) makes millions of searches and is fastest in memory.
constexpr std::uint64_t kSearchesByReading = 256;
// A search reads its last steps' entries at once, with one read of at most this many entries.
constexpr std::uint64_t kLastStepEntries = 128;
// Entries kept from the reads of earlier searches at most (when the index cannot be mapped, every
// search reads); about 2 MiB.
constexpr std::size_t kMostProbedEntries = 65536;

// Forgets what was read from the index file.
void ForgetEntries(RecordIndex& index) {
  index.entries = {};
  index.entriesTried = false;
  index.probed.clear();
  index.lookups = 0;
}

// Opens whatever index file is under the index's name now.
void OpenExisting(RecordIndex& index) {
  index.file = OpenBufferedFile(index.name, false);
  // A damaged file whose size is not a multiple of the entry size: its incomplete last entry is
  // left out.
  index.entryCount =
      IsBufferedFileOpen(index.file.get()) ? index.file->BufferedFileSize() / kIndexEntrySize : 0;
  ForgetEntries(index);
}

// True when the open index file carries the GEDCOM file's modification time.
bool MatchesGedcomFile(const RecordIndex& index) {
  const std::optional<FileTime> indexTime = FileModificationTime(index.file->Handle());
  const std::optional<FileTime> gedcomTime = FileModificationTime(index.gedcomFile->Handle());
  return indexTime && gedcomTime && *indexTime == *gedcomTime;
}

enum class SearchResult { kFound, kAbsent, kReadFailed };

// Reads `count` whole entries from entry `first` on; false when the file does not hold them all.
bool ReadEntries(const RecordIndex& index, std::uint64_t first, std::uint64_t count, char* into) {
  const std::size_t bytes = static_cast<std::size_t>(count * kIndexEntrySize);
  std::size_t got = 0;
  return ReadAt(index.file->Handle(), first * kIndexEntrySize, into, bytes, &got) == 0 &&
         got == bytes;
}

// The steps of the binary search for `sought` while more than `leave` of the entries [*lo, *hi)
// are in question: `entryAt(i, &entry)` gives entry i, or false when it cannot be read.
// kAbsent means that none compared so far is the one: when more than `leave` remained, it is not
// in the index; else it can only lie in the entries [*lo, *hi) that are left.
template <typename EntryAt>
SearchResult Narrow(std::uint64_t* lo, std::uint64_t* hi, std::uint64_t leave,
                    const IndexKey& sought, const EntryAt& entryAt, IndexEntry* found) {
  while (*hi - *lo > leave) {
    const std::uint64_t mid = *lo + (*hi - *lo) / 2;
    IndexEntry entry;
    if (!entryAt(mid, &entry)) return SearchResult::kReadFailed;
    const int order = CompareIndexKeys(sought, entry.key);
    if (order == 0) {
      *found = entry;
      return SearchResult::kFound;
    }
    if (order > 0) {
      *lo = mid + 1;
    } else {
      *hi = mid;
    }
  }
  return SearchResult::kAbsent;
}

// Entry `i` of the entries that begin at `entries` with entry `first`.
IndexEntry EntryIn(const char* entries, std::uint64_t first, std::uint64_t i) {
  return DecodeIndexEntry(std::span<const char, kIndexEntrySize>(
      entries + (i - first) * kIndexEntrySize, kIndexEntrySize));
}

// Reads every entry of the index file into memory, once per open file, unless the file is
// larger than the program allows. False when the read failed (the file was cut short since it
// was opened, or the disk could not read it).
bool ReadEntriesIntoMemory(RecordIndex& index) {
  if (index.entriesTried) return true;
  index.entriesTried = true;
  const std::uint64_t size = index.entryCount * kIndexEntrySize;
  if (size == 0 || size > index.mostBytesInMemory) return true;
  std::vector<char> entries(static_cast<std::size_t>(size));
  if (!ReadEntries(index, 0, index.entryCount, entries.data())) return false;
  index.entries = std::move(entries);
  return true;
}

// The binary search in the entries held in memory.
SearchResult SearchInMemory(const RecordIndex& index, const IndexKey& sought, IndexEntry* found) {
  std::uint64_t lo = 0;
  std::uint64_t hi = index.entryCount;
  const char* entries = index.entries.data();
  return Narrow(
      &lo, &hi, 0, sought,
      [entries](std::uint64_t i, IndexEntry* entry) {
        *entry = EntryIn(entries, 0, i);
        return true;
      },
      found);
}

// The same binary search by reads of the index file: each step above the last few reads the one
// entry it compares (kept in `probed` for later searches), and the last steps read their at most
// kLastStepEntries entries at once. It compares the same entries as the search in memory.
SearchResult SearchByReading(RecordIndex& index, const IndexKey& sought, IndexEntry* found) {
  std::uint64_t lo = 0;
  std::uint64_t hi = index.entryCount;
  const auto readOne = [&index](std::uint64_t i, IndexEntry* entry) {
    auto probe = index.probed.find(i);
    if (probe == index.probed.end()) {
      if (index.probed.size() >= kMostProbedEntries) index.probed.clear();
      std::array<char, kIndexEntrySize> bytes;
      if (!ReadEntries(index, i, 1, bytes.data())) return false;
      probe = index.probed.emplace(i, DecodeIndexEntry(bytes)).first;
    }
    *entry = probe->second;
    return true;
  };
  const SearchResult upper = Narrow(&lo, &hi, kLastStepEntries, sought, readOne, found);
  if (upper != SearchResult::kAbsent || lo == hi) return upper;
  std::array<char, kLastStepEntries * kIndexEntrySize> lastStep;
  if (!ReadEntries(index, lo, hi - lo, lastStep.data())) return SearchResult::kReadFailed;
  const std::uint64_t first = lo;
  const char* entries = lastStep.data();
  return Narrow(
      &lo, &hi, 0, sought,
      [entries, first](std::uint64_t i, IndexEntry* entry) {
        *entry = EntryIn(entries, first, i);
        return true;
      },
      found);
}

}  // namespace

std::unique_ptr<RecordIndex> OpenIndex(BufferedFile& gedcomFile, std::string_view base,
                                       const IndexBuildOptions& options) {
  auto index = std::make_unique<RecordIndex>();
  index->gedcomFile = &gedcomFile;
  index->gedcomName = std::string(base) + ".GED";
  index->name = std::string(base) + ".IDX";
  index->options = options;
  OpenExisting(*index);
  if (IsBufferedFileOpen(index->file.get()) && MatchesGedcomFile(*index)) {
    index->current = true;
  } else {
    BuildIndex(*index);
  }
  return index;
}

bool LookupRecord(RecordIndex& index, std::string_view key) {
  if (index.readFailed) return false;
  if (!IsBufferedFileOpen(index.file.get())) {
    // The build reads a UTF-16 or UTF-32 GEDCOM file through the file's own reader; the caller's
    // position must survive it, since a lookup that fails leaves the position unchanged.
    const SysPos position = index.gedcomFile->GetPosition();
    BuildIndex(index);
    index.gedcomFile->SetPosition(position);
  }
  if (!IsBufferedFileOpen(index.file.get())) return false;
  const IndexKey sought = MakeIndexKey(key);
  IndexEntry entry;
  SearchResult result;
  if (index.lookups >= kSearchesByReading && !ReadEntriesIntoMemory(index)) {
    result = SearchResult::kReadFailed;
  } else if (index.entries.empty()) {
    ++index.lookups;
    result = SearchByReading(index, sought, &entry);
  } else {
    result = SearchInMemory(index, sought, &entry);
  }
  if (result == SearchResult::kReadFailed) {
    DiscardIndex(index);
    index.readFailed = true;
    return false;
  }
  if (result == SearchResult::kAbsent) return false;
  index.gedcomFile->SetPosition(entry.position);
  return true;
}

void LimitIndexInMemory(RecordIndex& index, std::uint64_t bytes) {
  index.mostBytesInMemory = bytes;
  if (index.entries.size() > bytes) index.entries = {};
}

void DiscardIndex(RecordIndex& index) {
  // The file under the name is deleted only when it is the one found wrong and the GEDCOM file
  // under its name is the one it was found wrong for. An index that another process has put in
  // place meanwhile, or one that belongs to a GEDCOM file renamed into place since this process
  // opened its own, may well be right and is left alone.
  const bool ours = (!IsBufferedFileOpen(index.file.get()) ||
                     IsOpenFileNamed(index.file->Handle(), index.name)) &&
                    IsOpenFileNamed(index.gedcomFile->Handle(), index.gedcomName);
  ForgetEntries(index);
  CloseBufferedFile(&index.file);
  index.entryCount = 0;
  index.current = false;
  if (ours) DeleteFile(index.name);
}

void CloseIndex(std::unique_ptr<RecordIndex>* index) { index->reset(); }

bool BuildIndex(RecordIndex& index) {
  ForgetEntries(index);
  CloseBufferedFile(&index.file);
  index.entryCount = 0;
  index.current = false;
  // Read before the pass: a change of the GEDCOM file while it is read leaves the new index with
  // an older time than the file, so the next open rebuilds it.
  const std::optional<FileTime> gedcomTime = FileModificationTime(index.gedcomFile->Handle());
  RemoveAbandonedIndexTemps(index.name);
  {
    // Temporary files carry the process id, so that processes building at once never share one.
    IndexFileSorter sorter(index.name + "." + CardToText(static_cast<std::uint64_t>(getpid())),
                           index.options.limits);
    std::string built;
    std::uint64_t count = 0;
    if (sorter.Start() &&
        ScanRecordHeads(*index.gedcomFile, index.options.scan,
                        [&sorter](const IndexEntry& entry) { return sorter.Add(entry); }) &&
        sorter.Finish(&built, &count)) {
      const bool stamped = gedcomTime && SetFileModificationTime(built, *gedcomTime) == 0;
      // Opened before it is renamed: this process keeps the index it built even when another
      // process replaces or discards the file under the index's name right after.
      auto file = OpenBufferedFile(built, false);
      const bool opened = IsBufferedFileOpen(file.get());
      // On the disk before its name: other processes trust a current index to hold every key,
      // so a crash must not leave one cut short under the name.
      const bool durable = opened && FlushFile(file->Handle()) == 0;
      // Only the index of the file under the GEDCOM name is put in place. A process that opened
      // the database before a new file was renamed into its place reads the old file to its end:
      // its index serves it alone, while the name is left to the new file's index.
      if (!opened || !IsOpenFileNamed(index.gedcomFile->Handle(), index.gedcomName) ||
          !RenameFile(built, index.name)) {
        DeleteFileExact(built);
      }
      if (opened) {
        index.file = std::move(file);
        index.entryCount = count;
        index.current =
            stamped && durable && FileModificationTime(index.gedcomFile->Handle()) == gedcomTime;
        ForgetEntries(index);
        return true;
      }
    }
  }
  OpenExisting(index);
  return false;
}
