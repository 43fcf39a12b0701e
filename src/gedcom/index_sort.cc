#include "gedcom/index_sort.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <queue>

namespace {

// Entries per read or write buffer: close to 64 KiB.
constexpr std::size_t kBufferEntries = 65536 / kIndexEntrySize;

// See IndexFileSorter::SortItem.
using SortItem = std::array<std::uint64_t, 4>;

SortItem ToSortItem(const IndexEntry& entry) {
  SortItem item{0, 0, 0, entry.position};
  for (std::size_t i = 0; i < kIndexKeySize; ++i) {
    item[i / 8] |= std::uint64_t{static_cast<unsigned char>(entry.key[i])} << (56 - 8 * (i % 8));
  }
  return item;
}

IndexEntry ToEntry(const SortItem& item) {
  IndexEntry entry;
  entry.position = item[3];
  for (std::size_t i = 0; i < kIndexKeySize; ++i) {
    entry.key[i] = static_cast<char>((item[i / 8] >> (56 - 8 * (i % 8))) & 0xFF);
  }
  return entry;
}

// Collects encoded entries and writes them in large pieces at the end of a file.
class EntryWriter {
 public:
  explicit EntryWriter(FileHandle h) : handle_(h) {
    buffer_.reserve(kBufferEntries * kIndexEntrySize);
  }

  void Put(const SortItem& item) {
    if (buffer_.size() == kBufferEntries * kIndexEntrySize) Flush();
    const std::size_t at = buffer_.size();
    buffer_.resize(at + kIndexEntrySize);
    EncodeIndexEntry(ToEntry(item), std::span<char, kIndexEntrySize>(buffer_.data() + at, kIndexEntrySize));
  }

  // Writes what is buffered; false when this or an earlier write failed.
  bool Flush() {
    if (error_ == 0 && !buffer_.empty())
      error_ = WriteFileBytes(handle_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return error_ == 0;
  }

 private:
  FileHandle handle_;
  std::vector<char> buffer_;
  int error_ = 0;
};

// Reads the entries of one run in large pieces.
class RunReader {
 public:
  RunReader(FileHandle h, SysPos offset, std::uint64_t count)
      : handle_(h), next_(offset), remaining_(count) {}

  // Moves to the next entry of the run; false at the end of the run, or with *failed set when the
  // file could not be read.
  bool Advance(bool* failed) {
    if (at_ == length_) {
      if (remaining_ == 0) return false;
      const std::size_t entries =
          static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, kBufferEntries));
      buffer_.resize(entries * kIndexEntrySize);
      if (!ReadFully(buffer_.data(), buffer_.size())) {
        *failed = true;
        return false;
      }
      next_ += buffer_.size();
      remaining_ -= entries;
      at_ = 0;
      length_ = buffer_.size();
    }
    current_ = ToSortItem(DecodeIndexEntry(
        std::span<const char, kIndexEntrySize>(buffer_.data() + at_, kIndexEntrySize)));
    at_ += kIndexEntrySize;
    return true;
  }

  [[nodiscard]] const SortItem& Current() const { return current_; }

 private:
  bool ReadFully(char* into, std::size_t count) const {
    std::size_t total = 0;
    while (total < count) {
      const ssize_t got =
          pread(handle_, into + total, count - total, static_cast<off_t>(next_ + total));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      total += static_cast<std::size_t>(got);
    }
    return true;
  }

  FileHandle handle_;
  SysPos next_;
  std::uint64_t remaining_;
  std::vector<char> buffer_;
  std::size_t at_ = 0;
  std::size_t length_ = 0;
  SortItem current_{};
};

}  // namespace

bool IndexEntryLess(const IndexEntry& a, const IndexEntry& b) {
  const int order = std::memcmp(a.key.data(), b.key.data(), kIndexKeySize);
  return order != 0 ? order < 0 : a.position < b.position;
}

IndexFileSorter::IndexFileSorter(std::string prefix, const IndexSortLimits& limits)
    : prefix_(std::move(prefix)), limits_(limits) {
  limits_.runEntries = std::max<std::size_t>(limits_.runEntries, 1);
  limits_.mergeFanIn = std::max<std::size_t>(limits_.mergeFanIn, 2);
  memory_.reserve(limits_.runEntries);
}

IndexFileSorter::~IndexFileSorter() {
  output_.Reset();
  CloseRunFile();
  for (const std::string& name : temps_) DeleteFile(name);
}

FileHandle IndexFileSorter::CreateTemp(std::string* name) {
  for (;;) {
    *name = prefix_ + "." + CardToText(nextTemp_++);
    bool existed = false;
    const FileHandle h = CreateNewFile(*name, &existed);
    if (h != NoHandle) {
      temps_.push_back(*name);
      return h;
    }
    // A name left behind by an earlier process with the same id is passed over.
    if (!existed) return NoHandle;
  }
}

void IndexFileSorter::RemoveTemp(const std::string& name) {
  DeleteFile(name);
  std::erase(temps_, name);
}

bool IndexFileSorter::Start() {
  if (!failed_ && !output_.IsOpen()) output_.Reset(CreateTemp(&outputName_));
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
    runFile_ = CreateTemp(&runFileName_);
    if (runFile_ == NoHandle) return false;
  }
  std::sort(memory_.begin(), memory_.end());
  const SysPos offset =
      runs_.empty() ? 0 : runs_.back().offset + runs_.back().count * kIndexEntrySize;
  EntryWriter writer(runFile_);
  for (const SortItem& item : memory_) writer.Put(item);
  if (!writer.Flush()) return false;
  runs_.push_back(Run{offset, memory_.size()});
  ++runsWritten_;
  memory_.clear();
  return true;
}

bool IndexFileSorter::MergeRuns(FileHandle from, std::size_t first, std::size_t n, FileHandle to) {
  std::vector<RunReader> readers;
  readers.reserve(n);
  for (std::size_t i = first; i < first + n; ++i) {
    readers.emplace_back(from, runs_[i].offset, runs_[i].count);
  }
  const auto after = [&readers](std::size_t a, std::size_t b) {
    return readers[b].Current() < readers[a].Current();
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(after)> heads(after);
  bool failed = false;
  for (std::size_t i = 0; i < readers.size(); ++i) {
    if (readers[i].Advance(&failed)) heads.push(i);
  }
  EntryWriter writer(to);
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
    const FileHandle next = CreateTemp(&nextName);
    if (next == NoHandle) return false;
    std::vector<Run> merged;
    SysPos offset = 0;
    for (std::size_t first = 0; first < runs_.size(); first += limits_.mergeFanIn) {
      const std::size_t n = std::min(limits_.mergeFanIn, runs_.size() - first);
      if (!MergeRuns(runFile_, first, n, next)) {
        CloseFile(next);
        return false;
      }
      std::uint64_t entries = 0;
      for (std::size_t i = first; i < first + n; ++i) entries += runs_[i].count;
      merged.push_back(Run{offset, entries});
      offset += entries * kIndexEntrySize;
    }
    CloseRunFile();
    RemoveTemp(runFileName_);
    runFile_ = next;
    runFileName_ = nextName;
    runs_ = std::move(merged);
  }

  if (!Start()) return false;
  if (runs_.empty()) {
    std::sort(memory_.begin(), memory_.end());
    EntryWriter writer(output_.Get());
    for (const SortItem& item : memory_) writer.Put(item);
    if (!writer.Flush()) return false;
  } else if (!MergeRuns(runFile_, 0, runs_.size(), output_.Get())) {
    return false;
  }
  if (output_.Close() != 0) return false;
  if (runFile_ != NoHandle) {
    CloseRunFile();
    RemoveTemp(runFileName_);
  }
  std::erase(temps_, outputName_);
  *name = outputName_;
  *count = total_;
  memory_.clear();
  return true;
}
