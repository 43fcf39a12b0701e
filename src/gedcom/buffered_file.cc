#include "gedcom/buffered_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "foundation/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct EncodingGuess {
  StreamEncoding encoding = StreamEncoding::Bytes;
  bool bigEndian = false;
  std::uint32_t markLength = 0;
};

// Recognises a byte-order mark or the zero bytes of UTF-16/UTF-32 text in the first bytes of a
// file. A test that needs a byte the file does not have does not hold, so a file of fewer than two
// bytes is plain bytes.
EncodingGuess GuessEncoding(const unsigned char* b, std::size_t n) {
  EncodingGuess guess;
  if (n < 2) return guess;
  if (b[0] != 0) {
    if (b[1] == 0) {
      guess.encoding = StreamEncoding::Utf16;
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
      guess.markLength = 3;
    } else if (b[0] == 0xFF && b[1] == 0xFE) {
      guess.encoding = StreamEncoding::Utf16;
      guess.markLength = 2;
    } else if (b[0] == 0xFE && b[1] == 0xFF) {
      guess.encoding = StreamEncoding::Utf16;
      guess.bigEndian = true;
      guess.markLength = 2;
    }
  } else {
    guess.bigEndian = true;
    if (b[1] != 0) {
      guess.encoding = StreamEncoding::Utf16;
    } else {
      guess.encoding = StreamEncoding::Utf32;
      if (n >= 4 && b[2] == 0xFE && b[3] == 0xFF) guess.markLength = 4;
    }
  }
  // Two zero bytes behind the first two mean 32-bit units, whatever was found so far; this also
  // makes FF FE 00 00 the mark of little-endian UTF-32.
  if (n >= 4 && b[2] == 0 && b[3] == 0) {
    guess.encoding = StreamEncoding::Utf32;
    if (guess.markLength > 0) guess.markLength = 4;
  }
  return guess;
}

constexpr std::uint32_t kReplacement = '?';

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

template <bool kBigEndian>
std::uint32_t Unit16(const unsigned char* p) {
  return kBigEndian ? (std::uint32_t{p[0]} << 8) | p[1] : (std::uint32_t{p[1]} << 8) | p[0];
}

template <bool kBigEndian>
std::uint32_t Unit32(const unsigned char* p) {
  const std::uint32_t first = Unit16<kBigEndian>(p);
  const std::uint32_t second = Unit16<kBigEndian>(p + 2);
  return kBigEndian ? (first << 16) | second : (second << 16) | first;
}

struct Conversion {
  std::size_t count = 0;     // UTF-8 bytes written
  std::size_t rawCount = 0;  // raw bytes converted
  bool lossy = false;        // a unit was replaced or dropped
};

// Converts the UTF-16 (kUnitSize 2) or UTF-32 (4) units of raw[0, length) to UTF-8 in `out`, and
// stores for each byte written the raw offset of its unit in `rawOffset` (and the raw length
// behind the last). A high surrogate at the very end is left for the next block when
// `moreFollows`; every unit that is no character (unpaired surrogates, 0, beyond U+10FFFF)
// becomes "?". A unit cut off by the end is dropped. Either makes the conversion lossy.
template <std::size_t kUnitSize, bool kBigEndian>
Conversion ConvertUnits(const unsigned char* raw, std::size_t length, bool moreFollows, char* out,
                        std::uint16_t* rawOffset) {
  // Bytes of a unit cut off by the block's end are read again with the next block.
  bool lossy = !moreFollows && length % kUnitSize != 0;
  length -= length % kUnitSize;
  std::size_t in = 0;
  std::size_t written = 0;
  while (in + kUnitSize <= length) {
    const std::uint32_t unit =
        kUnitSize == 2 ? Unit16<kBigEndian>(raw + in) : Unit32<kBigEndian>(raw + in);
    if (unit - 1 < 0x7F) {  // ASCII other than 0: by far the most common unit
      out[written] = static_cast<char>(unit);
      rawOffset[written++] = static_cast<std::uint16_t>(in);
      in += kUnitSize;
      continue;
    }
    std::uint32_t codePoint = kReplacement;
    std::size_t used = kUnitSize;
    if (kUnitSize == 2 && IsHighSurrogate(unit)) {
      if (in + 4 <= length) {
        const std::uint32_t partner = Unit16<kBigEndian>(raw + in + 2);
        if (IsLowSurrogate(partner)) {
          codePoint = 0x10000 + ((unit & 0x3FF) << 10) + (partner & 0x3FF);
          used = 4;
        }
      } else if (moreFollows) {
        break;  // the partner lies in the next block, which will start with this unit
      }
    } else if (unit != 0 && unit <= 0x10FFFF && !IsHighSurrogate(unit) && !IsLowSurrogate(unit)) {
      codePoint = unit;
    }
    if (codePoint == kReplacement) lossy = true;  // "?" itself is ASCII, taken above
    const std::size_t bytes = EncodeUtf8(codePoint, out + written);
    for (std::size_t k = 0; k < bytes; ++k) rawOffset[written++] = static_cast<std::uint16_t>(in);
    in += used;
  }
  rawOffset[written] = static_cast<std::uint16_t>(in);
  return {written, in, lossy};
}

}  // namespace

// A block is allocated when a load first needs its slot, and its arrays are left as they are: only
// the bytes a load wrote are ever read. A request that jumps to a few records thus touches only the
// memory of the blocks it fills, which keeps a short-lived process's start cheap.
BufferedFile::BufferedFile() = default;

void BufferedFile::AlignedDelete::operator()(char* area) const {
  ::operator delete[](area, std::align_val_t{kBlockDataStride});
}

char* BufferedFile::BlockData() {
  if (!blockData_) {
    blockData_.reset(static_cast<char*>(
        ::operator new[](kCacheBlockCount* kBlockDataStride, std::align_val_t{kBlockDataStride})));
  }
  return blockData_.get();
}

BufferedFile::CacheBlock& BufferedFile::SlotBlock(std::size_t slot) {
  std::unique_ptr<CacheBlock>& block = slots_[slot - 1];
  if (!block) {
    block = std::make_unique_for_overwrite<CacheBlock>();
    block->data = BlockData() + blocksMade_ * kBlockDataStride;
    if (encoding_ != StreamEncoding::Bytes) {
      if (!rawOffsets_) {
        rawOffsets_ = std::make_unique_for_overwrite<std::uint16_t[]>(kCacheBlockCount *
                                                                      (kBlockDataCapacity + 1));
      }
      block->rawOffset = rawOffsets_.get() + blocksMade_ * (kBlockDataCapacity + 1);
    }
    ++blocksMade_;
  }
  return *block;
}

BufferedFile::~BufferedFile() = default;

std::unique_ptr<BufferedFile> OpenBufferedFile(std::string_view name, bool detectEncoding) {
  std::unique_ptr<BufferedFile> file(new BufferedFile());
  file->Open(name, detectEncoding);
  return file;
}

bool IsBufferedFileOpen(const BufferedFile* file) { return file != nullptr && file->IsOpen(); }

void CloseBufferedFile(std::unique_ptr<BufferedFile>* file) { file->reset(); }

void BufferedFile::Open(std::string_view name, bool detectEncoding) {
  handle_.Reset(OpenFile(name, false));
  if (!handle_.IsOpen()) return;
  if (!detectEncoding) {
    // Nothing to detect: the first block is read when a reader first needs it, so that a file
    // that is only mapped (an index) costs no read and no block.
    nextLoad_ = 0;
    return;
  }
  // The first bytes are read into the first block's area, where a plain file's first block
  // stays; a converted file's are copied out to be converted into it.
  char* area = BlockData();
  const std::size_t got = ReadFromFile(0, area, kCacheBlockSize);
  nextLoad_ = got;
  ++counters_.loads;
  if (got == 0) return;
  const EncodingGuess guess = GuessEncoding(reinterpret_cast<const unsigned char*>(area), got);
  encoding_ = guess.encoding;
  bigEndian_ = guess.bigEndian;
  markLength_ = guess.markLength;
  const char* raw = area;
  if (encoding_ != StreamEncoding::Bytes) {
    raw_ = std::make_unique_for_overwrite<char[]>(kCacheBlockSize);
    std::memcpy(raw_.get(), area, got);
    raw = raw_.get();
  }
  // The mark is never delivered: the first block starts behind it.
  CacheBlock& first = SlotBlock(1);
  first.start = markLength_;
  FillBlock(first, raw + markLength_, got - markLength_, got == kCacheBlockSize);
  position_ = markLength_;
  offset_ = 0;
  Select(first.count > 0 ? 1 : 0);
}

SysPos BufferedFile::BufferedFileSize() const {
  return handle_.IsOpen() ? GetFileSize(handle_.Get()) : 0;
}

const char* BufferedFile::ReadRaw(SysPos at, char* fallback, std::size_t* got) {
  const bool inWindow = at >= windowStart_ && at - windowStart_ < windowCount_;
  const bool blockInWindow =
      inWindow && (windowAtEnd_ || at - windowStart_ + kCacheBlockSize <= windowCount_);
  sequentialLoads_ = at == nextLoad_ ? sequentialLoads_ + 1 : 0;
  if (!blockInWindow) {
    if (ReadFailed()) {
      // After a failed read nothing more is read from the file: the data ends where the failure
      // was, and no reader can pass over the gap and go on behind it as if nothing were missing.
      *got = 0;
      return fallback;
    }
    if (sequentialLoads_ < 2) {
      // A jump, or the first block after it: just the block, which keeps lookups cheap.
      *got = ReadFromFile(at, fallback, kCacheBlockSize);
      nextLoad_ = at + *got;
      return fallback;
    }
    RefillWindow(at);
  }
  const std::size_t from = at - windowStart_;
  *got = std::min(kCacheBlockSize, windowCount_ - from);
  nextLoad_ = at + *got;
  return window_.get() + from;
}

void BufferedFile::RefillWindow(SysPos at) {
  for (auto& slot : slots_) {
    if (slot && slot->count > 0 && slot->bytes != slot->data) slot->count = 0;
  }
  // No block points into the window now, so it may move. Not cleared: only the bytes a read put
  // there are ever looked at.
  const std::size_t size = nextWindowSize_;
  if (windowCapacity_ < size) {
    window_ = std::make_unique_for_overwrite<char[]>(size);
    windowCapacity_ = size;
  }
  nextWindowSize_ = std::min(2 * size, kReadAheadSize);
  windowCount_ = ReadFromFile(at, window_.get(), size);
  windowStart_ = at;
  windowAtEnd_ = windowCount_ < size;
}

std::size_t BufferedFile::ReadFromFile(SysPos at, char* into, std::size_t count) {
  ++counters_.fileReads;
  std::size_t got = 0;
  const int error = ReadAt(handle_.Get(), at, into, count, &got);
  if (error != 0 && firstReadError_ == 0) firstReadError_ = error;
  return got;
}

void BufferedFile::FillBlock(CacheBlock& block, const char* raw, std::size_t rawLength,
                             bool moreFollows) {
  block.endsFile = !moreFollows;
  if (encoding_ == StreamEncoding::Bytes) {
    const bool inWindow = window_ && raw >= window_.get() && raw < window_.get() + windowCapacity_;
    if (inWindow) {
      block.bytes = raw;
    } else {
      if (raw != block.data) std::memmove(block.data, raw, rawLength);
      block.bytes = block.data;
    }
    block.count = static_cast<std::uint32_t>(rawLength);
    block.rawCount = block.count;
  } else {
    ConvertToUtf8(block, reinterpret_cast<const unsigned char*>(raw), rawLength, moreFollows);
    block.bytes = block.data;
  }
  block.markedWords = 0;
}

void BufferedFile::MarkLineEnds(const CacheBlock& block, std::size_t throughWord) {
  // Eight words (512 bytes) at least: about one record's lines.
  constexpr std::size_t kWordsAtOnce = 8;
  const char* data = block.bytes;
  const std::size_t count = block.count;
  const std::size_t words = (count + 63) / 64;
  const std::size_t endWord =
      std::min(words, std::max<std::size_t>(throughWord + 1, block.markedWords + kWordsAtOnce));
  for (std::size_t word = block.markedWords; word < endWord; ++word) {
    const std::size_t at = word * 64;
    std::uint64_t bits = 0;
#if defined(__SSE2__)
    if (at + 64 <= count) {
      const __m128i lineFeed = _mm_set1_epi8('\n');
      const __m128i carriageReturn = _mm_set1_epi8('\r');
      for (std::size_t part = 0; part < 4; ++part) {
        const __m128i chunk =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16 * part));
        const __m128i ends =
            _mm_or_si128(_mm_cmpeq_epi8(chunk, lineFeed), _mm_cmpeq_epi8(chunk, carriageReturn));
        const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(ends));
        bits |= std::uint64_t{mask} << (16 * part);
      }
      block.lineEnds[word] = bits;
      continue;
    }
#endif
    const std::size_t end = std::min(count, at + 64);
    for (std::size_t i = at; i < end; ++i) {
      bits |= std::uint64_t{IsLineEndByte(data[i])} << (i - at);
    }
    block.lineEnds[word] = bits;
  }
  block.markedWords = static_cast<std::uint32_t>(endWord);
}

void BufferedFile::ConvertToUtf8(CacheBlock& block, const unsigned char* raw, std::size_t rawLength,
                                 bool moreFollows) {
  char* out = block.data;
  std::uint16_t* offsets = block.rawOffset;
  Conversion done;
  if (encoding_ == StreamEncoding::Utf16) {
    done = bigEndian_ ? ConvertUnits<2, true>(raw, rawLength, moreFollows, out, offsets)
                      : ConvertUnits<2, false>(raw, rawLength, moreFollows, out, offsets);
  } else {
    done = bigEndian_ ? ConvertUnits<4, true>(raw, rawLength, moreFollows, out, offsets)
                      : ConvertUnits<4, false>(raw, rawLength, moreFollows, out, offsets);
  }
  block.count = static_cast<std::uint32_t>(done.count);
  block.rawCount = static_cast<std::uint32_t>(done.rawCount);
  if (done.lossy) lossyConversion_ = true;
}

void BufferedFile::SetPosition(SysPos position) {
  position_ = position;
  LocateBlock();
}

void BufferedFile::LocateBlock() {
  for (std::size_t slot = 1; slot <= kCacheBlockCount; ++slot) {
    if (!slots_[slot - 1]) continue;
    const CacheBlock& block = *slots_[slot - 1];
    if (block.count == 0 || position_ < block.start || position_ - block.start >= block.rawCount) {
      continue;
    }
    ++counters_.hits;
    Select(slot);
    const std::size_t rawDelta = position_ - block.start;
    if (encoding_ == StreamEncoding::Bytes) {
      offset_ = rawDelta;
    } else {
      // The first converted byte of the unit at rawDelta.
      const std::uint16_t* first = block.rawOffset;
      offset_ =
          static_cast<std::size_t>(std::lower_bound(first, first + block.count, rawDelta) - first);
    }
    return;
  }
  LoadBlock();
}

void BufferedFile::LoadBlock() {
  Select(0);
  if (!handle_.IsOpen()) return;
  std::size_t slot = kCacheBlockCount;
  for (std::size_t i = 1; i <= kCacheBlockCount; ++i) {
    if (!slots_[i - 1] || slots_[i - 1]->count == 0) {
      slot = i;
      break;
    }
  }
  CacheBlock& block = SlotBlock(slot);
  block.start = position_;
  block.count = 0;
  char* fallback = encoding_ == StreamEncoding::Bytes ? block.data : raw_.get();
  std::size_t got = 0;
  const char* raw = ReadRaw(position_, fallback, &got);
  ++counters_.loads;
  FillBlock(block, raw, got, got == kCacheBlockSize);
  offset_ = 0;
  if (block.count > 0) Select(slot);
}

void BufferedFile::ReadLine(std::string* line, std::size_t capacity) {
  const std::string_view view = ReadLineView(line, capacity);
  if (view.data() != line->data()) line->assign(view);
}

std::string_view BufferedFile::ReadLineSlowly(std::string* scratch, std::size_t capacity) {
  ReadLineAcrossBlocks(scratch, capacity);
  return *scratch;
}

void BufferedFile::ReadLineAcrossBlocks(std::string* line, std::size_t capacity) {
  line->clear();
  bool readSomething = false;
  for (;;) {
    if (currentSlot_ == 0) LocateBlock();
    if (currentSlot_ == 0) {
      if (!readSomething) line->assign(1, kEndOfFileMark);
      return;
    }
    const CacheBlock& block = *current_;
    const char* begin = block.bytes + offset_;
    const std::size_t end = NextLineEnd(block, offset_);
    const std::size_t piece = end - offset_;
    AppendWithinCapacity(*line, std::string_view(begin, piece), capacity);
    if (piece > 0) readSomething = true;
    if (end == block.count) {
      // No line end in the rest of the block: the line goes on in the next one.
      Advance(block, piece);
      Select(0);
      continue;
    }
    if (end + 1 < block.count || block.endsFile) {
      Advance(block, piece + LineEndLength(block.bytes + end, block.count - end));
    } else {
      // The line end is the block's last byte and the file goes on: the partner, if there is
      // one, is the first byte of the next block, which is located now so that the position is
      // that of the next line.
      const char first = block.bytes[end];
      Advance(block, piece + 1);
      Select(0);
      LocateBlock();
      if (current_ != nullptr && offset_ < current_->count &&
          CompletesLineEnd(first, current_->bytes[offset_])) {
        Advance(*current_, 1);
      }
    }
    Transpose();
    return;
  }
}

bool BufferedFile::AtEndOfData() {
  if (current_ != nullptr && offset_ < current_->count) return false;
  Select(0);
  LocateBlock();
  return current_ == nullptr && !ReadFailed();
}

std::size_t BufferedFile::ReadBytes(std::span<char> buffer, std::size_t requested) {
  requested = std::min(requested, buffer.size());
  std::size_t delivered = 0;
  while (delivered < requested) {
    if (currentSlot_ == 0) LocateBlock();
    if (currentSlot_ == 0) break;
    const CacheBlock& block = *current_;
    const std::size_t take = std::min(requested - delivered, block.count - offset_);
    std::memcpy(buffer.data() + delivered, block.bytes + offset_, take);
    delivered += take;
    Advance(block, take);
    if (offset_ == block.count) Select(0);
  }
  Transpose();
  return delivered;
}
