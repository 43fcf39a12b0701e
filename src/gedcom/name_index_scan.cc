#include "gedcom/name_index_scan.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "foundation/worker_thread.h"
#include "gedcom/charset.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/line_blocks.h"
#include "gedcom/line_ends.h"
#include "gedcom/name_index_keys.h"

namespace {

// The level-1 line whose level-2 lines are being read.
enum class Parent { kOther, kFirstBirth, kFirstDeath, kChange };

// The identifier of a level-0 line text when the record is an individual: the characters after
// the first "@" up to the next one (or the end of the text), as NextIndividual takes them.
bool IndividualId(std::string_view text, std::string* id) {
  if (text.empty() || text.front() != '@') return false;
  const std::size_t close = std::min(text.find('@', 1), text.size());
  std::string_view rest = text.substr(std::min(close + 1, text.size()));
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (!StartsWithTag(rest, "INDI")) return false;
  id->assign(CutToCapacity(text.substr(1, close - 1), kIdentifierCapacity));
  return true;
}

// True when `text` begins with `tag` (upper-case letters), letters a to z of the text compared
// as upper case: StartsWithTag for the tags of this pass, without its general preparations, since
// it runs for most lines of the file.
inline bool HasTag(std::string_view text, std::string_view tag) {
  if (text.size() < tag.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != tag[i]) return false;
  }
  return true;
}

// The level of a line and its text behind the level number, as ReadGedcomLine gives them.
inline std::uint32_t SplitLevel(std::string_view line, std::string_view* text) {
  // Nearly every line starts with one digit and one blank.
  if (line.size() > 2 && line[0] >= '0' && line[0] <= '9' && line[1] == ' ' && line[2] != ' ') {
    *text = line.substr(2);
    return static_cast<std::uint32_t>(line[0] - '0');
  }
  std::string copy(line);
  const std::uint32_t level = ParseLevel(&copy);
  *text = line.substr(line.size() - copy.size());
  return level;
}

// The value of `text` behind `tag` and the blanks after it; `text` must match the tag.
std::string_view ValueBehind(std::string_view text, std::string_view tag) {
  text.remove_prefix(std::min(tag.size(), text.size()));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// Follows the lines of the file in order and collects each individual record: whichever way the
// lines are read, this decides what they mean.
class IndividualCollector {
 public:
  IndividualCollector(bool ansel, const NameRecordVisitor& visit) : ansel_(ansel), visit_(visit) {}

  // Takes the next line: its level (NoLevel for a line without one) and its text behind the
  // level. False when the pass ends with this line: a line without level, the level-0 TRLR line,
  // or the visitor ending the pass (then Completed() is false).
  bool Line(std::uint32_t level, std::string_view line) {
    if (level == NoLevel || level == 0) {
      if (inRecord_ && !visit_(record_)) {
        completed_ = false;
        return false;
      }
      inRecord_ = false;
      if (level == NoLevel || HasTag(line, "TRLR")) return false;
      if (IndividualId(line, &record_.id)) StartRecord();
    } else if (inRecord_ && level == 1) {
      LevelOne(line);
    } else if (inRecord_ && level == 2) {
      LevelTwo(line);
    }
    return true;
  }

  // True while the lines of an individual record are read: lines of a level above 0 matter only
  // then.
  [[nodiscard]] bool InRecord() const { return inRecord_; }
  // True when a level-2 line below the current level-1 line may matter (it does when it is a DATE
  // line).
  [[nodiscard]] bool WantsLevelTwo() const { return parent_ != Parent::kChange; }

  // A level-1 line of the record. Only the NAME value is taken from the text; for the other tags
  // the text may run on past the line's end, since a tag (which holds no CR or LF) that matches
  // such a text matches the line.
  void LevelOne(std::string_view line) {
    parent_ = Parent::kOther;
    if (line.empty()) return;
    // The tags looked for begin with different letters, so the first letter tells which one
    // may match.
    switch (line.front() | 0x20) {
      case 'n':
        if (!record_.hasName && HasTag(line, "NAME")) TakeName(line);
        break;
      case 'r':
        if (HasTag(line, "RESN PRIVACY")) record_.resnPrivacy = true;
        break;
      case 'b':
        if (HasTag(line, "BIRT")) {
          if (!seenBirth_) parent_ = Parent::kFirstBirth;
          seenBirth_ = true;
        } else if (HasTag(line, "BURI")) {
          record_.hasDeathLine = true;
        }
        break;
      case 'd':
        if (HasTag(line, "DEAT")) {
          record_.hasDeathLine = true;
          if (!seenDeath_) parent_ = Parent::kFirstDeath;
          seenDeath_ = true;
        }
        break;
      case 'c':
        if (HasTag(line, "CREM")) {
          record_.hasDeathLine = true;
        } else if (HasTag(line, "CHAN")) {
          parent_ = Parent::kChange;
        }
        break;
      default:
        break;
    }
  }

  // A level-1 line of the record that the caller passed over because its tag begins with none
  // of the letters LevelOne looks for.
  void OtherLevelOne() { parent_ = Parent::kOther; }

  // A level-2 line of the record.
  void LevelTwo(std::string_view line) {
    if (parent_ != Parent::kChange && HasTag(line, "DATE")) Date(ValueBehind(line, "DATE"));
  }

  // The file ended (or the pass stopped at a line that ends it): the record being read is
  // complete.
  void End() { Line(NoLevel, {}); }

  // False when the visitor ended the pass.
  [[nodiscard]] bool Completed() const { return completed_; }

 private:
  void StartRecord() {
    inRecord_ = true;
    record_.name.clear();
    record_.hasName = false;
    record_.birthDate.clear();
    record_.deathDate.clear();
    record_.resnPrivacy = false;
    record_.hasDeathLine = false;
    record_.earliestEventYear = 0;
    seenBirth_ = false;
    seenDeath_ = false;
    parent_ = Parent::kOther;
  }

  void TakeName(std::string_view line) {
    record_.hasName = true;
    if (ansel_) {
      converted_.assign(line);
      AnselToUtf8(&converted_);
      record_.name.assign(ValueBehind(converted_, "NAME"));
    } else {
      record_.name.assign(ValueBehind(line, "NAME"));
    }
  }

  void Date(std::string_view date) {
    const std::uint32_t year = EarliestYearOfDate(date);
    if (year != 0 && (record_.earliestEventYear == 0 || year < record_.earliestEventYear)) {
      record_.earliestEventYear = year;
    }
    // Only the first DATE of the first such event counts, as for the life span.
    if (parent_ == Parent::kFirstBirth) record_.birthDate.assign(date);
    if (parent_ == Parent::kFirstDeath) record_.deathDate.assign(date);
    if (parent_ == Parent::kFirstBirth || parent_ == Parent::kFirstDeath) parent_ = Parent::kOther;
  }

  const bool ansel_;
  const NameRecordVisitor& visit_;
  NameRecord record_;
  std::string converted_;
  bool inRecord_ = false;
  bool seenBirth_ = false;
  bool seenDeath_ = false;
  Parent parent_ = Parent::kOther;
  bool completed_ = true;
};

// ---- The line reader, for files whose text is converted as it is read -----------------------

bool ScanWithLineReader(GedcomDatabase& db, IndividualCollector& collector) {
  BufferedFile& file = *db.file;
  file.SetPosition(file.StartOfData());
  std::string scratch;
  std::string_view line;
  for (;;) {
    const std::uint32_t level = SplitLevel(file.ReadLineView(&scratch, kLineCapacity), &line);
    if (!collector.Line(level, line)) break;
  }
  return !file.ReadFailed();
}

// ---- The block scan, for files of plain bytes -----------------------------------------------
//
// The file is read in large blocks with positioned reads and only the lines that can matter are
// looked at: level-0 and level-1 lines, level-2 lines that may be DATE lines, and every line that
// is not of the plain form "<digit> <text>". Level-2 lines of other tags and deeper lines change
// nothing. The blocks are cut into lines as the line reader cuts them (gedcom/line_ends.h), and
// a line is looked at by its first kLineCapacity characters only.

// Bytes behind the data of a scan block that vector loads may touch (the 64 bytes after those
// being classified, and their own); kept at 0.
constexpr std::size_t kBlockSlack = 128;

enum class LineVerdict { kNext, kStop };

// A line that fills a whole block is looked at by the part of it in the block: a block holds
// the longest line a reader takes (and its line end) with room to spare.
constexpr std::size_t kSmallestScanBlock = 2 * kLineCapacity;

// The length of the line at `begin` as the line reader delivers it: up to its first CR or LF,
// at most kLineCapacity; `available` bytes from `begin` belong to the block (the line's end among
// them unless it is the last line of the file).
std::size_t LineLength(const char* begin, std::size_t available) {
  const std::size_t limit = std::min(available, kLineCapacity);
#if defined(__SSE2__)
  for (std::size_t at = 0; at < limit; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')))));
    if (mask != 0) return std::min(limit, at + static_cast<std::size_t>(std::countr_zero(mask)));
  }
  return limit;
#else
  for (std::size_t at = 0; at < limit; ++at) {
    if (IsLineEndByte(begin[at])) return at;
  }
  return limit;
#endif
}

// One block of the file in memory and the pass over its lines.
struct ScanBlock {
  const char* data;         // the block's bytes, followed by kBlockSlack bytes of 0
  std::size_t complete;     // the lines that start before this offset end in the block
  std::size_t vectorBytes;  // the widest vectors to classify bytes with (16, 32 or 64)
};

// Hands the line that starts at `begin` to the collector; `available` bytes from `begin` belong
// to the block.
LineVerdict ExamineLine(const char* begin, std::size_t available, IndividualCollector& collector) {
  // Nearly every line is "<digit> <text>", which the general way below reads the same way. Those
  // of a level above 0 matter only inside an individual, and of a level-1 line only the NAME
  // value is needed whole: the other tags are matched on the text as it runs on.
  const char third = begin[2];
  if (available > 2 && begin[1] == ' ' && begin[0] >= '1' && begin[0] <= '9' && third != ' ' &&
      !IsLineEndByte(third)) {
    if (!collector.InRecord()) return LineVerdict::kNext;
    if (begin[0] == '1') {
      const bool name = (third | 0x20) == 'n' && (begin[3] | 0x20) == 'a';
      const std::size_t length =
          name ? LineLength(begin, available) : std::min(available, kLineCapacity);
      collector.LevelOne(std::string_view(begin + 2, length - 2));
    } else if (begin[0] == '2' && collector.WantsLevelTwo()) {
      collector.LevelTwo(std::string_view(begin + 2, LineLength(begin, available) - 2));
    }
    return LineVerdict::kNext;
  }
  std::string_view text;
  const std::uint32_t level =
      SplitLevel(std::string_view(begin, LineLength(begin, available)), &text);
  return collector.Line(level, text) ? LineVerdict::kNext : LineVerdict::kStop;
}

#if defined(__SSE2__)
// Which of 64 bytes are of the kinds the pass over line starts looks for, bit i for byte i.
struct ByteKinds {
  std::uint64_t lf = 0;
  std::uint64_t cr = 0;
  std::uint64_t space = 0;
  std::uint64_t high = 0;  // the digits 2 to 9
  std::uint64_t one = 0;   // the digit 1
  std::uint64_t two = 0;   // the digit 2
  std::uint64_t d = 0;     // D or d
  std::uint64_t tag = 0;   // the first letters of the level-1 tags looked for: N, R, B, D, C
};

inline ByteKinds KindsAt(const char* p) {
  ByteKinds kinds;
  for (int part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const auto bits = [part](__m128i m) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * part);
    };
    kinds.lf |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    kinds.cr |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    kinds.space |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
    kinds.high |= bits(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('1')),
                                     _mm_cmplt_epi8(v, _mm_set1_epi8(':'))));
    kinds.one |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('1')));
    kinds.two |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('2')));
    const __m128i small = _mm_or_si128(v, _mm_set1_epi8(0x20));  // letters in lower case
    const __m128i d = _mm_cmpeq_epi8(small, _mm_set1_epi8('d'));
    kinds.d |= bits(d);
    kinds.tag |=
        bits(_mm_or_si128(_mm_or_si128(d, _mm_cmpeq_epi8(small, _mm_set1_epi8('n'))),
                          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(small, _mm_set1_epi8('r')),
                                                    _mm_cmpeq_epi8(small, _mm_set1_epi8('b'))),
                                       _mm_cmpeq_epi8(small, _mm_set1_epi8('c')))));
  }
  return kinds;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NAME_SCAN_AVX2 1
// KindsAt 32 bytes at a time, for processors that have AVX2 (nearly all that run servers).
__attribute__((target("avx2"))) inline ByteKinds KindsAtAvx2(const char* p) {
  ByteKinds kinds;
  for (int part = 0; part < 2; ++part) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * part));
    const auto bits = [part](__m256i m) __attribute__((target("avx2"))) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(m)))
             << (32 * part);
    };
    kinds.lf |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')));
    kinds.cr |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')));
    kinds.space |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')));
    kinds.high |= bits(_mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8('1')),
                                        _mm256_cmpgt_epi8(_mm256_set1_epi8(':'), v)));
    kinds.one |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('1')));
    kinds.two |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('2')));
    const __m256i small = _mm256_or_si256(v, _mm256_set1_epi8(0x20));  // letters in lower case
    const __m256i d = _mm256_cmpeq_epi8(small, _mm256_set1_epi8('d'));
    kinds.d |= bits(d);
    kinds.tag |= bits(_mm256_or_si256(
        _mm256_or_si256(d, _mm256_cmpeq_epi8(small, _mm256_set1_epi8('n'))),
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(small, _mm256_set1_epi8('r')),
                                        _mm256_cmpeq_epi8(small, _mm256_set1_epi8('b'))),
                        _mm256_cmpeq_epi8(small, _mm256_set1_epi8('c')))));
  }
  return kinds;
}

// KindsAt 64 bytes at a time, for processors that have AVX-512BW: a comparison gives the mask.
__attribute__((target("avx512bw"))) inline ByteKinds KindsAtAvx512(const char* p) {
  const __m512i v = _mm512_loadu_si512(p);
  ByteKinds kinds;
  kinds.lf = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
  kinds.cr = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r'));
  kinds.space = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' '));
  kinds.high =
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('2')), _mm512_set1_epi8(7));
  kinds.one = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('1'));
  kinds.two = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('2'));
  const __m512i small = _mm512_or_si512(v, _mm512_set1_epi8(0x20));  // letters in lower case
  kinds.d = _mm512_cmpeq_epi8_mask(small, _mm512_set1_epi8('d'));
  kinds.tag = kinds.d | _mm512_cmpeq_epi8_mask(small, _mm512_set1_epi8('n')) |
              _mm512_cmpeq_epi8_mask(small, _mm512_set1_epi8('r')) |
              _mm512_cmpeq_epi8_mask(small, _mm512_set1_epi8('b')) |
              _mm512_cmpeq_epi8_mask(small, _mm512_set1_epi8('c'));
  return kinds;
}
#endif

// The kinds of the byte before a chunk, carried from one chunk to the next (bit 0).
struct ChunkCarry {
  std::uint64_t lf = 0;
  std::uint64_t cr = 0;
};

// The lines of the 64 bytes at `base` (of kinds `at`; `next` are the kinds of the 64 bytes after
// them, where the second and third bytes of the last lines lie): see ExamineLineStarts.
[[gnu::always_inline]] inline LineVerdict ExamineChunk(const ScanBlock& block, std::size_t base,
                                                       const ByteKinds& at, const ByteKinds& next,
                                                       ChunkCarry* carry,
                                                       IndividualCollector& collector) {
  const char* data = block.data;
  const std::uint64_t end = at.lf | at.cr;
  const std::uint64_t nextEnd = next.lf | next.cr;
  const std::uint64_t lfBefore = (at.lf << 1) | carry->lf;
  const std::uint64_t crBefore = (at.cr << 1) | carry->cr;
  const std::uint64_t endBefore = lfBefore | crBefore;
  const std::uint64_t endSecond = (end >> 1) | (nextEnd << 63);
  const std::uint64_t endThird = (end >> 2) | (nextEnd << 62);
  const std::uint64_t spaceSecond = (at.space >> 1) | (next.space << 63);
  const std::uint64_t spaceThird = (at.space >> 2) | (next.space << 62);
  const std::uint64_t dThird = (at.d >> 2) | (next.d << 62);
  const std::uint64_t tagThird = (at.tag >> 2) | (next.tag << 62);
  const std::uint64_t starts = endBefore & ~end;
  const std::uint64_t same = (at.lf & lfBefore) | (at.cr & crBefore);
  const std::uint64_t blank = endBefore & end & (same | endSecond);
  const std::uint64_t text = spaceSecond & ~spaceThird & ~endThird;  // "<digit> <text>"
  const std::uint64_t idle = at.high & text & ~(at.two & dThird);
  // Plain level-1 lines whose tag begins with none of the letters looked for: they only end
  // the level-2 lines of the one before.
  const std::uint64_t otherOne = at.one & text & ~tagThird;
  const std::uint64_t mask = block.complete - base < 64
                                 ? (std::uint64_t{1} << (block.complete - base)) - 1
                                 : ~std::uint64_t{0};
  std::uint64_t passed = starts & otherOne & mask;
  std::uint64_t want = ((starts & ~idle & ~otherOne) | blank) & mask;
  for (; want != 0; want &= want - 1) {
    const std::uint64_t bit = want & (~want + 1);
    if ((passed & (bit - 1)) != 0) {
      collector.OtherLevelOne();
      passed &= ~(bit - 1);
    }
    const std::size_t place = base + static_cast<std::size_t>(std::countr_zero(want));
    if (IsLineEndByte(data[place])) {  // a blank line, which has no level
      collector.End();
      return LineVerdict::kStop;
    }
    if (ExamineLine(data + place, block.complete - place, collector) == LineVerdict::kStop) {
      return LineVerdict::kStop;
    }
  }
  if (passed != 0) collector.OtherLevelOne();
  carry->lf = at.lf >> 63;
  carry->cr = at.cr >> 63;
  return LineVerdict::kNext;
}

// The pass over the 64-byte chunks of a block from `from`, with the bytes classified by
// `Classify`. It is inlined into each caller below, so that each compiles the classification for
// the processor features it is made for.
template <ByteKinds (*Classify)(const char*)>
[[gnu::always_inline]] inline LineVerdict ExamineChunksWith(const ScanBlock& block,
                                                            std::size_t from,
                                                            IndividualCollector& collector) {
  ChunkCarry carry{block.data[from - 1] == '\n' ? 1u : 0u, block.data[from - 1] == '\r' ? 1u : 0u};
  ByteKinds at = Classify(block.data + from);
  for (std::size_t base = from; base < block.complete; base += 64) {
    const ByteKinds next = Classify(block.data + base + 64);
    if (ExamineChunk(block, base, at, next, &carry, collector) == LineVerdict::kStop) {
      return LineVerdict::kStop;
    }
    at = next;
  }
  return LineVerdict::kNext;
}

LineVerdict ExamineChunks(const ScanBlock& block, std::size_t from,
                          IndividualCollector& collector) {
  return ExamineChunksWith<KindsAt>(block, from, collector);
}

#if defined(NAME_SCAN_AVX2)
// ExamineChunks with the bytes classified by AVX2.
__attribute__((target("avx2"))) LineVerdict ExamineChunksAvx2(const ScanBlock& block,
                                                              std::size_t from,
                                                              IndividualCollector& collector) {
  return ExamineChunksWith<KindsAtAvx2>(block, from, collector);
}

// ExamineChunks with the bytes classified by AVX-512BW.
__attribute__((target("avx512bw"))) LineVerdict ExamineChunksAvx512(
    const ScanBlock& block, std::size_t from, IndividualCollector& collector) {
  return ExamineChunksWith<KindsAtAvx512>(block, from, collector);
}
#endif
#else
// True when the line starting at `line` is of the plain form and can change nothing: a level of
// 2 to 9 written with one digit, one blank and text, and not a level-2 line beginning with D.
inline bool IsIdleLine(const char* line) {
  const bool plain = line[0] >= '2' && line[0] <= '9' && line[1] == ' ' && line[2] != ' ' &&
                     !IsLineEndByte(line[2]);
  return plain && !(line[0] == '2' && (line[2] == 'D' || line[2] == 'd'));
}

#endif

// Hands every line that starts in [from, block.complete) behind a line end to the collector,
// except the idle ones (levels 2 to 9 in the plain form, other than level-2 lines that may be
// DATE lines), and stops at the first blank line. A line starts where a line-end byte is
// followed by another byte; a blank line shows as two equal line-end bytes in a row or a run of
// three or more, since a pair is at most two bytes. Where the processor offers it, the bytes are
// classified 64 at a time and the tests run on bit masks: lines are short, and a library search
// per line would cost more than the line.
LineVerdict ExamineLineStarts(const ScanBlock& block, std::size_t from,
                              IndividualCollector& collector) {
#if defined(NAME_SCAN_AVX2)
  static const bool avx512 = __builtin_cpu_supports("avx512bw");
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx512 && block.vectorBytes >= 64) return ExamineChunksAvx512(block, from, collector);
  if (avx2 && block.vectorBytes >= 32) return ExamineChunksAvx2(block, from, collector);
#endif
#if defined(__SSE2__)
  return ExamineChunks(block, from, collector);
#else
  const char* data = block.data;
  for (std::size_t at = from; at < block.complete; ++at) {
    if (BlankLineFollows(data, at)) {
      collector.End();
      return LineVerdict::kStop;
    }
    if (IsLineEndByte(data[at - 1]) && !IsLineEndByte(data[at]) && !IsIdleLine(data + at) &&
        ExamineLine(data + at, block.complete - at, collector) == LineVerdict::kStop) {
      return LineVerdict::kStop;
    }
  }
  return LineVerdict::kNext;
#endif
}

// The pass over the file `h` from `start` to `end` in blocks. At kEnd the record being read has
// been handed on; at kStopped a line ended the pass (or the visitor did: see Completed()).
LineBlocksEnd ScanBlocks(FileHandle h, SysPos start, SysPos end, const NameScanOptions& options,
                         IndividualCollector& collector) {
  const std::size_t blockBytes = std::max(options.blockBytes, kSmallestScanBlock);
  const LineBlocksEnd ended = ReadLineBlocks(
      h, start, end, blockBytes, kBlockSlack,
      [&](const LineBlock& lines) {
        const ScanBlock block{lines.data, lines.complete, options.vectorBytes};
        const bool stop =
            ExamineLine(lines.data + lines.cursor, lines.complete - lines.cursor, collector) ==
                LineVerdict::kStop ||
            ExamineLineStarts(block, lines.cursor + 1, collector) == LineVerdict::kStop;
        return stop ? LinesVerdict::kStop : LinesVerdict::kGoOn;
      },
      [&](const char* data, std::size_t filled, SysPos /*position*/) {
        return ExamineLine(data, filled, collector) == LineVerdict::kStop ? LinesVerdict::kStop
                                                                          : LinesVerdict::kGoOn;
      });
  // A pass that a line stopped has ended its people there already.
  if (ended == LineBlocksEnd::kEnd) collector.End();
  return ended;
}

// True when the block scan can read the database: a file of plain bytes, read by the system's
// own reads.
bool BlockScanReads(const GedcomDatabase& db, const NameScanOptions& options) {
  return !options.lineReader && db.file->Encoding() == StreamEncoding::Bytes &&
         !db.file->ReadFailed();
}

// The first level-0 line ("0" and a blank at the start of a line) that starts in (from, end) of
// the file `h`, looked for in the next kPartSearchBytes; nullopt when there is none. Such a line
// ends whatever record came before it, so the pass can begin anew there.
constexpr SysPos kPartSearchBytes = 1 << 20;

std::optional<SysPos> LevelZeroLineBehind(FileHandle h, SysPos from, SysPos end) {
  constexpr std::size_t kWindow = 64 * 1024;
  std::string bytes(kWindow, '\0');
  const SysPos last = std::min(end, from + kPartSearchBytes);
  // Windows overlap by two bytes, so that a line end and the "0 " behind it are seen together.
  for (SysPos at = from; at + 2 < last; at += kWindow - 2) {
    const std::size_t length = static_cast<std::size_t>(std::min<SysPos>(kWindow, last - at));
    std::size_t got = 0;
    if (ReadAt(h, at, bytes.data(), length, &got) != 0) return std::nullopt;
    for (std::size_t i = 1; i + 1 < got; ++i) {
      if (bytes[i] == '0' && bytes[i + 1] == ' ' && IsLineEndByte(bytes[i - 1])) return at + i;
    }
    if (got < length) break;
  }
  return std::nullopt;
}

}  // namespace

bool ScanIndividualNames(GedcomDatabase& db, const NameRecordVisitor& visit,
                         const NameScanOptions& options) {
  BufferedFile& file = *db.file;
  const SysPos saved = file.GetPosition();
  IndividualCollector collector(db.ansel, visit);
  bool read = false;
  if (BlockScanReads(db, options)) {
    // Positioned reads of the database's own descriptor: the file it opened, whatever is under
    // its name by now.
    read = ScanBlocks(file.Handle(), file.StartOfData(), kToEndOfFile, options, collector) !=
           LineBlocksEnd::kReadFailed;
  } else {
    read = ScanWithLineReader(db, collector);
  }
  file.SetPosition(saved);
  return read && collector.Completed();
}

PartedNameScan ScanIndividualNamesInParts(GedcomDatabase& db,
                                          const std::vector<NameRecordVisitor>& visitors,
                                          const NameScanOptions& options) {
  PartedNameScan result;
  if (visitors.empty()) return result;
  const FileHandle h = db.file->Handle();
  // Where each part begins: the start of the data, then a level-0 line near each even share of
  // the file. A replaced system read (tests that fail reads by their count) keeps one part.
  std::vector<SysPos> starts{db.file->StartOfData()};
  if (visitors.size() > 1 && BlockScanReads(db, options) && !SystemReadIsReplaced()) {
    const SysPos size = GetFileSize(h);
    const SysPos data = starts.front();
    for (std::size_t part = 1; part < visitors.size() && size > data; ++part) {
      const SysPos share = data + (size - data) / visitors.size() * part;
      if (share <= starts.back() || share - starts.back() < options.smallestPart ||
          size - share < options.smallestPart) {
        continue;
      }
      const std::optional<SysPos> start = LevelZeroLineBehind(h, share, size);
      if (start && *start > starts.back()) starts.push_back(*start);
    }
  }
  if (starts.size() == 1) {
    result.completed = ScanIndividualNames(db, visitors.front(), options);
    result.partsUsed = 1;
    return result;
  }

  // Each part is read by a collector of its own; the first on this thread, the others each on a
  // thread of their own. A part ends where the next begins, as at the end of a file.
  struct Part {
    std::unique_ptr<IndividualCollector> collector;
    LineBlocksEnd ended = LineBlocksEnd::kReadFailed;
  };
  std::vector<Part> parts(starts.size());
  const auto scanPart = [&](std::size_t i) {
    parts[i].collector = std::make_unique<IndividualCollector>(db.ansel, visitors[i]);
    const SysPos end = i + 1 < starts.size() ? starts[i + 1] : kToEndOfFile;
    parts[i].ended = ScanBlocks(h, starts[i], end, options, *parts[i].collector);
  };
  {
    std::vector<std::unique_ptr<WorkerThread>> workers;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      workers.push_back(std::make_unique<WorkerThread>([&scanPart, i] { scanPart(i); }));
    }
    scanPart(0);
  }  // every worker joined

  // The pass ends at the first part that a line ended (the TRLR line, a blank line): the parts
  // behind it are not part of it, whatever they found.
  result.completed = true;
  for (const Part& part : parts) {
    ++result.partsUsed;
    if (part.ended == LineBlocksEnd::kReadFailed || !part.collector->Completed()) {
      result.completed = false;
      break;
    }
    if (part.ended == LineBlocksEnd::kStopped) break;
  }
  return result;
}
