#include "gedcom/record_index.h"

#include <unistd.h>

#include <array>
#include <optional>
#include <span>

#include "foundation/file_ops.h"
#include "gedcom/index_entry.h"
#include "gedcom/index_temp_files.h"

namespace {

// Maps the entries of the open index file, when the file holds them all; otherwise the search
// reads the file and fails where the file falls short, as without the mapping.
void MapEntries(RecordIndex& index) {
  index.entries.Reset();
  if (!IsBufferedFileOpen(index.file.get())) return;
  const std::uint64_t size = index.entryCount * kIndexEntrySize;
  if (index.file->BufferedFileSize() >= size) index.entries.Map(index.file->Handle(), size);
}

// Opens whatever index file is under the index's name now.
void OpenExisting(RecordIndex& index) {
  index.file = OpenBufferedFile(index.name, false);
  // A damaged file whose size is not a multiple of the entry size: its incomplete last entry is
  // left out.
  index.entryCount =
      IsBufferedFileOpen(index.file.get()) ? index.file->BufferedFileSize() / kIndexEntrySize : 0;
  MapEntries(index);
}

// True when the open index file carries the GEDCOM file's modification time.
bool MatchesGedcomFile(const RecordIndex& index) {
  const std::optional<FileTime> indexTime = FileModificationTime(index.file->Handle());
  const std::optional<FileTime> gedcomTime = FileModificationTime(index.gedcomFile->Handle());
  return indexTime && gedcomTime && *indexTime == *gedcomTime;
}

// Reads entry i of the open index file; false when the file does not hold it whole.
bool ReadIndexEntry(BufferedFile& file, std::uint64_t i, IndexEntry* entry) {
  std::array<char, kIndexEntrySize> bytes{};
  file.SetPosition(i * kIndexEntrySize);
  if (file.ReadBytes(bytes, bytes.size()) != bytes.size()) return false;
  *entry = DecodeIndexEntry(bytes);
  return true;
}

// Entry i (below entryCount) of the open index: taken from the mapping when there is one, else
// read from the file. False when the file does not hold it whole.
bool IndexEntryAt(RecordIndex& index, std::uint64_t i, IndexEntry* entry) {
  if (!index.entries.IsMapped()) return ReadIndexEntry(*index.file, i, entry);
  *entry = DecodeIndexEntry(std::span<const char, kIndexEntrySize>(
      index.entries.Data() + i * kIndexEntrySize, kIndexEntrySize));
  return true;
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
  if (!IsBufferedFileOpen(index.file.get())) {
    // The build reads a UTF-16 or UTF-32 GEDCOM file through the file's own reader; the caller's
    // position must survive it, since a lookup that fails leaves the position unchanged.
    const SysPos position = index.gedcomFile->GetPosition();
    BuildIndex(index);
    index.gedcomFile->SetPosition(position);
  }
  if (!IsBufferedFileOpen(index.file.get())) return false;
  const IndexKey sought = MakeIndexKey(key);
  std::uint64_t lo = 0;
  std::uint64_t hi = index.entryCount;  // the entries [lo, hi) are still in question
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    IndexEntry entry;
    if (!IndexEntryAt(index, mid, &entry)) {
      index.current = false;
      return false;
    }
    const int order = CompareIndexKeys(sought, entry.key);
    if (order == 0) {
      index.gedcomFile->SetPosition(entry.position);
      return true;
    }
    if (order > 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return false;
}

void DiscardIndex(RecordIndex& index) {
  // The file under the name is deleted only when it is the one found wrong and the GEDCOM file
  // under its name is the one it was found wrong for. An index that another process has put in
  // place meanwhile, or one that belongs to a GEDCOM file renamed into place since this process
  // opened its own, may well be right and is left alone.
  const bool ours = (!IsBufferedFileOpen(index.file.get()) ||
                     IsOpenFileNamed(index.file->Handle(), index.name)) &&
                    IsOpenFileNamed(index.gedcomFile->Handle(), index.gedcomName);
  index.entries.Reset();
  CloseBufferedFile(&index.file);
  index.entryCount = 0;
  index.current = false;
  if (ours) DeleteFile(index.name);
}

void CloseIndex(std::unique_ptr<RecordIndex>* index) { index->reset(); }

bool BuildIndex(RecordIndex& index) {
  index.entries.Reset();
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
        MapEntries(index);
        return true;
      }
    }
  }
  OpenExisting(index);
  return false;
}
