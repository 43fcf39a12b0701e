#include "gedcom/name_index_sort.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <queue>

#include "foundation/wide_number.h"

namespace {

constexpr std::size_t kPartLimit = 64 * 1024;
constexpr std::size_t kHeaderBytes = 8;  // key length and payload length
constexpr std::size_t kReadBuffer = 256 * 1024;

std::uint32_t LoadWord(const char* bytes) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The bytes [from, from + 8) of `key` as a big-endian word, 0 bytes behind its end.
std::uint64_t KeyWord(std::string_view key, std::size_t from) {
  std::uint64_t word = 0;
  for (std::size_t i = from; i < from + 8; ++i) {
    word = (word << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  }
  return word;
}

// One record of a run: its key and payload, viewed in a buffer.
struct RecordView {
  std::string_view key;
  std::string_view payload;
};

RecordView ViewAt(const char* bytes) {
  const std::uint32_t keyLength = LoadWord(bytes);
  const std::uint32_t payloadLength = LoadWord(bytes + 4);
  return {std::string_view(bytes + kHeaderBytes, keyLength),
          std::string_view(bytes + kHeaderBytes + keyLength, payloadLength)};
}

// Reads the records of one run in large pieces; or, made with an arena, the records of the sorted
// batch still in memory.
class RunReader {
 public:
  RunReader(FileHandle h, std::uint64_t offset, std::uint64_t bytes)
      : handle_(h), next_(offset), remaining_(bytes) {}
  RunReader(const char* arena, const std::vector<std::uint32_t>* offsets)
      : handle_(NoHandle), next_(0), remaining_(0), arena_(arena), offsets_(offsets) {}

  // Moves to the next record; false at the end of the run, or with *failed set when the file
  // could not be read or holds a damaged record.
  bool Advance(bool* failed) {
    if (arena_ != nullptr) {
      if (nextOffset_ == offsets_->size()) return false;
      current_ = ViewAt(arena_ + (*offsets_)[nextOffset_++]);
      return true;
    }
    at_ += currentLength_;
    currentLength_ = 0;
    if (!HaveBytes(kHeaderBytes, failed)) return false;
    const std::size_t length =
        kHeaderBytes + LoadWord(buffer_.data() + at_) + LoadWord(buffer_.data() + at_ + 4);
    if (!HaveBytes(length, failed)) {
      *failed = true;  // a run never ends inside a record
      return false;
    }
    current_ = ViewAt(buffer_.data() + at_);
    currentLength_ = length;
    return true;
  }

  [[nodiscard]] const RecordView& Current() const { return current_; }

 private:
  // Makes `n` bytes from `at_` available; false at the end of the run or on a read error.
  bool HaveBytes(std::size_t n, bool* failed) {
    if (buffer_.size() - at_ >= n) return true;
    buffer_.erase(0, at_);
    at_ = 0;
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(remaining_, std::max(kReadBuffer, n) - buffer_.size()));
    if (want == 0) return false;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + want);
    std::size_t total = 0;
    while (total < want) {
      const ssize_t got = pread(handle_, buffer_.data() + had + total, want - total,
                                static_cast<off_t>(next_ + total));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        *failed = true;
        return false;
      }
      total += static_cast<std::size_t>(got);
    }
    next_ += want;
    remaining_ -= want;
    return buffer_.size() - at_ >= n;
  }

  FileHandle handle_;
  std::uint64_t next_;
  std::uint64_t remaining_;
  std::string buffer_;
  std::size_t at_ = 0;
  std::size_t currentLength_ = 0;
  RecordView current_;
  const char* arena_ = nullptr;
  const std::vector<std::uint32_t>* offsets_ = nullptr;
  std::size_t nextOffset_ = 0;
};

// Writes records at the end of a file: key length, payload length, key, payload.
class RunWriter {
 public:
  explicit RunWriter(FileHandle h) : file_(h) {}

  void Put(std::string_view key, std::string_view payload) {
    std::array<char, kHeaderBytes> header{};
    const auto keyLength = static_cast<std::uint32_t>(key.size());
    const auto payloadLength = static_cast<std::uint32_t>(payload.size());
    std::memcpy(header.data(), &keyLength, 4);
    std::memcpy(header.data() + 4, &payloadLength, 4);
    file_.Write(std::string_view(header.data(), header.size()));
    file_.Write(key);
    file_.Write(payload);
  }
  bool Flush() { return file_.Flush(); }
  [[nodiscard]] std::uint64_t Written() const { return file_.Written(); }

 private:
  CountingFileWriter file_;
};

}  // namespace

NameRecordSorter::NameRecordSorter(std::string prefix, const NameSortLimits& limits)
    : prefix_(std::move(prefix)), limits_(limits) {
  limits_.memoryBytes = std::max<std::size_t>(limits_.memoryBytes, 4096);
  limits_.mergeFanIn = std::max<std::size_t>(limits_.mergeFanIn, 2);
  // The arena never grows past its budget and one record, so it is never copied to grow.
  arena_.reserve(limits_.memoryBytes + 2 * (kHeaderBytes + 2 * kPartLimit));
}

NameRecordSorter::~NameRecordSorter() {
  if (runFile_ != NoHandle) CloseFile(runFile_);
  for (const std::string& name : temps_) DeleteFileExact(name);
}

FileHandle NameRecordSorter::CreateTemp(std::string* name) {
  for (;;) {
    *name = prefix_ + "." + CardToText(nextTemp_++);
    bool existed = false;
    const FileHandle h = CreateNewFileExact(*name, &existed);
    if (h != NoHandle) {
      temps_.push_back(*name);
      return h;
    }
    // A name left behind by an earlier process with the same id is passed over.
    if (!existed) return NoHandle;
  }
}

void NameRecordSorter::RemoveTemp(const std::string& name) {
  DeleteFileExact(name);
  std::erase(temps_, name);
}

bool NameRecordSorter::Add(std::string_view key, std::string_view payload) {
  if (failed_) return false;
  key = key.substr(0, std::min(key.size(), kPartLimit));
  payload = payload.substr(0, std::min(payload.size(), kPartLimit));
  const auto keyLength = static_cast<std::uint32_t>(key.size());
  const auto payloadLength = static_cast<std::uint32_t>(payload.size());
  if (!records_.empty() &&
      arena_.size() + kHeaderBytes + key.size() + payload.size() > limits_.memoryBytes &&
      !SpillRun()) {
    failed_ = true;
    return false;
  }
  records_.push_back(
      Item{KeyWord(key, 0), KeyWord(key, 8), static_cast<std::uint32_t>(arena_.size())});
  arena_.append(reinterpret_cast<const char*>(&keyLength), 4);
  arena_.append(reinterpret_cast<const char*>(&payloadLength), 4);
  arena_.append(key);
  arena_.append(payload);
  return true;
}

void NameRecordSorter::SortMemory() {
  const char* base = arena_.data();
  std::sort(records_.begin(), records_.end(), [base](const Item& a, const Item& b) {
    if (a.head0 != b.head0) return a.head0 < b.head0;
    if (a.head1 != b.head1) return a.head1 < b.head1;
    return ViewAt(base + a.offset).key < ViewAt(base + b.offset).key;
  });
}

bool NameRecordSorter::SpillRun() {
  if (runFile_ == NoHandle) {
    runFile_ = CreateTemp(&runFileName_);
    if (runFile_ == NoHandle) return false;
  }
  SortMemory();
  RunWriter writer(runFile_);
  // The records lie in the arena in the order they came; reading them in key order jumps, so the
  // ones a few places ahead are fetched early.
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (i + kAhead < records_.size())
      __builtin_prefetch(arena_.data() + records_[i + kAhead].offset);
    const RecordView record = ViewAt(arena_.data() + records_[i].offset);
    writer.Put(record.key, record.payload);
  }
  if (!writer.Flush()) return false;
  const std::uint64_t offset = runs_.empty() ? 0 : runs_.back().offset + runs_.back().bytes;
  runs_.push_back(Run{offset, writer.Written()});
  ++runsWritten_;
  records_.clear();
  arena_.clear();
  return true;
}

bool NameRecordSorter::MergeRuns(FileHandle from, const std::vector<Run>& runs,
                                 const SortedRecordVisitor& visit,
                                 const std::vector<std::uint32_t>* memory) {
  std::vector<RunReader> readers;
  readers.reserve(runs.size() + 1);
  for (const Run& run : runs) readers.emplace_back(from, run.offset, run.bytes);
  if (memory != nullptr) readers.emplace_back(arena_.data(), memory);
  const auto after = [&readers](std::size_t a, std::size_t b) {
    return readers[b].Current().key < readers[a].Current().key;
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(after)> heads(after);
  bool failed = false;
  for (std::size_t i = 0; i < readers.size(); ++i) {
    if (readers[i].Advance(&failed)) heads.push(i);
  }
  while (!heads.empty() && !failed) {
    const std::size_t i = heads.top();
    heads.pop();
    if (!visit(readers[i].Current().key, readers[i].Current().payload)) return false;
    if (readers[i].Advance(&failed)) heads.push(i);
  }
  return !failed;
}

bool NameRecordSorter::Finish(const SortedRecordVisitor& visit) {
  if (failed_) return false;
  if (runs_.empty()) {
    SortMemory();
    for (const Item& item : records_) {
      const RecordView record = ViewAt(arena_.data() + item.offset);
      if (!visit(record.key, record.payload)) return false;
    }
    return true;
  }
  // The last batch stays in memory and is merged with the runs as they are read.
  SortMemory();
  std::vector<std::uint32_t> memory;
  memory.reserve(records_.size());
  for (const Item& item : records_) memory.push_back(item.offset);
  // Merge passes while there are more runs than can be merged at once.
  while (runs_.size() + 1 > limits_.mergeFanIn) {
    std::string nextName;
    const FileHandle next = CreateTemp(&nextName);
    if (next == NoHandle) return false;
    std::vector<Run> merged;
    RunWriter writer(next);
    for (std::size_t first = 0; first < runs_.size(); first += limits_.mergeFanIn) {
      const std::size_t n = std::min(limits_.mergeFanIn, runs_.size() - first);
      const std::uint64_t start = writer.Written();
      const std::vector<Run> group(runs_.begin() + static_cast<std::ptrdiff_t>(first),
                                   runs_.begin() + static_cast<std::ptrdiff_t>(first + n));
      const bool ok = MergeRuns(runFile_, group, [&writer](std::string_view k, std::string_view p) {
        writer.Put(k, p);
        return true;
      });
      if (!ok || !writer.Flush()) {
        CloseFile(next);
        return false;
      }
      merged.push_back(Run{start, writer.Written() - start});
    }
    CloseFile(runFile_);
    RemoveTemp(runFileName_);
    runFile_ = next;
    runFileName_ = nextName;
    runs_ = std::move(merged);
  }
  const bool ok = MergeRuns(runFile_, runs_, visit, &memory);
  CloseFile(runFile_);
  runFile_ = NoHandle;
  RemoveTemp(runFileName_);
  return ok;
}
