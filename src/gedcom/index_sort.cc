#include "gedcom/index_sort.h"

#include <algorithm>
#include <cstring>
#include <queue>

namespace {

// See IndexFileSorter::SortItem. Run files hold these items as they are in memory: only this
// process reads them, so they need no encoding.
using SortItem = std::array<std::uint64_t, 4>;

// The order of the items: word by word, the position last. A function object, so that the sort
// and the merge compare inline.
struct ItemLess {
  bool operator()(const SortItem& a, const SortItem& b) const {
    if (a[0] != b[0]) return a[0] < b[0];
    if (a[1] != b[1]) return a[1] < b[1];
    if (a[2] != b[2]) return a[2] < b[2];
    return a[3] < b[3];
  }
};

// Items per read or write buffer (64 KiB).
constexpr std::size_t kBufferItems = 2048;

// The first `n` (at most 8) bytes as the high-order bytes of a big-endian word.
std::uint64_t BigEndianWord(const char* bytes, std::size_t n) {
  unsigned char b[8] = {};
  std::memcpy(b, bytes, n);
  std::uint64_t word = 0;
  for (const unsigned char byte : b) word = (word << 8) | byte;
  return word;
}

void StoreBigEndianWord(std::uint64_t word, char* bytes, std::size_t n) {
  unsigned char b[8];
  for (std::size_t i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(word >> (56 - 8 * i));
  std::memcpy(bytes, b, n);
}

SortItem ToSortItem(const IndexEntry& entry) {
  const char* key = entry.key.data();
  return {BigEndianWord(key, 8), BigEndianWord(key + 8, 8), BigEndianWord(key + 16, 7),
          entry.position};
}

IndexEntry ToEntry(const SortItem& item) {
  IndexEntry entry;
  entry.position = item[3];
  char* key = entry.key.data();
  StoreBigEndianWord(item[0], key, 8);
  StoreBigEndianWord(item[1], key + 8, 8);
  StoreBigEndianWord(item[2], key + 16, 7);
  return entry;
}

// Collects items and writes them in large pieces at the end of a file: as they are (a run file)
// or as 31-byte index entries (the index).
class ItemWriter {
 public:
  ItemWriter(FileHandle h, bool asIndexEntries) : handle_(h), asIndexEntries_(asIndexEntries) {
    buffer_.reserve(kBufferItems * sizeof(SortItem));
  }

  void Put(const SortItem& item) {
    if (buffer_.size() + sizeof(SortItem) > buffer_.capacity()) Flush();
    const std::size_t at = buffer_.size();
    if (asIndexEntries_) {
      buffer_.resize(at + kIndexEntrySize);
      EncodeIndexEntry(ToEntry(item),
                       std::span<char, kIndexEntrySize>(buffer_.data() + at, kIndexEntrySize));
    } else {
      buffer_.resize(at + sizeof(SortItem));
      std::memcpy(buffer_.data() + at, item.data(), sizeof(SortItem));
    }
  }

  // Writes the items of a whole run at once.
  void PutRun(const std::vector<SortItem>& items) {
    if (asIndexEntries_) {
      for (const SortItem& item : items) Put(item);
      return;
    }
    Flush();
    if (error_ == 0 && !items.empty()) {
      error_ = WriteFileBytes(handle_, items.data(), items.size() * sizeof(SortItem));
    }
  }

  // Writes what is buffered; false when this or an earlier write failed.
  bool Flush() {
    if (error_ == 0 && !buffer_.empty()) {
      error_ = WriteFileBytes(handle_, buffer_.data(), buffer_.size());
    }
    buffer_.clear();
    return error_ == 0;
  }

 private:
  FileHandle handle_;
  bool asIndexEntries_;
  std::vector<char> buffer_;
  int error_ = 0;
};

// Reads the items of one run in large pieces.
class RunReader {
 public:
  RunReader(FileHandle h, SysPos offset, std::uint64_t count)
      : handle_(h), next_(offset), remaining_(count) {}

  // Moves to the next item of the run; false at the end of the run, or with *failed set when the
  // file could not be read.
  bool Advance(bool* failed) {
    if (++at_ < buffer_.size()) return true;
    if (remaining_ == 0) return false;
    buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, kBufferItems)));
    if (!ReadFully(reinterpret_cast<char*>(buffer_.data()), buffer_.size() * sizeof(SortItem))) {
      *failed = true;
      return false;
    }
    next_ += buffer_.size() * sizeof(SortItem);
    remaining_ -= buffer_.size();
    at_ = 0;
    return true;
  }

  [[nodiscard]] const SortItem& Current() const { return buffer_[at_]; }

 private:
  bool ReadFully(char* into, std::size_t count) const {
    std::size_t got = 0;
    return ReadAt(handle_, next_, into, count, &got) == 0 && got == count;
  }

  FileHandle handle_;
  SysPos next_;
  std::uint64_t remaining_;
  std::vector<SortItem> buffer_;
  std::size_t at_ = static_cast<std::size_t>(-1);  // before the first item
};

}  // namespace

bool IndexEntryLess(const IndexEntry& a, const IndexEntry& b) {
  const int order = std::memcmp(a.key.data(), b.key.data(), kIndexKeySize);
  return order != 0 ? order < 0 : a.position < b.position;
}

IndexFileSorter::IndexFileSorter(std::string prefix, const IndexSortLimits& limits)
    : limits_(limits), temps_(std::move(prefix)) {
  limits_.runEntries = std::max<std::size_t>(limits_.runEntries, 1);
  limits_.mergeFanIn = std::max<std::size_t>(limits_.mergeFanIn, 2);
  memory_.reserve(limits_.runEntries);
}

IndexFileSorter::~IndexFileSorter() {
  output_.Reset();
  CloseRunFile();
}

bool IndexFileSorter::Start() {
  if (!failed_ && !output_.IsOpen()) output_.Reset(temps_.Create(&outputName_));
  failed_ = !output_.IsOpen();
  return !failed_;
}

bool IndexFileSorter::Add(const IndexEntry& entry) {
  if (failed_) return false;
  memory_.push_back(ToSortItem(entry));
  ++total_;
  if (memory_.size() == limits_.runEntries && !SpillRun()) failed_ = true;
  return !failed_;
}

void IndexFileSorter::CloseRunFile() {
  if (runFile_ != NoHandle) CloseFile(runFile_);
  runFile_ = NoHandle;
}

bool IndexFileSorter::SpillRun() {
  if (runFile_ == NoHandle) {
    runFile_ = temps_.Create(&runFileName_);
    if (runFile_ == NoHandle) return false;
  }
  std::sort(memory_.begin(), memory_.end(), ItemLess());
  const SysPos offset =
      runs_.empty() ? 0 : runs_.back().offset + runs_.back().count * sizeof(SortItem);
  ItemWriter writer(runFile_, false);
  writer.PutRun(memory_);
  if (!writer.Flush()) return false;
  runs_.push_back(Run{offset, memory_.size()});
  ++runsWritten_;
  memory_.clear();
  return true;
}

bool IndexFileSorter::MergeRuns(FileHandle from, std::size_t first, std::size_t n, FileHandle to,
                                bool asIndexEntries) {
  std::vector<RunReader> readers;
  readers.reserve(n);
  for (std::size_t i = first; i < first + n; ++i) {
    readers.emplace_back(from, runs_[i].offset, runs_[i].count);
  }
  const auto after = [&readers](std::size_t a, std::size_t b) {
    return ItemLess()(readers[b].Current(), readers[a].Current());
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(after)> heads(after);
  bool failed = false;
  for (std::size_t i = 0; i < readers.size(); ++i) {
    if (readers[i].Advance(&failed)) heads.push(i);
  }
  ItemWriter writer(to, asIndexEntries);
  while (!heads.empty() && !failed) {
    const std::size_t i = heads.top();
    heads.pop();
    writer.Put(readers[i].Current());
    if (readers[i].Advance(&failed)) heads.push(i);
  }
  return writer.Flush() && !failed;
}

bool IndexFileSorter::Finish(std::string* name, std::uint64_t* count) {
  name->clear();
  *count = 0;
  if (failed_) return false;
  if (!runs_.empty() && !memory_.empty() && !SpillRun()) return false;
  // Merge passes while there are more runs than can be merged at once.
  while (runs_.size() > limits_.mergeFanIn) {
    std::string nextName;
    const FileHandle next = temps_.Create(&nextName);
    if (next == NoHandle) return false;
    std::vector<Run> merged;
    SysPos offset = 0;
    for (std::size_t first = 0; first < runs_.size(); first += limits_.mergeFanIn) {
      const std::size_t n = std::min(limits_.mergeFanIn, runs_.size() - first);
      if (!MergeRuns(runFile_, first, n, next, false)) {
        CloseFile(next);
        return false;
      }
      std::uint64_t entries = 0;
      for (std::size_t i = first; i < first + n; ++i) entries += runs_[i].count;
      merged.push_back(Run{offset, entries});
      offset += entries * sizeof(SortItem);
    }
    CloseRunFile();
    temps_.Remove(runFileName_);
    runFile_ = next;
    runFileName_ = nextName;
    runs_ = std::move(merged);
  }

  if (!Start()) return false;
  if (runs_.empty()) {
    std::sort(memory_.begin(), memory_.end(), ItemLess());
    ItemWriter writer(output_.Get(), true);
    writer.PutRun(memory_);
    if (!writer.Flush()) return false;
  } else if (!MergeRuns(runFile_, 0, runs_.size(), output_.Get(), true)) {
    return false;
  }
  if (output_.Close() != 0) return false;
  if (runFile_ != NoHandle) {
    CloseRunFile();
    temps_.Remove(runFileName_);
  }
  temps_.Keep(outputName_);
  *name = outputName_;
  *count = total_;
  memory_.clear();
  return true;
}
