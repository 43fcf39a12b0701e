#include "gedcom/buffered_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gedcom/utf8.h"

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

std::uint32_t Unit16(const unsigned char* p, bool bigEndian) {
  return bigEndian ? (std::uint32_t{p[0]} << 8) | p[1] : (std::uint32_t{p[1]} << 8) | p[0];
}

std::uint32_t Unit32(const unsigned char* p, bool bigEndian) {
  const std::uint32_t first = Unit16(p, bigEndian);
  const std::uint32_t second = Unit16(p + 2, bigEndian);
  return bigEndian ? (first << 16) | second : (second << 16) | first;
}

}  // namespace

BufferedFile::BufferedFile() {
  for (auto& slot : slots_) slot = std::make_unique<CacheBlock>();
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
  const std::size_t got = ReadRaw(0, raw_.data());
  ++counters_.loads;
  if (got == 0) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw_.data());
  if (detectEncoding) {
    const EncodingGuess guess = GuessEncoding(bytes, got);
    encoding_ = guess.encoding;
    bigEndian_ = guess.bigEndian;
    markLength_ = guess.markLength;
  }
  // The mark is never delivered: the first block starts behind it.
  CacheBlock& first = *slots_[0];
  first.start = markLength_;
  FillBlock(first, raw_.data() + markLength_, got - markLength_, got == CacheBlockSize);
  position_ = markLength_;
  offset_ = 0;
  currentSlot_ = first.count > 0 ? 1 : 0;
}

SysPos BufferedFile::BufferedFileSize() const {
  return handle_.IsOpen() ? GetFileSize(handle_.Get()) : 0;
}

std::size_t BufferedFile::ReadRaw(SysPos at, char* into) {
  std::size_t total = 0;
  while (total < CacheBlockSize) {
    const ssize_t got =
        pread(handle_.Get(), into + total, CacheBlockSize - total, static_cast<off_t>(at + total));
    if (got < 0 && errno == EINTR) continue;
    // A read error ends the data like the end of the file.
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

void BufferedFile::FillBlock(CacheBlock& block, const char* raw, std::size_t rawLength,
                             bool moreFollows) {
  if (encoding_ == StreamEncoding::Bytes) {
    if (raw != block.data.data()) std::memmove(block.data.data(), raw, rawLength);
    block.count = static_cast<std::uint32_t>(rawLength);
    block.rawCount = block.count;
  } else {
    ConvertToUtf8(block, reinterpret_cast<const unsigned char*>(raw), rawLength, moreFollows);
  }
  block.data[block.count] = 0;
}

void BufferedFile::ConvertToUtf8(CacheBlock& block, const unsigned char* raw, std::size_t rawLength,
                                 bool moreFollows) const {
  const std::size_t unitSize = encoding_ == StreamEncoding::Utf16 ? 2 : 4;
  rawLength -= rawLength % unitSize;  // a unit cut off by the end of the file is dropped
  std::size_t in = 0;
  std::size_t out = 0;
  while (in + unitSize <= rawLength) {
    std::uint32_t codePoint = kReplacement;
    std::size_t used = unitSize;
    if (encoding_ == StreamEncoding::Utf16) {
      const std::uint32_t unit = Unit16(raw + in, bigEndian_);
      if (IsHighSurrogate(unit)) {
        if (in + 4 <= rawLength) {
          const std::uint32_t partner = Unit16(raw + in + 2, bigEndian_);
          if (IsLowSurrogate(partner)) {
            codePoint = 0x10000 + ((unit & 0x3FF) << 10) + (partner & 0x3FF);
            used = 4;
          }
        } else if (moreFollows) {
          break;  // the partner lies in the next block, which will start with this unit
        }
      } else if (!IsLowSurrogate(unit)) {
        codePoint = unit;
      }
    } else {
      const std::uint32_t unit = Unit32(raw + in, bigEndian_);
      if (unit <= 0x10FFFF && !IsHighSurrogate(unit) && !IsLowSurrogate(unit)) codePoint = unit;
    }
    if (codePoint == 0) codePoint = kReplacement;
    const std::size_t length = EncodeUtf8(codePoint, block.data.data() + out);
    std::fill_n(block.rawOffset.begin() + static_cast<std::ptrdiff_t>(out), length,
                static_cast<std::uint16_t>(in));
    out += length;
    in += used;
  }
  block.count = static_cast<std::uint32_t>(out);
  block.rawCount = static_cast<std::uint32_t>(in);
  block.rawOffset[out] = static_cast<std::uint16_t>(in);
}

void BufferedFile::SetPosition(SysPos position) {
  position_ = position;
  LocateBlock();
}

void BufferedFile::LocateBlock() {
  for (std::size_t slot = 1; slot <= CacheBlockCount; ++slot) {
    const CacheBlock& block = *slots_[slot - 1];
    if (block.count == 0 || position_ < block.start || position_ - block.start >= block.rawCount) {
      continue;
    }
    ++counters_.hits;
    currentSlot_ = slot;
    const std::size_t rawDelta = position_ - block.start;
    if (encoding_ == StreamEncoding::Bytes) {
      offset_ = rawDelta;
    } else {
      // The first converted byte of the unit at rawDelta.
      const auto first = block.rawOffset.begin();
      offset_ =
          static_cast<std::size_t>(std::lower_bound(first, first + block.count, rawDelta) - first);
    }
    return;
  }
  LoadBlock();
}

void BufferedFile::LoadBlock() {
  currentSlot_ = 0;
  if (!handle_.IsOpen()) return;
  std::size_t slot = CacheBlockCount;
  for (std::size_t i = 1; i <= CacheBlockCount; ++i) {
    if (slots_[i - 1]->count == 0) {
      slot = i;
      break;
    }
  }
  CacheBlock& block = *slots_[slot - 1];
  block.start = position_;
  char* into = encoding_ == StreamEncoding::Bytes ? block.data.data() : raw_.data();
  const std::size_t got = ReadRaw(position_, into);
  ++counters_.loads;
  FillBlock(block, into, got, got == CacheBlockSize);
  offset_ = 0;
  if (block.count > 0) currentSlot_ = slot;
}

void BufferedFile::Advance(const CacheBlock& block, std::size_t n) {
  offset_ += n;
  position_ =
      block.start + (encoding_ == StreamEncoding::Bytes ? offset_ : block.rawOffset[offset_]);
}

void BufferedFile::Transpose() {
  if (currentSlot_ <= 1) return;
  std::swap(slots_[currentSlot_ - 1], slots_[currentSlot_ - 2]);
  --currentSlot_;
}

void BufferedFile::ReadLine(std::string* line, std::size_t capacity) {
  line->clear();
  bool readSomething = false;
  // The previous piece ended in a CR that was copied: it belongs to the line end when the next
  // block starts with the line feed.
  bool copiedTrailingCr = false;
  for (;;) {
    if (currentSlot_ == 0) LocateBlock();
    if (currentSlot_ == 0) {
      if (!readSomething) line->assign(1, EndOfFileMark);
      return;
    }
    const CacheBlock& block = *slots_[currentSlot_ - 1];
    const char* begin = block.data.data() + offset_;
    const std::size_t available = block.count - offset_;
    const auto* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', available));
    std::size_t piece =
        lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - begin) : available;
    std::size_t skip = lineFeed != nullptr ? 1 : 0;
    if (lineFeed != nullptr) {
      if (piece > 0 && begin[piece - 1] == '\r') {
        --piece;
        ++skip;
      } else if (piece == 0 && copiedTrailingCr) {
        line->pop_back();
      }
    }
    const std::size_t before = line->size();
    AppendWithinCapacity(*line, std::string_view(begin, piece), capacity);
    copiedTrailingCr = piece > 0 && begin[piece - 1] == '\r' && line->size() == before + piece;
    if (piece + skip > 0) readSomething = true;
    if (lineFeed != nullptr) {
      Advance(block, piece + skip);
      Transpose();
      return;
    }
    Advance(block, available);
    currentSlot_ = 0;
  }
}

std::size_t BufferedFile::ReadBytes(std::span<char> buffer, std::size_t requested) {
  requested = std::min(requested, buffer.size());
  std::size_t delivered = 0;
  while (delivered < requested) {
    if (currentSlot_ == 0) LocateBlock();
    if (currentSlot_ == 0) break;
    const CacheBlock& block = *slots_[currentSlot_ - 1];
    const std::size_t take = std::min(requested - delivered, block.count - offset_);
    std::memcpy(buffer.data() + delivered, block.data.data() + offset_, take);
    delivered += take;
    Advance(block, take);
    if (offset_ == block.count) currentSlot_ = 0;
  }
  Transpose();
  return delivered;
}
