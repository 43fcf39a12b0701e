/*
 * Sorts records of a key and a payload by the bytes of the key, in memory while they fit and
 * otherwise through temporary run files. Add collects the bytes in one buffer with an item for
 * each record, and SpillRun sorts what is there and appends it to the run file when the memory
 * limit would be passed. Finish comes after the last Add and hands the records to the visitor in
 * order, straight from memory or by merging the runs. Ties between equal keys go by offset in
 * memory and by run number in a merge, so runs must stay in the order they were written. A failed
 * spill sets a flag that makes later calls of Add and Finish return false.
 */
#include "names/record_sorter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/output_sink.h"

namespace {

constexpr std::size_t kRecordHead = 8;  // the lengths of the key and of the payload in a run file
constexpr std::size_t kRunBuffer = 64 * 1024;

// The lowest byte goes first: 300 is written as 2C 01 00 00, and GetLength puts it together the
// same way.
void PutLength(std::string* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

std::uint32_t GetLength(const char* at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(at[i])} << (8 * i);
  return value;
}

// Reads the records of one run, one at a time, through a buffer of its own; the views of the
// current record stay valid until the next call of Advance.
class RunReader {
 public:
  // `count` is what ends the run: other runs may follow in the same file, and the buffer may
  // already hold some of their bytes.
  RunReader(FileHandle h, SysPos offset, std::uint64_t count)
      : handle_(h), next_(offset), left_(count) {}

  // Moves to the next record; false at the end of the run or on a failed read (`failed`).
  bool Advance() {
    at_ += current_;
    current_ = 0;
    if (left_ == 0) return false;
    if (!Have(kRecordHead)) return false;
    const std::size_t keyLength = GetLength(buffer_.data() + at_);
    const std::size_t payloadLength = GetLength(buffer_.data() + at_ + 4);
    // This call may move the buffer's bytes and set at_ to 0, so both lengths are copied out
    // before it and the views are made only after it.
    if (!Have(kRecordHead + keyLength + payloadLength)) return false;
    key = std::string_view(buffer_.data() + at_ + kRecordHead, keyLength);
    payload = std::string_view(key.data() + keyLength, payloadLength);
    current_ = kRecordHead + keyLength + payloadLength;
    --left_;
    return true;
  }

  std::string_view key;
  std::string_view payload;
  bool failed = false;

 private:
  // Makes `n` bytes from `at_` readable in the buffer.
  bool Have(std::size_t n) {
    // The unread bytes are those from at_ to filled_, and next_ is the file offset just behind
    // them. Moving them to the front makes room for the next read.
    if (filled_ - at_ >= n) return true;
    std::memmove(buffer_.data(), buffer_.data() + at_, filled_ - at_);
    filled_ -= at_;
    at_ = 0;
    // The buffer grows beyond kRunBuffer only for a record larger than that.
    buffer_.resize(std::max({buffer_.size(), n, kRunBuffer}));
    std::size_t got = 0;
    // Getting less than the free space is normal near the end of the file; it is a failure only
    // when the `n` bytes asked for are not all there.
    if (ReadAt(handle_, next_, buffer_.data() + filled_, buffer_.size() - filled_, &got) != 0 ||
        filled_ + got < n) {
      failed = true;
      return false;
    }
    next_ += got;
    filled_ += got;
    return true;
  }

  FileHandle handle_;
  SysPos next_;
  std::uint64_t left_;
  std::string buffer_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  std::size_t current_ = 0;
};

// The bytes [from, from + 8) of `key` as a big-endian word, 0 bytes behind its end: words of two
// keys compare as the keys' bytes do.
std::uint64_t KeyWord(std::string_view key, std::size_t from) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    word <<= 8;
    // "AB" gives 0x4142000000000000, and so does "AB" with a 0 byte behind it; such ties are left
    // to the full comparison in SortMemory.
    if (from + i < key.size()) word |= static_cast<unsigned char>(key[from + i]);
  }
  return word;
}

}  // namespace

RecordSorter::RecordSorter(std::string prefix, const SortLimits& limits)
    : prefix_(std::move(prefix)), limits_(limits), temps_(prefix_) {
  // With a fan-in of 1 a merge pass would leave as many runs as before, and the loop in Finish
  // would not end.
  limits_.memoryBytes = std::max<std::size_t>(limits_.memoryBytes, 4096);
  limits_.mergeFanIn = std::max<std::size_t>(limits_.mergeFanIn, 2);
}

bool RecordSorter::Add(std::string_view key, std::string_view payload) {
  if (failed_) return false;
  const std::size_t size = key.size() + payload.size();
  // The limit covers the bytes and the items together. A record too large for it is still taken
  // once memory is empty, and with an empty prefix nothing is spilled here.
  if (!prefix_.empty() && !items_.empty() &&
      bytes_.size() + size + (items_.size() + 1) * sizeof(Item) > limits_.memoryBytes &&
      !SpillRun()) {
    return false;
  }
  if (!prefix_.empty() && bytes_.capacity() < limits_.memoryBytes) {
    bytes_.reserve(limits_.memoryBytes);
  }
  // The offset is taken before the key is appended. The payload lies directly behind the key,
  // which lets SpillRun write both as one piece and Finish find the payload from the key's end.
  items_.push_back(Item{{KeyWord(key, 0), KeyWord(key, 8), KeyWord(key, 16)},
                        bytes_.size(),
                        static_cast<std::uint32_t>(key.size()),
                        static_cast<std::uint32_t>(payload.size())});
  bytes_.append(key);
  bytes_.append(payload);
  return true;
}

void RecordSorter::SortMemory() {
  const char* bytes = bytes_.data();
  // Records are added at rising offsets: of equal keys the one added first comes first.
  std::sort(items_.begin(), items_.end(), [bytes](const Item& a, const Item& b) {
    // The first 24 bytes of the keys decide most cheaply, from the items alone; the record bytes
    // are read only when all three words are equal.
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    if (a.head[2] != b.head[2]) return a.head[2] < b.head[2];
    const int order = std::string_view(bytes + a.at, a.keyLength)
                          .compare(std::string_view(bytes + b.at, b.keyLength));
    return order != 0 ? order < 0 : a.at < b.at;
  });

}

bool RecordSorter::SpillRun() {
  if (!runFile_.IsOpen()) {
    runFile_.Reset(temps_.Create(&runFileName_));
    if (!runFile_.IsOpen()) {
      failed_ = true;
      return false;
    }
  }
  SortMemory();
  // All spilled runs share one file, so a new run starts at the file's present end, asked before
  // anything of it is written.
  const SysPos offset = runs_.empty() ? 0 : GetFileSize(runFile_.Get());
  OutputSink out(runFile_.Get());
  std::string head;
  for (const Item& item : items_) {
    head.clear();
    PutLength(&head, item.keyLength);
    PutLength(&head, item.payloadLength);
    out.Write(head);
    out.Write(std::string_view(bytes_.data() + item.at, item.keyLength + item.payloadLength));
  }
  if (!out.Finish()) {
    failed_ = true;
    return false;
  }
  // The run is listed only once its bytes are written out. Clearing the buffer and the items
  // together then lets the next batch count its offsets from 0.
  runs_.push_back(Run{offset, items_.size()});
  ++runsWritten_;
  bytes_.clear();
  items_.clear();
  return true;
}

bool RecordSorter::MergeRuns(FileHandle from, std::size_t first, std::size_t n,
                             const SortedRecordVisitor& visit) {
  std::vector<RunReader> readers;
  readers.reserve(n);
  for (std::size_t r = first; r < first + n; ++r) {
    readers.emplace_back(from, runs_[r].offset, runs_[r].count);
  }
  // A heap of the readers by their current record; of equal keys the earlier run first, which
  // holds the records added earlier.
  const auto after = [&readers](std::size_t a, std::size_t b) {
    // The standard heap keeps its greatest element in front, so the order is turned round to bring
    // the smallest key there.
    const int order = readers[a].key.compare(readers[b].key);
    return order != 0 ? order > 0 : a > b;
  };
  std::vector<std::size_t> heap;
  for (std::size_t r = 0; r < readers.size(); ++r) {
    if (readers[r].Advance()) heap.push_back(r);
    if (readers[r].failed) return false;
  }
  std::make_heap(heap.begin(), heap.end(), after);
  while (!heap.empty()) {
    // The reader with the smallest key is moved to the back, outside the heap, before it advances,
    // because changing a key inside the heap would break its order. With runs A, C and B the
    // visits go A, B, C.
    std::pop_heap(heap.begin(), heap.end(), after);
    RunReader& next = readers[heap.back()];
    if (!visit(next.key, next.payload)) return false;
    if (next.Advance()) {
      std::push_heap(heap.begin(), heap.end(), after);
    } else {
      if (next.failed) return false;
      heap.pop_back();
    }
  }
  return true;
}

bool RecordSorter::Finish(const SortedRecordVisitor& visit) {
  if (failed_) return false;
  if (runs_.empty()) {
    SortMemory();
    for (const Item& item : items_) {
      const std::string_view key(bytes_.data() + item.at, item.keyLength);
      if (!visit(key, std::string_view(key.data() + item.keyLength, item.payloadLength))) {
        return false;
      }
    }
    return true;
  }
  // What is still in memory becomes the last run, as it was added last.
  if (!items_.empty() && !SpillRun()) return false;
  // Swapping with empty objects gives the memory back before the readers take their buffers;
  // clear() would keep the capacity.
  std::string().swap(bytes_);
  std::vector<Item>().swap(items_);
  // Passes that merge groups of runs into runs of a new file, until one merge takes them all.
  while (runs_.size() > limits_.mergeFanIn) {
    std::string mergedName;
    ScopedFile merged(temps_.Create(&mergedName));
    if (!merged.IsOpen()) return false;
    std::vector<Run> mergedRuns;
    OutputSink out(merged.Get());
    SysPos written = 0;
    std::string head;
    // Groups are formed from neighbouring runs, which keeps the order of ties. With a fan-in of 4,
    // 10 runs become 3 (from 4, 4 and 2), and the last merge takes those.
    for (std::size_t first = 0; first < runs_.size(); first += limits_.mergeFanIn) {
      const std::size_t n = std::min(limits_.mergeFanIn, runs_.size() - first);
      Run run{written, 0};
      const bool read = MergeRuns(runFile_.Get(), first, n,
                                  [&](std::string_view key, std::string_view payload) {
                                    head.clear();
                                    PutLength(&head, static_cast<std::uint32_t>(key.size()));
                                    PutLength(&head, static_cast<std::uint32_t>(payload.size()));
                                    out.Write(head);
                                    out.Write(key);
                                    out.Write(payload);
                                    written += kRecordHead + key.size() + payload.size();
                                    ++run.count;
                                    return true;
                                  });
      if (!read) return false;
      mergedRuns.push_back(run);
    }
    // The merged file must be complete before it replaces the run file as the source of the next
    // merge.
    if (!out.Finish()) return false;
    runFile_.Reset(merged.Release());
    // The old file is removed by its name before that name is overwritten. The handle, the name
    // and runs_ change together, since the offsets in runs_ hold only for their own file.
    temps_.Remove(runFileName_);
    runFileName_ = mergedName;
    runs_ = std::move(mergedRuns);
  }
  return MergeRuns(runFile_.Get(), 0, runs_.size(), visit);
}
