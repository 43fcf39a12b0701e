// The record index: a file beside each GEDCOM file ("<base>.IDX") that lists every level-0
// record with an identifier, sorted by identifier, with the file position of its first line, so
// that a record is found by a binary search and one jump instead of reading the file from the
// start. docs/index-file.md describes the file and how it is built and replaced.
//
// The index is built when it is missing, in one pass over the GEDCOM file, sorted with a fixed
// amount of memory, and written under a temporary name that is renamed into place once the file
// is complete: a process that opens the index sees either none or a whole one, also while other
// processes are building it. The index file carries the modification time that the GEDCOM file
// had when the build began: an index whose time differs from its GEDCOM file's is stale and is
// rebuilt when it is opened. Callers still check the line a lookup lands on and discard an index
// that proves wrong (database.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/file_ops.h"
#include "gedcom/buffered_file.h"
#include "gedcom/index_entry.h"
#include "gedcom/index_scan.h"
#include "gedcom/index_sort.h"

// How an index is built; the defaults are what the programs use.
struct IndexBuildOptions {
  IndexSortLimits limits;
  IndexScanMethod scan = IndexScanMethod::kAuto;
};

// The index of one GEDCOM file, owned by its database.
struct RecordIndex {
  std::unique_ptr<BufferedFile> file;  // the index file; null or not open when there is none
  // The entries of `file` read into memory whole, for the searches after a process's first few
  // hundred, which read `file` (record_index.cc says why); empty until then, and when the file is
  // larger than mostBytesInMemory or could not be read whole (every search then reads `file`).
  // A copy rather than a mapping: a file cut short under a mapping would end the process with
  // SIGBUS in the middle of a page; a short read is an ordinary failed read.
  std::vector<char> entries;
  bool entriesTried = false;  // the read of `entries` was tried for the file open now
  BufferedFile* gedcomFile = nullptr;  // the database's GEDCOM file (not owned)
  std::string gedcomName;              // its name, base + ".GED"
  std::uint64_t entryCount = 0;        // entries of `file` (its size div 31)
  std::uint64_t lookups = 0;           // searches made in `file`
  // Entries that searches read from `file`, by number: the first steps of every search compare
  // the same few entries, which are read once.
  std::unordered_map<std::uint64_t, IndexEntry> probed;
  // True when `file` was built from the GEDCOM file as it is now (both carry the same
  // modification time) and has been read without error, so that a key it lacks is not in the
  // GEDCOM file. False when there is no index, or it may be stale or incomplete.
  bool current = false;
  // True once a read of the index file failed in this process (a file cut short under the
  // process, a disk error): the file was discarded (the next process builds a new one), and the
  // searches of this process find nothing, so that the page ends with the read-failed notice
  // instead of searching the whole GEDCOM file for every record it needs.
  bool readFailed = false;
  std::string name;  // the index file name, base + ".IDX"
  IndexBuildOptions options;
  // Entries are held in memory only while the file holds at most this many bytes; the searches
  // in a larger one all read the file (LimitIndexInMemory).
  std::uint64_t mostBytesInMemory = UINT64_MAX;
};

// The index of `gedcomFile`, whose name is `base` + ".GED": opens `base` + ".IDX", or builds it
// at once when it cannot be opened or its modification time is not the GEDCOM file's. Always
// gives an index; when neither worked its file is not open and LookupRecord tries the build
// again. `gedcomFile` must outlive the index.
[[nodiscard]] std::unique_ptr<RecordIndex> OpenIndex(BufferedFile& gedcomFile,
                                                     std::string_view base,
                                                     const IndexBuildOptions& options = {});

// Searches the identifier `key` (cut to 23 characters, compared with letters a to z in upper
// case). When found, sets the read position of the GEDCOM file to the record's level-0 line and
// gives true; the caller checks that line, since the index may be stale. Builds the index first
// when its file is not open. False when the key is not in the index or there is no index; the
// GEDCOM file's position is then unchanged. A read of the index file that fails clears `current`,
// sets `readFailed` and discards the index (DiscardIndex); every later search then gives false
// without building a new index.
[[nodiscard]] bool LookupRecord(RecordIndex& index, std::string_view key);

// Holds the index's entries in memory from now on only while they take at most `bytes`, also
// after a rebuild; a copy of a larger file is given up at once, and its searches read the file. A
// program that keeps its memory bounded whatever the size of the database sets this.
void LimitIndexInMemory(RecordIndex& index, std::uint64_t bytes);

// Closes the index file and deletes it, so that the next LookupRecord builds a fresh one. The file
// under the index's name stays when it is not the one this index had open, or when the GEDCOM
// file under its name is no longer the one this index belongs to (both were replaced by newer
// files meanwhile).
void DiscardIndex(RecordIndex& index);

// Closes the index file (it stays on disk), frees the index, and sets *index to null.
void CloseIndex(std::unique_ptr<RecordIndex>* index);

// Builds a new index file from the GEDCOM file (the current one is closed first), gives it the
// modification time the GEDCOM file had before the pass, puts it in place under `name` and opens
// it for reading. `current` is set when the GEDCOM file still has that time after the pass and
// the time could be given to the index. True when the new index was built and opened;
// when it could not be renamed into place (it is still used, but by this process only) the
// result is true as well. It is put in place only while the GEDCOM file is still the one under
// its name: the index of a file that was replaced serves this process alone. Temporary files of
// builds whose process no longer exists are removed first (index_temp_files.h). On failure no
// temporary file is left behind and `file` is whatever can be opened under `name` now (an index
// another process has just put in place, or nothing).
bool BuildIndex(RecordIndex& index);
