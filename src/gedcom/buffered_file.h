// The one way the programs read a GEDCOM file or an index file: read-only, through a cache of
// eight 4096-byte blocks, by lines, by fixed-size pieces, and by jumps back to recorded positions.
//
// At open a GEDCOM file's byte-order mark is skipped, and UTF-16 and UTF-32 files are recognised;
// their blocks are converted to UTF-8 as they are loaded, so every reader sees 8-bit text.
// Positions are raw byte offsets of the file in every encoding (docs/gedcom-reading.md): a
// converted block knows the raw offset of each converted byte, so GetPosition, SetPosition,
// StartOfData and BufferedFileSize all speak of the same bytes.
//
// Lines end as every GEDCOM reader ends them (gedcom/line_ends.h): CR LF, LF CR, CR or LF.
//
// A read error of the system ends the data like the end of the file, so that every reader stops
// there; the file also remembers the first such error, as an output sink remembers its first
// failed write, and readers that must not take a short read for the whole file ask for it. In the
// same way it remembers a conversion that could not keep every unit (a unit that is no character
// becomes "?", a unit cut off by the end is dropped): a page may show such text, but the tools,
// which write the text back in place of the file, must not take it for the file's content.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/bounded_text.h"
#include "foundation/file_ops.h"
#include "foundation/wide_number.h"
#include "gedcom/line_ends.h"

// Number of cached blocks per open file, and the bytes read from the file per block load.
inline constexpr std::size_t kCacheBlockCount = 8;
inline constexpr std::size_t kCacheBlockSize = 4096;

// How the file's bytes become text: unchanged, or converted from UTF-16 or UTF-32 units.
enum class StreamEncoding { Bytes, Utf16, Utf32 };

// How often the cache served a jump or a block change, and how often it read from the file.
struct CacheCounters {
  std::uint64_t hits = 0;       // a position was found in a cached block
  std::uint64_t loads = 0;      // a block was loaded (every miss, and the first block)
  std::uint64_t fileReads = 0;  // reads from the file system (a read-ahead serves several loads)
};

// Sequential block loads are served from one larger read ahead of them, so that reading a file
// from start to end costs one system call per this many bytes instead of one per block. The read
// ahead starts with the second load in a row that continues the one before: a jump, and a record
// read from there that runs into the next block, read just their blocks.
inline constexpr std::size_t kReadAheadSize = 256 * 1024;
// The first read ahead of a file reads this many bytes, and each one after it twice as many as the
// one before, up to kReadAheadSize: a request that reads one long record after a jump reads a few
// blocks more, not a quarter of a megabyte, while a pass through the file soon reads in the large
// pieces.
inline constexpr std::size_t kFirstReadAheadSize = 16 * 1024;
static_assert(kFirstReadAheadSize % kCacheBlockSize == 0 && kFirstReadAheadSize <= kReadAheadSize);

class BufferedFile {
 public:
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // True when the file was opened.
  [[nodiscard]] bool IsOpen() const { return handle_.IsOpen(); }
  // The system handle, for questions about the file itself (such as its modification time);
  // reading goes through the members below.
  [[nodiscard]] FileHandle Handle() const { return handle_.Get(); }

  // The raw file position of the next byte to be delivered.
  [[nodiscard]] SysPos GetPosition() const { return position_; }
  // Moves to `position`, which must come from GetPosition or StartOfData on a file of the same
  // content. Served from the cache when a cached block holds it, else its block is loaded. A
  // position at or past the end makes the next read find the end of the file.
  void SetPosition(SysPos position);
  // The position of the first character behind the byte-order mark (0 when there is none).
  [[nodiscard]] SysPos StartOfData() const { return markLength_; }
  // The size of the file in bytes as the file system reports it (0 when not open).
  [[nodiscard]] SysPos BufferedFileSize() const;

  // Copies up to `requested` bytes (never more than buffer.size()) from the current position into
  // `buffer` and gives the number copied, which is smaller only at the end of the file.
  std::size_t ReadBytes(std::span<char> buffer, std::size_t requested);

  // Reads the next line into `line` without its line end (CR LF, LF CR, CR or LF; a pair also
  // when its two bytes lie in different blocks). A line longer than `capacity` keeps its first
  // `capacity` characters; the rest up to the line end is dropped. A last line without line feed is
  // delivered as a line. Once no line is left, `line` is the single character kEndOfFileMark, on
  // every further call until the position is set back.
  void ReadLine(std::string* line, std::size_t capacity = kLineCapacity);

  // ReadLine without copying where it can be avoided: the line (as ReadLine would deliver it) as a
  // view into the cache when it lies within one block, else assembled in `scratch`. The view is
  // valid until the next read, SetPosition or close of this file, and while `scratch` is not
  // changed.
  std::string_view ReadLineView(std::string* scratch, std::size_t capacity = kLineCapacity);

  [[nodiscard]] StreamEncoding Encoding() const { return encoding_; }
  [[nodiscard]] bool BigEndian() const { return bigEndian_; }
  // Length of the byte-order mark found at open: 0, 2, 3 or 4.
  [[nodiscard]] std::uint32_t MarkLength() const { return markLength_; }
  [[nodiscard]] const CacheCounters& Counters() const { return counters_; }

  // True once a read of the system has failed on this file; it stays true until the file is
  // closed. What was read before the failure can still be read while it is in memory; nothing more
  // is read from the file, so every read that needs other bytes finds the end.
  [[nodiscard]] bool ReadFailed() const { return firstReadError_ != 0; }
  // The errno of the first failed read, 0 when none failed.
  [[nodiscard]] int FirstReadError() const { return firstReadError_; }
  // True once a UTF-16 or UTF-32 unit that was converted had to be replaced by "?" (a lone
  // surrogate, the code point 0, a value beyond U+10FFFF) or dropped (a unit cut off by the end
  // of the file): the text read so far is not exactly the file's. Stays true until the file is
  // closed; never true for a file of plain bytes. Only the blocks converted so far count, so a
  // caller that must know it for the whole file reads the file to its end first.
  [[nodiscard]] bool ConversionWasLossy() const { return lossyConversion_; }
  // True when nothing is left to read at the read position: the file has been read to its end.
  // False after a read error at that place (and whenever ReadFailed is true), so that a reader
  // that meets the end-of-file mark can tell the end from a failure. May load the block there.
  [[nodiscard]] bool AtEndOfData();

 private:
  friend std::unique_ptr<BufferedFile> OpenBufferedFile(std::string_view name, bool detectEncoding);

  // Converted text of a 4096-byte UTF-16 block can be half as long again as its raw bytes.
  static constexpr std::size_t kBlockDataCapacity = kCacheBlockSize * 3 / 2;

  // A block's bytes lie in a page-aligned area of their own, apart from the block's other fields:
  // a plain block read from the file fills one page, and a request that jumps to a few records
  // touches one new page per block instead of three.
  static constexpr std::size_t kBlockDataStride = 8192;
  static_assert(kBlockDataStride >= kBlockDataCapacity && kBlockDataStride % 4096 == 0);

  struct CacheBlock {
    SysPos start = 0;            // raw file position of the block's first byte
    std::uint32_t count = 0;     // valid bytes in data (0 = empty slot)
    std::uint32_t rawCount = 0;  // raw file bytes that the valid data stands for
    bool endsFile = false;       // the file ended within the raw bytes of this block
    // The valid bytes: `data`, or, for a plain-byte block loaded from the read-ahead window, the
    // window itself (window blocks are emptied when the window is refilled).
    const char* bytes = nullptr;
    char* data = nullptr;  // kBlockDataCapacity bytes in blockData_, this block's own
    // Bit i is set when data[i] is a CR or an LF (i < count), so that finding the end of each
    // short line is a bit scan instead of a byte search. The words are built as the reader gets
    // to them, a few at a time: a jump to a record reads a few hundred bytes of its block, and
    // the rest is never looked at. Words [0, markedWords) are built.
    mutable std::array<std::uint64_t, kBlockDataCapacity / 64 + 1> lineEnds;
    mutable std::uint32_t markedWords = 0;
    // Converted blocks only (else null): rawOffset[i] is the offset from `start` of the raw unit
    // that the data byte i came from; rawOffset[count] = rawCount. kBlockDataCapacity + 1 entries
    // in rawOffsets_.
    std::uint16_t* rawOffset = nullptr;
  };

  struct AlignedDelete {
    void operator()(char* area) const;
  };

  BufferedFile();
  void Open(std::string_view name, bool detectEncoding);
  void LocateBlock();
  void LoadBlock();
  // The block of `slot` (1..8), made with its data area when the slot has none yet.
  CacheBlock& SlotBlock(std::size_t slot);
  // The data areas of all blocks, allocated with the first block.
  char* BlockData();
  // Up to kCacheBlockSize raw bytes at `at`, with their number in `got` (0 at the end or on
  // error): from the read-ahead window when it holds them or when loads have gone on in sequence,
  // else read into `fallback`.
  const char* ReadRaw(SysPos at, char* fallback, std::size_t* got);
  // Refills the read-ahead window at `at`; empties the blocks that point into it.
  void RefillWindow(SysPos at);
  // Reads up to `count` bytes at `at` from the file; a read error ends the data like the end and
  // is remembered.
  std::size_t ReadFromFile(SysPos at, char* into, std::size_t count);
  // Fills `block` from raw bytes; `moreFollows` tells whether the file may go on behind them.
  // Plain bytes that lie in the window are used in place, others are copied into the block.
  void FillBlock(CacheBlock& block, const char* raw, std::size_t rawLength, bool moreFollows);
  void ConvertToUtf8(CacheBlock& block, const unsigned char* raw, std::size_t rawLength,
                     bool moreFollows);
  // The general line reader behind ReadLineView: lines across blocks, and the end of the file.
  void ReadLineAcrossBlocks(std::string* line, std::size_t capacity);
  // Builds the line-end words of `block` from its first unbuilt one through word `throughWord`
  // at least (more when that is only a few), never past the block's data.
  static void MarkLineEnds(const CacheBlock& block, std::size_t throughWord);
  // The index of the first CR or LF at or after `from` in the block, or block.count.
  static std::size_t NextLineEnd(const CacheBlock& block, std::size_t from);
  // Moves `offset_` forward by n bytes of the current block and keeps `position_` in step.
  void Advance(const CacheBlock& block, std::size_t n);
  // ReadLineView for the lines that do not end in the current block.
  std::string_view ReadLineSlowly(std::string* scratch, std::size_t capacity);
  // Makes `slot` (1..8) current, or none (0).
  void Select(std::size_t slot) {
    currentSlot_ = slot;
    current_ = slot == 0 ? nullptr : slots_[slot - 1].get();
  }
  // The block of the current slot moves one slot towards the front.
  void Transpose();

  ScopedFile handle_;
  SysPos position_ = 0;
  std::size_t currentSlot_ = 0;          // 1..8, 0 = no block selected
  const CacheBlock* current_ = nullptr;  // the block of currentSlot_, kept for the line reader
  std::uint32_t markLength_ = 0;
  std::size_t offset_ = 0;
  StreamEncoding encoding_ = StreamEncoding::Bytes;
  bool bigEndian_ = false;
  std::array<std::unique_ptr<CacheBlock>, kCacheBlockCount> slots_;  // null until first filled
  std::size_t blocksMade_ = 0;  // blocks made so far, each with its own area
  std::unique_ptr<char[], AlignedDelete>
      blockData_;                                // kCacheBlockCount areas, kBlockDataStride apart
  std::unique_ptr<std::uint16_t[]> rawOffsets_;  // converted files only
  std::unique_ptr<char[]> raw_;  // converted files only: raw bytes of a block being loaded
  // The read-ahead window: bytes [windowStart_, windowStart_ + windowCount_) of the file, or
  // empty; windowAtEnd_ when the file ended inside it. nextLoad_ is where a sequential load
  // would start: the end of the previous one. The window's storage holds windowCapacity_ bytes
  // and grows with the reads ahead; nextWindowSize_ is the size of the next one.
  std::unique_ptr<char[]> window_;
  std::size_t windowCapacity_ = 0;
  std::size_t nextWindowSize_ = kFirstReadAheadSize;
  std::size_t windowCount_ = 0;
  SysPos windowStart_ = 0;
  bool windowAtEnd_ = false;
  SysPos nextLoad_ = ~SysPos{0};
  int sequentialLoads_ = 0;  // loads in a row that continued the one before
  CacheCounters counters_;
  int firstReadError_ = 0;
  bool lossyConversion_ = false;
};

// Opens `name` for shared reading (through the file layer, so "\" and letter case are resolved as
// everywhere). Always gives a BufferedFile; when the open failed it is not open and every read
// finds the end of the file. `detectEncoding` is true for GEDCOM files (byte-order mark, UTF-16,
// UTF-32) and false for index files, whose bytes are delivered as they are.
[[nodiscard]] std::unique_ptr<BufferedFile> OpenBufferedFile(std::string_view name,
                                                             bool detectEncoding);

// True when `file` is not null and its file is open.
[[nodiscard]] bool IsBufferedFileOpen(const BufferedFile* file);

// Closes the file and frees it; `*file` becomes null. Does nothing when it already is.
void CloseBufferedFile(std::unique_ptr<BufferedFile>* file);

// The line reader runs once per line of every file, so its common path is inline.

inline std::size_t BufferedFile::NextLineEnd(const CacheBlock& block, std::size_t from) {
  if (from >= block.count) return block.count;
  const std::size_t lastWord = (block.count - 1) / 64;
  std::size_t word = from / 64;
  if (word >= block.markedWords) MarkLineEnds(block, word);
  std::uint64_t bits = block.lineEnds[word] & (~std::uint64_t{0} << (from % 64));
  while (bits == 0) {
    if (++word > lastWord) return block.count;
    if (word >= block.markedWords) MarkLineEnds(block, word);
    bits = block.lineEnds[word];
  }
  return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

inline void BufferedFile::Advance(const CacheBlock& block, std::size_t n) {
  offset_ += n;
  position_ =
      block.start + (encoding_ == StreamEncoding::Bytes ? offset_ : block.rawOffset[offset_]);
}

inline void BufferedFile::Transpose() {
  if (currentSlot_ <= 1) return;
  std::swap(slots_[currentSlot_ - 1], slots_[currentSlot_ - 2]);
  --currentSlot_;
}

inline std::string_view BufferedFile::ReadLineView(std::string* scratch, std::size_t capacity) {
  if (current_ == nullptr) return ReadLineSlowly(scratch, capacity);
  // The common case: the rest of the line and its whole line end lie in the current block. A line
  // end on the block's last byte may have its partner in the next block: the slow way sees to it.
  const CacheBlock& block = *current_;
  const std::size_t end = NextLineEnd(block, offset_);
  if (end + 1 >= block.count) return ReadLineSlowly(scratch, capacity);
  const char* begin = block.bytes + offset_;
  const std::size_t piece = end - offset_;
  const std::size_t skip = CompletesLineEnd(begin[piece], begin[piece + 1]) ? 2 : 1;
  Advance(block, piece + skip);
  Transpose();
  const std::string_view line(begin, piece);
  return piece > capacity ? CutToCapacity(line, capacity) : line;
}
