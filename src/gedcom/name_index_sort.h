// Sorting the records of the name index within a fixed amount of memory.
//
// A record is a key, by which it is sorted (bytes compared as unsigned values, a key that is the
// start of another first), and a payload that travels with it. Records are copied once into one
// block of memory of a fixed size: their bytes from its front, and behind them, from its back, a
// short entry per record holding the key's first 32 bytes and the record's place, which is all
// most comparisons look at. When the block is full its records are sorted and written to a run
// file; at the end the runs are merged (a fixed number at a time, in several passes when there
// are more) with the last batch, which stays in memory, as the sorted records are handed out. A
// build whose records fit the block writes no file at all. Every temporary file lies beside the
// name index and is removed on every path. A sorter may instead hand each sorted batch to a
// consumer of its own (HandRunsTo), which keeps the runs as they are: the name index writes its
// people so, run by run, into the index file itself while the pass goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_ops.h"
#include "foundation/output_sink.h"
#include "gedcom/index_temp_files.h"

// Writes a file in large pieces and counts the bytes, for the offsets that run files and the name
// index record: at the end of the file through an output sink, or from a given position with
// positioned writes, so that two threads can write two parts of one file at once.
class CountingFileWriter {
 public:
  explicit CountingFileWriter(FileHandle h) : handle_(h), sink_(h) { buffer_.reserve(kRoom); }
  // Writes from `position` on; Written() counts from there.
  CountingFileWriter(FileHandle h, std::uint64_t position)
      : handle_(h), positioned_(true), sink_(h), written_(position) {
    buffer_.reserve(kRoom);
  }

  // For a file that is forced to the disk when complete: each piece is handed to the disk as it
  // is written, while the rest is still being made.
  void StartWritingToDiskAsWritten() { toDisk_ = true; }

  void Write(std::string_view bytes) {
    buffer_.append(bytes);
    written_ += bytes.size();
    if (buffer_.size() >= kPiece) Pass();
  }
  // For a positioned writer: writes what it holds, then goes on from `position`.
  void MoveTo(std::uint64_t position) {
    Pass();
    written_ = position;
  }
  // False once a write has failed.
  bool Flush() {
    Pass();
    return !failed_ && (positioned_ || sink_.Flush());
  }
  // The bytes written so far, or for a positioned writer the position of the next byte.
  [[nodiscard]] std::uint64_t Written() const { return written_; }

 private:
  // Bytes collected before they go to the sink, which hands a piece this large straight to the
  // system: a few hundred writes for a name index of a million people.
  static constexpr std::size_t kPiece = 1024 * 1024;
  // The buffer's room, taken at once: a piece and the write that fills it (larger writes grow it).
  static constexpr std::size_t kRoom = kPiece + 256 * 1024;
  void Pass() {
    if (buffer_.empty()) return;
    const std::uint64_t at = written_ - buffer_.size();
    if (positioned_) {
      if (WriteAt(handle_, at, buffer_.data(), buffer_.size()) != 0) failed_ = true;
    } else {
      sink_.Write(buffer_);
      if (toDisk_) sink_.Flush();
    }
    if (toDisk_) StartWritingToDisk(handle_, at, buffer_.size());
    buffer_.clear();
  }

  FileHandle handle_;
  bool positioned_ = false;
  bool toDisk_ = false;
  bool failed_ = false;
  OutputSink sink_;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

struct NameSortLimits {
  // Bytes of the block that holds the records in memory (their bytes and 40 bytes more each).
  // 32 MiB for the people of a name index, shared by the threads of its pass: each run is a
  // range more for a surname page to merge (11 for a million people), and every megabyte more is
  // a megabyte of pages the system clears for each build (about a millisecond each on a virtual
  // machine).
  std::size_t memoryBytes = 32 * 1024 * 1024;
  std::size_t mergeFanIn = 32;  // runs merged at once, each through 128 KiB
};

// The bytes [from, from + 8) of a sort key as a big-endian word, 0 bytes behind its end: words of
// two keys compare as the keys' bytes do, which is how most comparisons are decided.
[[nodiscard]] std::uint64_t SortKeyWord(std::string_view key, std::size_t from);

// Called with each record in key order; returning false ends the hand-out.
using SortedRecordVisitor = std::function<bool(std::string_view key, std::string_view payload)>;

// Takes the sorted batches of a sorter that hands them out (NameRecordSorter::HandRunsTo) in
// place of writing them to run files. Each call returns false to fail the sorter.
class SortedRunConsumer {
 public:
  virtual ~SortedRunConsumer() = default;
  // A run of `count` records begins, whose payloads take `payloadBytes` bytes together.
  virtual bool BeginRun(std::size_t count, std::uint64_t payloadBytes) = 0;
  // The records of the run in key order, records with equal keys in the order they were added.
  virtual bool Take(std::string_view key, std::string_view payload) = 0;
  virtual bool EndRun() = 0;
};

class NameRecordSorter {
 public:
  // Run files are named `prefix` followed by "." and a number; `prefix` should be unique to the
  // process (the index name and the process id) and names the directory they lie in. Limits
  // below 4 KiB of memory or 2 runs per merge are raised to those.
  NameRecordSorter(std::string prefix, const NameSortLimits& limits);
  // Removes every run file still held.
  ~NameRecordSorter();
  NameRecordSorter(const NameRecordSorter&) = delete;
  NameRecordSorter& operator=(const NameRecordSorter&) = delete;

  // Takes one record (each part at most kPartLimit bytes; longer parts are cut). False once
  // writing a run has failed; every later call is then false too.
  bool Add(std::string_view key, std::string_view payload);

  // Add for a record written in place, which saves building it aside and copying it: BeginRecord
  // gives room for a record of at most `maxBytes` bytes (key and payload together, at most
  // 2 * kPartLimit: a larger request is held at that; the room is never empty), into which the
  // caller writes the key and right behind it the payload; then EndRecord takes the record of the
  // key's and the payload's length (each at most kPartLimit, together at most `maxBytes`; longer
  // lengths are held at kPartLimit). The room stays valid until EndRecord
  // or the next BeginRecord; a record begun and not ended is dropped. Once writing a run has
  // failed BeginRecord gives an empty span, as Add gives false, and EndRecord must not follow.
  [[nodiscard]] std::span<char> BeginRecord(std::size_t maxBytes);
  void EndRecord(std::size_t keyLength, std::size_t payloadLength);

  // Hands every record taken to `visit` in key order, records with equal keys in the order they
  // were added, and removes the run files. False when a run file could not be written or read,
  // or `visit` ended the hand-out.
  [[nodiscard]] bool Finish(const SortedRecordVisitor& visit);

  // What Finish does first, for a sorter that took its records on a thread of its own: sorts the
  // records in memory and merges runs until at most `mostRuns` (at least 2), with the batch in
  // memory, are left. False when a run file could not be written or read.
  [[nodiscard]] bool Prepare(std::size_t mostRuns);

  // From now on each batch is sorted and handed to `consumer` (which must outlive the sorter's
  // use) when the memory is full, instead of being written to a run file; the records are not
  // merged. Called before the first record is added.
  void HandRunsTo(SortedRunConsumer* consumer) { consumer_ = consumer; }
  // For a sorter that hands its runs out: sorts the records taken since the last run and hands
  // them out as a run (nothing when there are none); the sorter then takes records again. False
  // when the consumer failed, now or before.
  [[nodiscard]] bool HandOutBatch();

  // Finish for several prepared sorters at once: hands every record of all of them to `visit` in
  // key order, records with equal keys by sorter (the first first) and within a sorter in the
  // order they were added, and removes the run files.
  [[nodiscard]] static bool FinishTogether(const std::vector<NameRecordSorter*>& sorters,
                                           const SortedRecordVisitor& visit);

  // Number of runs written to run files (0 when every record fitted into memory).
  [[nodiscard]] std::size_t RunsWritten() const { return runsWritten_; }

  static constexpr std::size_t kPartLimit = 0xFFFF;

  // A record in memory: the first 32 bytes of its key as four big-endian words (0 bytes behind a
  // shorter key) and the record's offset in the block.
  struct Item {
    std::uint64_t head[4] = {};
    std::uint32_t offset = 0;
    std::uint32_t keyLength = 0;
  };

 private:
  struct Run {
    std::uint64_t offset = 0;  // byte offset in the run file
    std::uint64_t bytes = 0;
  };

  bool SpillRun();
  bool HandOutRun();
  // Sorts the batch in memory, calls `take` with the bytes of each of its records in key order
  // (false from it ends the walk, and the sorter's caller fails), and empties the batch.
  template <typename Take>
  bool TakeSortedBatch(const Take& take);
  void SortMemory();
  bool Fail();  // marks the sorter failed; false
  [[nodiscard]] std::size_t ItemCount() const {
    return static_cast<std::size_t>(itemsEnd_ - items_);
  }

  NameSortLimits limits_;
  BuildTempFiles temps_;  // the output and run files, removed on every path
  // Records (key length, payload length: 2 bytes each; key; payload) from the front, the items
  // from the back; the block has room for one record of the largest size beyond the budget.
  struct FreeBlock {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, FreeBlock> block_;
  std::size_t blockSize_ = 0;
  std::size_t used_ = 0;   // record bytes at the front
  Item* items_ = nullptr;  // the first item; items_ to itemsEnd_ fill the back of the block
  Item* itemsEnd_ = nullptr;
  std::vector<Run> runs_;
  FileHandle runFile_ = NoHandle;
  std::string runFileName_;
  std::size_t runsWritten_ = 0;
  SortedRunConsumer* consumer_ = nullptr;
  std::uint64_t payloadBytes_ = 0;  // of the records in memory
  bool failed_ = false;
};
