#include "gedcom/name_index_sort.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/wide_number.h"

namespace {

constexpr std::size_t kHeaderBytes = 4;  // key length and payload length, 2 bytes each
constexpr std::size_t kHeadBytes = 32;   // key bytes held in an item
constexpr std::size_t kReadBuffer = 128 * 1024;
// The largest record: the header and two parts of the largest size.
constexpr std::size_t kLargestRecord = kHeaderBytes + 2 * NameRecordSorter::kPartLimit;
// Records ahead of the one being copied whose bytes are fetched early: the items are in key
// order, their records in the order they came.
constexpr std::size_t kAhead = 16;
constexpr std::size_t kLargePage = 2 * 1024 * 1024;
constexpr std::size_t kPage = 4096;
// Budgets from this size on make blocks of large pages.
constexpr std::size_t kSmallestLargePageBlock = 4 * kLargePage;

std::size_t LoadLength(const char* bytes) {
  return static_cast<unsigned char>(bytes[0]) |
         (static_cast<std::size_t>(static_cast<unsigned char>(bytes[1])) << 8);
}

void StoreLength(char* bytes, std::size_t length) {
  bytes[0] = static_cast<char>(length);
  bytes[1] = static_cast<char>(length >> 8);
}

// One record: its key and payload, viewed in a buffer.
struct RecordView {
  std::string_view key;
  std::string_view payload;
};

std::size_t RecordLength(const char* bytes) {
  return kHeaderBytes + LoadLength(bytes) + LoadLength(bytes + 2);
}

RecordView ViewAt(const char* bytes) {
  const std::size_t keyLength = LoadLength(bytes);
  const std::size_t payloadLength = LoadLength(bytes + 2);
  return {std::string_view(bytes + kHeaderBytes, keyLength),
          std::string_view(bytes + kHeaderBytes + keyLength, payloadLength)};
}

// ItemBefore for two items whose first 32 key bytes agree (a key shorter than that is padded
// with 0 bytes, so a shorter key is the start of the other as far as it goes).
[[gnu::noinline]] bool TiedItemBefore(const NameRecordSorter::Item& a,
                                      const NameRecordSorter::Item& b, const char* base) {
  if (a.keyLength > kHeadBytes && b.keyLength > kHeadBytes) {
    const std::size_t common = std::min(a.keyLength, b.keyLength) - kHeadBytes;
    const int order = std::memcmp(base + a.offset + kHeaderBytes + kHeadBytes,
                                  base + b.offset + kHeaderBytes + kHeadBytes, common);
    if (order != 0) return order < 0;
  }
  if (a.keyLength != b.keyLength) return a.keyLength < b.keyLength;
  return a.offset < b.offset;
}

// The order of two items of the block `base`: by key, then by the place the record was added,
// so that equal keys keep the order they came in.
[[gnu::always_inline]] inline bool ItemBefore(const NameRecordSorter::Item& a,
                                              const NameRecordSorter::Item& b, const char* base) {
  if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
  if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
  if (a.head[2] != b.head[2]) return a.head[2] < b.head[2];
  if (a.head[3] != b.head[3]) return a.head[3] < b.head[3];
  return TiedItemBefore(a, b, base);
}

// ---- The sort of the items ------------------------------------------------------------------

// Ranges of no more items than this are sorted by comparison, larger ones by their head bytes.
constexpr std::size_t kRadixCutoff = 48;

// The first head byte at or behind `byte` in which the items of [first, last) do not all agree;
// kHeadBytes when their heads agree from `byte` on.
std::size_t FirstDifferingByte(const NameRecordSorter::Item* first,
                               const NameRecordSorter::Item* last, std::size_t byte) {
  for (std::size_t word = byte / 8; word < kHeadBytes / 8; ++word) {
    const std::uint64_t model = first->head[word];
    std::uint64_t differing = 0;
    for (const NameRecordSorter::Item* item = first + 1; item != last; ++item) {
      differing |= item->head[word] ^ model;
    }
    // The bytes of the word before `byte` agree already.
    if (word == byte / 8) differing &= ~std::uint64_t{0} >> (8 * (byte % 8));
    if (differing != 0) return word * 8 + static_cast<std::size_t>(std::countl_zero(differing)) / 8;
  }
  return kHeadBytes;
}

// Ranges of at most this many items are split through a scratch array of this size, which
// stays in the processor's cache and lets each item go straight to its bucket; larger ones (the
// first splits of a block) are split in place.
constexpr std::size_t kScratchItems = 8192;

// Sorts the items of block `base` in ItemBefore order. Large ranges are split by their first
// head byte that differs, which puts most items in place with a few passes over them; what the
// head bytes leave in one range (a few items, or items whose 32 head bytes agree) is sorted by
// ItemBefore. As ItemBefore orders every pair of items, the result is the one order whatever
// way it is reached.
void SortItems(NameRecordSorter::Item* begin, NameRecordSorter::Item* end, const char* base) {
  using Item = NameRecordSorter::Item;
  const auto before = [base](const Item& a, const Item& b) { return ItemBefore(a, b, base); };
  struct Range {
    Item* first;
    Item* last;
    std::size_t byte;  // head bytes before it agree within the range
  };
  std::vector<Item> scratch(
      std::min<std::size_t>(kScratchItems, static_cast<std::size_t>(end - begin)));
  std::vector<Range> ranges{{begin, end, 0}};
  while (!ranges.empty()) {
    const Range range = ranges.back();
    ranges.pop_back();
    const std::size_t count = static_cast<std::size_t>(range.last - range.first);
    const std::size_t byte =
        count > kRadixCutoff ? FirstDifferingByte(range.first, range.last, range.byte) : kHeadBytes;
    if (byte == kHeadBytes) {
      std::sort(range.first, range.last, before);
      continue;
    }
    const std::size_t word = byte / 8;
    const unsigned shift = static_cast<unsigned>(56 - 8 * (byte % 8));
    const auto bucketOf = [word, shift](const Item& item) {
      return static_cast<std::size_t>(item.head[word] >> shift) & 0xFFu;
    };
    std::array<std::size_t, 256> counts{};
    for (const Item* item = range.first; item != range.last; ++item) ++counts[bucketOf(*item)];
    // Bucket b is [bucketEnd[b] - counts[b], bucketEnd[b]); next[b] is where its next item goes.
    std::array<std::size_t, 256> next;
    std::array<std::size_t, 256> bucketEnd;
    std::size_t at = 0;
    for (std::size_t b = 0; b < 256; ++b) {
      next[b] = at;
      at += counts[b];
      bucketEnd[b] = at;
    }
    if (count <= scratch.size()) {
      for (const Item* item = range.first; item != range.last; ++item) {
        scratch[next[bucketOf(*item)]++] = *item;
      }
      std::copy(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(count), range.first);
    } else {
      for (std::size_t b = 0; b < 256; ++b) {
        while (next[b] != bucketEnd[b]) {
          // Carry the item at next[b] to its bucket, and the item found there on, until one
          // belongs to bucket b.
          Item carried = range.first[next[b]];
          for (std::size_t to = bucketOf(carried); to != b; to = bucketOf(carried)) {
            std::swap(carried, range.first[next[to]++]);
          }
          range.first[next[b]++] = carried;
        }
      }
    }
    for (std::size_t b = 0; b < 256; ++b) {
      if (counts[b] > 1) {
        ranges.push_back(
            {range.first + bucketEnd[b] - counts[b], range.first + bucketEnd[b], byte + 1});
      }
    }
  }
}

// Reads the records of one run in large pieces; or, made with the sorted items of the block, the
// records of the batch still in memory.
class RunReader {
 public:
  RunReader(FileHandle h, std::uint64_t offset, std::uint64_t bytes)
      : handle_(h), next_(offset), remaining_(bytes) {}
  RunReader(const char* block, const NameRecordSorter::Item* items, std::size_t count)
      : handle_(NoHandle), next_(0), remaining_(0), block_(block), items_(items), count_(count) {}

  // Moves to the next record; false at the end of the run, or with *failed set when the file
  // could not be read or holds a damaged record.
  bool Advance(bool* failed) {
    if (block_ != nullptr) {
      if (nextItem_ == count_) return false;
      if (nextItem_ + kAhead < count_)
        __builtin_prefetch(block_ + items_[nextItem_ + kAhead].offset);
      current_ = ViewAt(block_ + items_[nextItem_++].offset);
      return true;
    }
    at_ += currentLength_;
    currentLength_ = 0;
    if (!HaveBytes(kHeaderBytes, failed)) return false;
    const std::size_t length = RecordLength(buffer_.get() + at_);
    if (!HaveBytes(length, failed)) {
      *failed = true;  // a run never ends inside a record
      return false;
    }
    current_ = ViewAt(buffer_.get() + at_);
    currentLength_ = length;
    return true;
  }

  [[nodiscard]] const RecordView& Current() const { return current_; }

 private:
  // Makes `n` bytes (at most kLargestRecord) from `at_` available; false at the end of the run or
  // on a read error. The buffer is taken once and filled by reads alone: the bytes left of it move
  // to its front, and a read fills it up to kReadBuffer bytes (or `n`).
  bool HaveBytes(std::size_t n, bool* failed) {
    if (filled_ - at_ >= n) return true;
    if (buffer_ == nullptr) buffer_ = std::make_unique_for_overwrite<char[]>(kRunBuffer);
    std::memmove(buffer_.get(), buffer_.get() + at_, filled_ - at_);
    filled_ -= at_;
    at_ = 0;
    const auto want = static_cast<std::size_t>(
        std::min<std::uint64_t>(remaining_, std::max(kReadBuffer, n) - filled_));
    if (want == 0) return false;
    std::size_t got = 0;
    if (ReadAt(handle_, next_, buffer_.get() + filled_, want, &got) != 0 || got != want) {
      *failed = true;
      return false;
    }
    next_ += want;
    remaining_ -= want;
    filled_ += want;
    return filled_ - at_ >= n;
  }

  // Room for a read of kReadBuffer bytes, or for the largest record.
  static constexpr std::size_t kRunBuffer = kReadBuffer + kLargestRecord;

  FileHandle handle_;
  std::uint64_t next_;
  std::uint64_t remaining_;
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;  // bytes of the buffer read
  std::size_t at_ = 0;
  std::size_t currentLength_ = 0;
  RecordView current_;
  const char* block_ = nullptr;
  const NameRecordSorter::Item* items_ = nullptr;
  std::size_t count_ = 0;
  std::size_t nextItem_ = 0;
};

// Writes records at the end of a file as the block holds them.
class RunWriter {
 public:
  explicit RunWriter(FileHandle h) : file_(h) {}

  void Put(std::string_view key, std::string_view payload) {
    char header[kHeaderBytes];
    StoreLength(header, key.size());
    StoreLength(header + 2, payload.size());
    file_.Write(std::string_view(header, kHeaderBytes));
    file_.Write(key);
    file_.Write(payload);
  }
  // A record as it stands in the block.
  void PutRecord(const char* bytes) { file_.Write(std::string_view(bytes, RecordLength(bytes))); }
  bool Flush() { return file_.Flush(); }
  [[nodiscard]] std::uint64_t Written() const { return file_.Written(); }

 private:
  CountingFileWriter file_;
};

// Hands the records of `readers` to `visit` in key order, records with equal keys by reader (the
// first first). False when a reader failed or `visit` ended the hand-out.
bool MergeReaders(std::vector<RunReader>& readers, const SortedRecordVisitor& visit) {
  bool failed = false;
  if (readers.size() == 1) {
    RunReader& only = readers.front();
    while (only.Advance(&failed)) {
      if (!visit(only.Current().key, only.Current().payload)) return false;
    }
    return !failed;
  }
  // A tournament of the readers (a loser tree): each inner node holds the reader that lost the
  // match played there, the root's winner is the next record, and after it is handed out only
  // the matches on its reader's path are played again: one comparison per level. Each reader's
  // current key is held by its first 24 bytes, which decide nearly every match without touching
  // the records (the keys of one surname agree in their first bytes). Readers at their end lose
  // every match; ties go to the earlier reader.
  struct Head {
    std::uint64_t words[3] = {};
    bool done = true;
  };
  std::size_t leaves = 1;
  while (leaves < readers.size()) leaves <<= 1;
  std::vector<Head> heads(leaves);
  const auto advance = [&](std::size_t i) {
    if (!readers[i].Advance(&failed)) {
      heads[i].done = true;
      return;
    }
    const std::string_view key = readers[i].Current().key;
    heads[i] = Head{{SortKeyWord(key, 0), SortKeyWord(key, 8), SortKeyWord(key, 16)}, false};
  };
  const auto before = [&](std::size_t a, std::size_t b) {
    const Head& x = heads[a];
    const Head& y = heads[b];
    if (x.done || y.done) return !x.done || (y.done && a < b);
    for (int w = 0; w < 3; ++w) {
      if (x.words[w] != y.words[w]) return x.words[w] < y.words[w];
    }
    const int order = readers[a].Current().key.compare(readers[b].Current().key);
    return order != 0 ? order < 0 : a < b;
  };
  for (std::size_t i = 0; i < readers.size(); ++i) advance(i);
  // losers[node] for the inner nodes 1 .. leaves - 1; losers[0] is the overall winner.
  std::vector<std::size_t> losers(leaves);
  {
    std::vector<std::size_t> winners(2 * leaves);
    for (std::size_t i = 0; i < leaves; ++i) winners[leaves + i] = i;
    for (std::size_t node = leaves - 1; node >= 1; --node) {
      const std::size_t a = winners[2 * node];
      const std::size_t b = winners[2 * node + 1];
      const bool aWins = before(a, b);
      winners[node] = aWins ? a : b;
      losers[node] = aWins ? b : a;
    }
    losers[0] = winners[1];
  }
  while (!failed) {
    const std::size_t winner = losers[0];
    if (heads[winner].done) break;
    RunReader& reader = readers[winner];
    if (!visit(reader.Current().key, reader.Current().payload)) return false;
    advance(winner);
    std::size_t current = winner;
    for (std::size_t node = (leaves + winner) / 2; node >= 1; node /= 2) {
      if (before(losers[node], current)) std::swap(losers[node], current);
    }
    losers[0] = current;
  }
  return !failed;
}

}  // namespace

std::uint64_t SortKeyWord(std::string_view key, std::size_t from) {
  std::uint64_t word = 0;
  if (key.size() >= from + 8) {
    std::memcpy(&word, key.data() + from, 8);
    return __builtin_bswap64(word);
  }
  if (from >= key.size()) return 0;
  const std::size_t have = key.size() - from;  // 1 to 7 bytes
  if (key.size() >= 8) {
    // The eight bytes that end the key, shifted over those before `from`.
    std::memcpy(&word, key.data() + key.size() - 8, 8);
    return __builtin_bswap64(word) << (8 * (8 - have));
  }
  for (std::size_t i = from; i < from + 8; ++i) {
    word = (word << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  }
  return word;
}

NameRecordSorter::NameRecordSorter(std::string prefix, const NameSortLimits& limits)
    : limits_(limits), temps_(std::move(prefix)) {
  limits_.memoryBytes = std::max<std::size_t>(limits_.memoryBytes, 4096);
  limits_.mergeFanIn = std::max<std::size_t>(limits_.mergeFanIn, 2);
  // Pages of the block are only taken from the system as records reach them, in large pages
  // where the system offers them: filling tens of megabytes page by page of 4 KiB costs as much
  // time in the system as sorting them.
  // A budget of whole large pages makes a block of those pages: the room for the largest record
  // beyond the budget comes out of it, since the system clears every page of the block that is
  // touched, and a page more per sorter cost about a millisecond each.
  // A small block (a sorter of few records) is made of plain pages: a large page would be
  // cleared whole by its first record.
  const bool largePages = limits_.memoryBytes >= kSmallestLargePageBlock;
  if (largePages && limits_.memoryBytes % kLargePage == 0) {
    limits_.memoryBytes -= kLargestRecord + sizeof(Item);
  }
  const std::size_t pageSize = largePages ? kLargePage : kPage;
  blockSize_ =
      (limits_.memoryBytes + kLargestRecord + sizeof(Item) + pageSize - 1) / pageSize * pageSize;
  block_.reset(static_cast<char*>(std::aligned_alloc(pageSize, blockSize_)));
  if (block_ == nullptr) {
    failed_ = true;  // every Add and Finish fails
    return;
  }
  if (largePages) madvise(block_.get(), blockSize_, MADV_HUGEPAGE);
  items_ = itemsEnd_ = reinterpret_cast<Item*>(block_.get() + blockSize_);
}

NameRecordSorter::~NameRecordSorter() {
  if (runFile_ != NoHandle) CloseFile(runFile_);
}

bool NameRecordSorter::Add(std::string_view key, std::string_view payload) {
  key = key.substr(0, std::min(key.size(), kPartLimit));
  payload = payload.substr(0, std::min(payload.size(), kPartLimit));
  const std::span<char> room = BeginRecord(key.size() + payload.size());
  if (room.empty()) return false;
  // std::copy, unlike memcpy, takes the empty views without data that callers may pass.
  std::copy(key.begin(), key.end(), room.data());
  std::copy(payload.begin(), payload.end(), room.data() + key.size());
  EndRecord(key.size(), payload.size());
  return true;
}

std::span<char> NameRecordSorter::BeginRecord(std::size_t maxBytes) {
  // The block has room for the largest record beyond the budget, and no more.
  maxBytes = std::min(maxBytes, 2 * kPartLimit);
  if (failed_) return {};
  const std::size_t itemBytes = (ItemCount() + 1) * sizeof(Item);
  if (ItemCount() != 0 && used_ + kHeaderBytes + maxBytes + itemBytes > limits_.memoryBytes &&
      !SpillRun()) {
    failed_ = true;
    return {};
  }
  // The block always has room for the largest record beyond the budget. Room for an empty
  // record is one byte, so that it is not taken for a failure.
  return {block_.get() + used_ + kHeaderBytes, std::max<std::size_t>(maxBytes, 1)};
}

void NameRecordSorter::EndRecord(std::size_t keyLength, std::size_t payloadLength) {
  // Lengths beyond the limits would not fit their 2-byte fields or the room: held at them.
  keyLength = std::min(keyLength, kPartLimit);
  payloadLength = std::min(payloadLength, kPartLimit);
  char* at = block_.get() + used_;
  StoreLength(at, keyLength);
  StoreLength(at + 2, payloadLength);
  const std::string_view key(at + kHeaderBytes, keyLength);
  --items_;
  new (items_)
      Item{{SortKeyWord(key, 0), SortKeyWord(key, 8), SortKeyWord(key, 16), SortKeyWord(key, 24)},
           static_cast<std::uint32_t>(used_),
           static_cast<std::uint32_t>(keyLength)};
  used_ += kHeaderBytes + keyLength + payloadLength;
  payloadBytes_ += payloadLength;
}

void NameRecordSorter::SortMemory() { SortItems(items_, itemsEnd_, block_.get()); }

template <typename Take>
bool NameRecordSorter::TakeSortedBatch(const Take& take) {
  SortMemory();
  const std::size_t count = ItemCount();
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(block_.get() + items_[i + kAhead].offset);
    if (!take(block_.get() + items_[i].offset)) return false;
  }
  used_ = 0;
  payloadBytes_ = 0;
  items_ = itemsEnd_;
  return true;
}

bool NameRecordSorter::HandOutRun() {
  return consumer_->BeginRun(ItemCount(), payloadBytes_) &&
         TakeSortedBatch([this](const char* bytes) {
           const RecordView record = ViewAt(bytes);
           return consumer_->Take(record.key, record.payload);
         }) &&
         consumer_->EndRun();
}

bool NameRecordSorter::HandOutBatch() {
  if (failed_) return false;
  if (ItemCount() != 0 && !HandOutRun()) return Fail();
  return true;
}

bool NameRecordSorter::SpillRun() {
  if (consumer_ != nullptr) return HandOutRun();
  if (runFile_ == NoHandle) {
    runFile_ = temps_.Create(&runFileName_);
    if (runFile_ == NoHandle) return false;
  }
  RunWriter writer(runFile_);
  TakeSortedBatch([&writer](const char* bytes) {
    writer.PutRecord(bytes);
    return true;
  });
  if (!writer.Flush()) return false;
  const std::uint64_t offset = runs_.empty() ? 0 : runs_.back().offset + runs_.back().bytes;
  runs_.push_back(Run{offset, writer.Written()});
  ++runsWritten_;
  return true;
}

bool NameRecordSorter::Prepare(std::size_t mostRuns) {
  if (failed_) return false;
  SortMemory();
  mostRuns = std::max<std::size_t>(mostRuns, 2);
  // Merge passes while there are more runs than may be merged at once with the batch in memory.
  while (runs_.size() + 1 > mostRuns) {
    std::string nextName;
    const FileHandle next = temps_.Create(&nextName);
    if (next == NoHandle) return Fail();
    std::vector<Run> merged;
    RunWriter writer(next);
    for (std::size_t first = 0; first < runs_.size(); first += limits_.mergeFanIn) {
      const std::size_t n = std::min(limits_.mergeFanIn, runs_.size() - first);
      const std::uint64_t start = writer.Written();
      std::vector<RunReader> group;
      group.reserve(n);
      for (std::size_t i = first; i < first + n; ++i) {
        group.emplace_back(runFile_, runs_[i].offset, runs_[i].bytes);
      }
      const bool ok = MergeReaders(group, [&writer](std::string_view k, std::string_view p) {
        writer.Put(k, p);
        return true;
      });
      if (!ok || !writer.Flush()) {
        CloseFile(next);
        return Fail();
      }
      merged.push_back(Run{start, writer.Written() - start});
    }
    CloseFile(runFile_);
    temps_.Remove(runFileName_);
    runFile_ = next;
    runFileName_ = nextName;
    runs_ = std::move(merged);
  }
  return true;
}

bool NameRecordSorter::Fail() {
  failed_ = true;
  return false;
}

bool NameRecordSorter::Finish(const SortedRecordVisitor& visit) {
  return Prepare(limits_.mergeFanIn) && FinishTogether({this}, visit);
}

bool NameRecordSorter::FinishTogether(const std::vector<NameRecordSorter*>& sorters,
                                      const SortedRecordVisitor& visit) {
  // Readers in the order the records came: the runs of each sorter, then its batch in memory.
  std::vector<RunReader> readers;
  bool failed = false;
  for (NameRecordSorter* sorter : sorters) {
    if (sorter->failed_) failed = true;
    for (const Run& run : sorter->runs_)
      readers.emplace_back(sorter->runFile_, run.offset, run.bytes);
    readers.emplace_back(sorter->block_.get(), sorter->items_, sorter->ItemCount());
  }
  const bool ok = !failed && MergeReaders(readers, visit);
  for (NameRecordSorter* sorter : sorters) {
    if (sorter->runFile_ == NoHandle) continue;
    CloseFile(sorter->runFile_);
    sorter->runFile_ = NoHandle;
    sorter->temps_.Remove(sorter->runFileName_);
  }
  return ok;
}
