#include "gedcom/name_index_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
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

// HasTag for a tag of four letters, the four bytes compared at once: a byte with bit 5 set
// (0x20) is a given lower-case letter only when it was that letter in either case.
inline bool HasLetterTag(std::string_view text, const char (&tag)[5]) {
  if (text.size() < 4) return false;
  const char lower[4] = {static_cast<char>(tag[0] | 0x20), static_cast<char>(tag[1] | 0x20),
                         static_cast<char>(tag[2] | 0x20), static_cast<char>(tag[3] | 0x20)};
  std::uint32_t want = 0;
  std::uint32_t word = 0;
  std::memcpy(&want, lower, 4);
  std::memcpy(&word, text.data(), 4);
  return (word | 0x20202020u) == want;
}

// The identifier of a level-0 line text when the record is an individual: the characters after
// the first "@" up to the next one (or the end of the text), as NextIndividual takes them.
bool IndividualId(std::string_view text, std::string* id) {
  if (text.empty() || text.front() != '@') return false;
  const std::size_t close = std::min(text.find('@', 1), text.size());
  std::string_view rest = text.substr(std::min(close + 1, text.size()));
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (!HasLetterTag(rest, "INDI")) return false;
  id->assign(CutToCapacity(text.substr(1, close - 1), kIdentifierCapacity));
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
  // `datesWithSlack`: the lines handed in lie in memory followed by at least kDateReadBytes
  // readable bytes (the block scan's blocks have slack behind them).
  IndividualCollector(bool ansel, bool datesWithSlack, const NameRecordVisitor& visit)
      : ansel_(ansel), datesWithSlack_(datesWithSlack), visit_(visit) {}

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
      if (level == NoLevel || HasLetterTag(line, "TRLR")) return false;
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
        if (!record_.hasName && HasLetterTag(line, "NAME")) TakeName(line);
        break;
      case 'r':
        if (HasTag(line, "RESN PRIVACY")) record_.resnPrivacy = true;
        break;
      case 'b':
        if (HasLetterTag(line, "BIRT")) {
          if (!seenBirth_) parent_ = Parent::kFirstBirth;
          seenBirth_ = true;
        } else if (HasLetterTag(line, "BURI")) {
          record_.hasDeathLine = true;
        }
        break;
      case 'd':
        if (HasLetterTag(line, "DEAT")) {
          record_.hasDeathLine = true;
          if (!seenDeath_) parent_ = Parent::kFirstDeath;
          seenDeath_ = true;
        }
        break;
      case 'c':
        if (HasLetterTag(line, "CREM")) {
          record_.hasDeathLine = true;
        } else if (HasLetterTag(line, "CHAN")) {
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
  // OtherLevelOne when `passed` is true, without a branch: whether level-1 lines were passed over
  // before a line follows no pattern.
  void OtherLevelOneIf(bool passed) {
    static_assert(static_cast<unsigned>(Parent::kOther) == 0);
    parent_ =
        static_cast<Parent>(static_cast<unsigned>(parent_) & (static_cast<unsigned>(passed) - 1u));
  }

  // A level-2 line of the record.
  void LevelTwo(std::string_view line) {
    if (parent_ != Parent::kChange && HasLetterTag(line, "DATE")) Date(ValueBehind(line, "DATE"));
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
    const std::uint32_t year =
        datesWithSlack_ ? EarliestYearOfDateWithSlack(date) : EarliestYearOfDate(date);
    if (year != 0 && (record_.earliestEventYear == 0 || year < record_.earliestEventYear)) {
      record_.earliestEventYear = year;
    }
    // Only the first DATE of the first such event counts, as for the life span.
    if (parent_ == Parent::kFirstBirth) record_.birthDate.assign(date);
    if (parent_ == Parent::kFirstDeath) record_.deathDate.assign(date);
    if (parent_ == Parent::kFirstBirth || parent_ == Parent::kFirstDeath) parent_ = Parent::kOther;
  }

  const bool ansel_;
  const bool datesWithSlack_;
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
// looked at: level-0 lines and every line that is not of the plain form "<digit> <text>", and
// inside an individual record the level-1 lines of the tags looked for and the level-2 lines that
// may be DATE lines (see ExamineLineStarts). Other lines change nothing. The blocks are cut into
// lines as the line reader cuts them (gedcom/line_ends.h), and a line is looked at by its first
// kLineCapacity characters only.

// Bytes behind the data of a scan block that the classification of its last 64 bytes may touch
// (it looks at the 3 bytes behind each byte too); kept at 0.
constexpr std::size_t kBlockSlack = 128;
static_assert(kBlockSlack >= kDateReadBytes);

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
  std::size_t vectorBytes;  // the widest vectors to classify bytes with (16, 32, 64; 1: none)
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

// What the pass needs to know of the line that would start at each of 64 bytes, bit i for the
// line at byte i (its first four bytes decide). A line is plain when it is "<digit> <text>" with
// a digit from 1 to 9: a blank behind the digit, then a byte other than a blank or a line end.
// A plain line of level 1 or 2 is wanted when the first two letters of its tag (a to z compared
// as upper case) are those of a tag the collector acts on there: NA(ME), RE(SN PRIVACY), BI(RT),
// BU(RI), DE(AT), CR(EM), CH(AN) at level 1, DA(TE) at level 2. The collector matches the whole
// tag; every other plain line of these levels can change nothing but the end of the level-2
// lines of a level-1 line before it.
struct LineHeads {
  std::uint64_t end = 0;     // the byte is CR or LF
  std::uint64_t plain = 0;   // a plain line
  std::uint64_t one = 0;     // a plain line of level 1
  std::uint64_t wanted = 0;  // a plain line of level 1 or 2 that is wanted
};

// True when the tag that begins with `first` and `second` may be one the collector acts on in a
// line of `level` ('1' or '2').
constexpr bool MayBeWantedTag(char level, char first, char second) {
  const char a = static_cast<char>(first | 0x20);  // letters in lower case
  const char b = static_cast<char>(second | 0x20);
  if (level == '2') return a == 'd' && b == 'a';
  return (a == 'n' && b == 'a') || (a == 'r' && b == 'e') || (a == 'b' && (b == 'i' || b == 'u')) ||
         (a == 'd' && b == 'e') || (a == 'c' && (b == 'r' || b == 'h'));
}

// LineHeads byte by byte, for processors without vectors.
inline LineHeads HeadsAtBytes(const char* p) {
  LineHeads heads;
  for (int i = 0; i < 64; ++i) {
    const char* c = p + i;
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (IsLineEndByte(c[0])) heads.end |= bit;
    if (c[0] < '1' || c[0] > '9' || c[1] != ' ' || c[2] == ' ' || IsLineEndByte(c[2])) continue;
    heads.plain |= bit;
    if (c[0] == '1') heads.one |= bit;
    if ((c[0] == '1' || c[0] == '2') && MayBeWantedTag(c[0], c[2], c[3])) heads.wanted |= bit;
  }
  return heads;
}

#if defined(__SSE2__)
// LineHeads 16 bytes at a time: each of the four bytes of a line is compared in a load of its
// own, so that bit i of every comparison is about the line at byte i.
inline LineHeads HeadsAtSse2(const char* p) {
  LineHeads heads;
  for (int part = 0; part < 4; ++part) {
    const char* q = p + 16 * part;
    const auto load = [q](int at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at));
    };
    const auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const auto bits = [part](__m128i m) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * part);
    };
    const __m128i level = load(0);
    const __m128i second = load(1);
    const __m128i tagStart = load(2);
    const __m128i first = _mm_or_si128(tagStart, _mm_set1_epi8(0x20));  // letters in lower case
    const __m128i next = _mm_or_si128(load(3), _mm_set1_epi8(0x20));
    const __m128i notText =
        _mm_or_si128(_mm_or_si128(is(tagStart, '\n'), is(tagStart, '\r')), is(tagStart, ' '));
    const __m128i text = _mm_andnot_si128(notText, is(second, ' '));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(level, _mm_set1_epi8('0')),
                                        _mm_cmplt_epi8(level, _mm_set1_epi8(':')));
    const __m128i one = _mm_and_si128(is(level, '1'), text);
    const __m128i two = _mm_and_si128(is(level, '2'), text);
    const __m128i firstD = is(first, 'd');
    const __m128i nextA = is(next, 'a');
    const __m128i tagOne = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(is(first, 'n'), nextA),
                     _mm_and_si128(_mm_or_si128(is(first, 'r'), firstD), is(next, 'e'))),
        _mm_or_si128(_mm_and_si128(is(first, 'b'), _mm_or_si128(is(next, 'i'), is(next, 'u'))),
                     _mm_and_si128(is(first, 'c'), _mm_or_si128(is(next, 'r'), is(next, 'h')))));
    heads.end |= bits(_mm_or_si128(is(level, '\n'), is(level, '\r')));
    heads.plain |= bits(_mm_and_si128(digit, text));
    heads.one |= bits(one);
    heads.wanted |= bits(
        _mm_or_si128(_mm_and_si128(one, tagOne), _mm_and_si128(two, _mm_and_si128(firstD, nextA))));
  }
  return heads;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NAME_SCAN_AVX2 1

// The wider vectors look the first two letters of a tag up by their halves (pshufb): each wanted
// pair of letters has a bit, set in the table of the low half and in the table of the high half
// of its first letter, and likewise for its second letter; a pair is wanted when the four
// looked-up bytes share a bit. The high halves 4 and 6 (5 and 7) hold the upper and lower case of
// the same letters. Bits: 0 NA, 1 RE, 2 BI, 3 BU, 4 DE, 5 CR, 6 CH (level 1), 7 DA (level 2).
constexpr std::uint8_t kLevelOnePairs = 0x7F;
constexpr std::uint8_t kLevelTwoPairs = 0x80;

// A table of 16 bytes repeated for each 128-bit lane of a 64-byte vector (pshufb looks up within
// a lane).
struct alignas(64) HalfTable {
  std::uint8_t bytes[64];
};

constexpr HalfTable RepeatedTable(const std::array<std::uint8_t, 16>& table) {
  HalfTable repeated{};
  for (std::size_t i = 0; i < 64; ++i) repeated.bytes[i] = table[i % 16];
  return repeated;
}

constexpr HalfTable kFirstLow =
    RepeatedTable({0, 0, 0x0E, 0x60, 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0});
constexpr HalfTable kFirstHigh =
    RepeatedTable({0, 0, 0, 0, 0xFD, 0x02, 0xFD, 0x02, 0, 0, 0, 0, 0, 0, 0, 0});
constexpr HalfTable kSecondLow =
    RepeatedTable({0, 0x81, 0x20, 0, 0, 0x1A, 0, 0, 0x40, 0x04, 0, 0, 0, 0, 0, 0});
constexpr HalfTable kSecondHigh =
    RepeatedTable({0, 0, 0, 0, 0xD7, 0x28, 0xD7, 0x28, 0, 0, 0, 0, 0, 0, 0, 0});

__attribute__((target("avx2"))) inline __m256i Load256(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline __m256i Equal256(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

// The bits that `low` and `high` give the halves of each byte of `v`.
__attribute__((target("avx2"))) inline __m256i LookUp256(const HalfTable& low,
                                                         const HalfTable& high, __m256i v) {
  const __m256i half = _mm256_set1_epi8(0x0F);
  return _mm256_and_si256(
      _mm256_shuffle_epi8(Load256(low.bytes), _mm256_and_si256(v, half)),
      _mm256_shuffle_epi8(Load256(high.bytes), _mm256_and_si256(_mm256_srli_epi16(v, 4), half)));
}

__attribute__((target("avx512bw"))) inline __m512i LookUp512(const HalfTable& low,
                                                             const HalfTable& high, __m512i v) {
  const __m512i half = _mm512_set1_epi8(0x0F);
  return _mm512_and_si512(
      _mm512_shuffle_epi8(_mm512_load_si512(low.bytes), _mm512_and_si512(v, half)),
      _mm512_shuffle_epi8(_mm512_load_si512(high.bytes),
                          _mm512_and_si512(_mm512_srli_epi16(v, 4), half)));
}

// The masks of LineHeads for the 32 bytes at `q`.
struct HalfHeads {
  std::uint32_t end;
  std::uint32_t plain;
  std::uint32_t one;
  std::uint32_t wanted;
};

__attribute__((target("avx2"))) inline HalfHeads HalfHeadsAvx2(const char* q) {
  const __m256i level = Load256(q);
  const __m256i first = Load256(q + 2);
  const __m256i notText = _mm256_or_si256(
      _mm256_or_si256(Equal256(first, '\n'), Equal256(first, '\r')), Equal256(first, ' '));
  const __m256i text = _mm256_andnot_si256(notText, Equal256(Load256(q + 1), ' '));
  const __m256i digit = _mm256_and_si256(_mm256_cmpgt_epi8(level, _mm256_set1_epi8('0')),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8(':'), level));
  const __m256i one = _mm256_and_si256(Equal256(level, '1'), text);
  const __m256i two = _mm256_and_si256(Equal256(level, '2'), text);
  const __m256i pairsOfLevel =
      _mm256_or_si256(_mm256_and_si256(one, _mm256_set1_epi8(kLevelOnePairs)),
                      _mm256_and_si256(two, _mm256_set1_epi8(static_cast<char>(kLevelTwoPairs))));
  const __m256i pairs = _mm256_and_si256(LookUp256(kFirstLow, kFirstHigh, first),
                                         LookUp256(kSecondLow, kSecondHigh, Load256(q + 3)));
  const __m256i unwanted =
      _mm256_cmpeq_epi8(_mm256_and_si256(pairs, pairsOfLevel), _mm256_setzero_si256());
  const auto mask = [](__m256i m) __attribute__((target("avx2"))) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
  };
  return HalfHeads{mask(_mm256_or_si256(Equal256(level, '\n'), Equal256(level, '\r'))),
                   mask(_mm256_and_si256(digit, text)), mask(one), ~mask(unwanted)};
}

// LineHeads 32 bytes at a time, for processors that have AVX2 (nearly all that run servers).
__attribute__((target("avx2"))) inline LineHeads HeadsAtAvx2(const char* p) {
  const HalfHeads low = HalfHeadsAvx2(p);
  const HalfHeads high = HalfHeadsAvx2(p + 32);
  // The masks are joined in general registers: left to itself, the compiler joins the four pairs
  // with vector inserts and shuffles, which made the whole scan about 5 % slower.
  const auto join = [](std::uint32_t lowBits, std::uint32_t highBits) {
    std::uint64_t joined = lowBits | (static_cast<std::uint64_t>(highBits) << 32);
    asm("" : "+r"(joined));  // keeps `joined` in a general register
    return joined;
  };
  return LineHeads{join(low.end, high.end), join(low.plain, high.plain), join(low.one, high.one),
                   join(low.wanted, high.wanted)};
}

// LineHeads 64 bytes at a time, for processors that have AVX-512BW: a comparison gives the mask.
__attribute__((target("avx512bw"))) inline LineHeads HeadsAtAvx512(const char* p) {
  const auto is = [](__m512i v, char c) __attribute__((target("avx512bw"))) {
    return static_cast<std::uint64_t>(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c)));
  };
  const __m512i level = _mm512_loadu_si512(p);
  const __m512i first = _mm512_loadu_si512(p + 2);
  const std::uint64_t text =
      is(_mm512_loadu_si512(p + 1), ' ') & ~(is(first, '\n') | is(first, '\r') | is(first, ' '));
  const std::uint64_t digit =
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(level, _mm512_set1_epi8('1')), _mm512_set1_epi8(8));
  const __m512i pairs =
      _mm512_and_si512(LookUp512(kFirstLow, kFirstHigh, first),
                       LookUp512(kSecondLow, kSecondHigh, _mm512_loadu_si512(p + 3)));
  LineHeads heads;
  heads.end = is(level, '\n') | is(level, '\r');
  heads.plain = digit & text;
  heads.one = is(level, '1') & text;
  const std::uint64_t two = is(level, '2') & text;
  heads.wanted =
      (_mm512_test_epi8_mask(pairs, _mm512_set1_epi8(kLevelOnePairs)) & heads.one) |
      (_mm512_test_epi8_mask(pairs, _mm512_set1_epi8(static_cast<char>(kLevelTwoPairs))) & two);
  return heads;
}
#endif
#endif

// The length of the line at data[place], bit `bit` of the chunk of kinds `heads`: up to the next
// line end in the chunk, else as LineLength finds it.
inline std::size_t LengthOfLineAt(const ScanBlock& block, std::size_t place, std::uint64_t bit,
                                  const LineHeads& heads) {
  const std::uint64_t endsAfter = heads.end & ~(bit | (bit - 1));
  const std::size_t available = block.complete - place;
  if (endsAfter == 0) return LineLength(block.data + place, available);
  const auto distance =
      static_cast<std::size_t>(std::countr_zero(endsAfter) - std::countr_zero(bit));
  return std::min(distance, available);
}

// The lines that start in the 64 bytes at `base` (of kinds `heads`; bit i of `endBefore` tells
// whether byte base + i - 1 ends a line): see ExamineLineStarts.
[[gnu::always_inline]] inline LineVerdict ExamineChunk(const ScanBlock& block, std::size_t base,
                                                       const LineHeads& heads,
                                                       std::uint64_t endBefore,
                                                       IndividualCollector& collector) {
  const std::uint64_t inBlock = block.complete - base < 64
                                    ? (std::uint64_t{1} << (block.complete - base)) - 1
                                    : ~std::uint64_t{0};
  const std::uint64_t starts = endBefore & ~heads.end & inBlock;
  // Two line-end bytes in a row are rare but for a CR LF or LF CR pair; the pass stops at the
  // first blank line among them.
  std::uint64_t blank = 0;
  for (std::uint64_t pairs = endBefore & heads.end & inBlock; pairs != 0; pairs &= pairs - 1) {
    if (BlankLineFollows(block.data, base + static_cast<std::size_t>(std::countr_zero(pairs)))) {
      blank = pairs & (~pairs + 1);
      break;
    }
  }
  const std::uint64_t deep = heads.plain & ~heads.one;  // plain lines of levels 2 to 9
  // Lines that matter everywhere: level 0, the lines not plain, the blank line.
  const std::uint64_t anywhere = (starts & ~heads.plain) | blank;
  const std::uint64_t inRecord = anywhere | (starts & heads.wanted);
  const std::uint64_t levelOne = starts & heads.wanted & heads.one;
  const std::uint64_t dates = starts & heads.wanted & deep;
  const std::uint64_t passedOne = starts & heads.one & ~heads.wanted;
  // The lines that end the level-2 lines of a level-1 line (those that may have a level above 2
  // included).
  const std::uint64_t upper = (starts & ~deep) | blank;
  std::uint64_t rest = ~std::uint64_t{0};  // the lines not looked at yet
  for (;;) {
    std::uint64_t next = anywhere;
    if (collector.InRecord()) {
      next = inRecord;
      if (!collector.WantsLevelTwo()) {
        // The level-2 lines up to the next line that ends them can change nothing.
        const std::uint64_t until = upper & rest;
        next &= ~(dates & ((until & (~until + 1)) - 1));
      }
    }
    next &= rest;
    if (next == 0) break;
    const std::uint64_t bit = next & (~next + 1);
    collector.OtherLevelOneIf((passedOne & rest & (bit - 1)) != 0);
    rest &= ~(bit | (bit - 1));
    const std::size_t place = base + static_cast<std::size_t>(std::countr_zero(bit));
    const char* line = block.data + place;
    if ((bit & dates) != 0) {
      collector.LevelTwo(std::string_view(line + 2, LengthOfLineAt(block, place, bit, heads) - 2));
    } else if ((bit & levelOne) != 0) {
      // Of a level-1 line only the NAME value is needed whole: the other tags are matched on the
      // text as it runs on.
      const std::size_t length = (line[2] | 0x20) == 'n'
                                     ? LengthOfLineAt(block, place, bit, heads)
                                     : std::min(block.complete - place, kLineCapacity);
      collector.LevelOne(std::string_view(line + 2, length - 2));
    } else if ((bit & blank) != 0) {  // a blank line, which has no level
      collector.End();
      return LineVerdict::kStop;
    } else {
      // Level 0 or not plain: read as the line reader reads it.
      std::string_view text;
      const std::uint32_t level =
          SplitLevel(std::string_view(line, LengthOfLineAt(block, place, bit, heads)), &text);
      if (!collector.Line(level, text)) return LineVerdict::kStop;
    }
  }
  collector.OtherLevelOneIf((passedOne & rest) != 0);
  return LineVerdict::kNext;
}

// Chunks classified in one go before their lines are looked at: the classification then keeps
// its constants in registers, which the calls of the collector would clobber.
constexpr std::size_t kChunksPerBatch = 32;

// The pass over the 64-byte chunks of a block from `from`, with the bytes classified by
// `Classify`. It is inlined into each caller below, so that each compiles the classification for
// the processor features it is made for.
template <LineHeads (*Classify)(const char*)>
[[gnu::always_inline]] inline LineVerdict ExamineChunksWith(const ScanBlock& block,
                                                            std::size_t from,
                                                            IndividualCollector& collector) {
  std::array<LineHeads, kChunksPerBatch> batch;
  std::uint64_t endCarry = IsLineEndByte(block.data[from - 1]) ? 1 : 0;
  for (std::size_t first = from; first < block.complete; first += 64 * kChunksPerBatch) {
    const std::size_t chunks = std::min(kChunksPerBatch, (block.complete - first + 63) / 64);
    for (std::size_t i = 0; i < chunks; ++i) batch[i] = Classify(block.data + first + 64 * i);
    for (std::size_t i = 0; i < chunks; ++i) {
      const LineHeads& heads = batch[i];
      const std::uint64_t endBefore = (heads.end << 1) | endCarry;
      endCarry = heads.end >> 63;
      if (ExamineChunk(block, first + 64 * i, heads, endBefore, collector) == LineVerdict::kStop) {
        return LineVerdict::kStop;
      }
    }
  }
  return LineVerdict::kNext;
}

LineVerdict ExamineChunksByBytes(const ScanBlock& block, std::size_t from,
                                 IndividualCollector& collector) {
  return ExamineChunksWith<HeadsAtBytes>(block, from, collector);
}

#if defined(__SSE2__)
LineVerdict ExamineChunksSse2(const ScanBlock& block, std::size_t from,
                              IndividualCollector& collector) {
  return ExamineChunksWith<HeadsAtSse2>(block, from, collector);
}
#endif

#if defined(NAME_SCAN_AVX2)
// ExamineChunks with the bytes classified by AVX2.
__attribute__((target("avx2"))) LineVerdict ExamineChunksAvx2(const ScanBlock& block,
                                                              std::size_t from,
                                                              IndividualCollector& collector) {
  return ExamineChunksWith<HeadsAtAvx2>(block, from, collector);
}

// ExamineChunks with the bytes classified by AVX-512BW.
__attribute__((target("avx512bw"))) LineVerdict ExamineChunksAvx512(
    const ScanBlock& block, std::size_t from, IndividualCollector& collector) {
  return ExamineChunksWith<HeadsAtAvx512>(block, from, collector);
}
#endif

// Hands every line that starts in [from, block.complete) behind a line end to the collector that
// can matter to it, and stops at the first blank line. Outside an individual record those are
// the lines that may start a record or end the pass (level 0, not plain, blank); inside one also
// the wanted level-1 lines, and the level-2 lines that may be DATE lines unless they are below a
// change stamp. The other level-1 lines are not looked at: only their place matters, as the end
// of the level-2 lines before them. A line starts where a line-end byte is followed by another
// byte; a blank line shows as two equal line-end bytes in a row or a run of three or more, since
// a pair is at most two bytes. The bytes are classified 64 at a time, with vectors where the
// processor offers them, and the tests run on bit masks: lines are short, and a library search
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
  if (block.vectorBytes >= 16) return ExamineChunksSse2(block, from, collector);
#endif
  return ExamineChunksByBytes(block, from, collector);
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

// Where the work of the pass lies in the file, from samples taken across it: every byte costs a
// little to read and look at, every individual a good deal more (its key, its sort), and files
// often hold their individuals first and their families behind them. The work is counted as a
// quarter bytes, three quarters individuals, so that parts of equal work take about equally long:
// of a build's pass, reading and classifying the bytes takes about a quarter, the lines of the
// individuals, their keys and their sort the rest (measured on a file of a million people).
class WorkShares {
 public:
  static constexpr std::size_t kSamples = kFileSamples;
  static constexpr double kByteShare = 0.25;

  WorkShares(SysPos data, SysPos size) : data_(data), size_(size) {}

  // Records that the sample at `sample` (of kSamples, evenly spread) holds `individuals`.
  void Count(std::size_t sample, std::uint32_t individuals) {
    counts_[sample] = individuals;
    total_ += individuals;
  }

  // The file position before which `fraction` of the work lies.
  [[nodiscard]] SysPos PositionOf(double fraction) const {
    const double span = static_cast<double>(size_ - data_);
    if (total_ == 0) return data_ + static_cast<SysPos>(span * fraction);
    // Work up to the end of each sample's stretch of the file, one stretch at a time.
    double before = 0;
    for (std::size_t i = 0; i < kSamples; ++i) {
      const double stretch = kByteShare / kSamples + (1 - kByteShare) *
                                                         static_cast<double>(counts_[i]) /
                                                         static_cast<double>(total_);
      if (before + stretch >= fraction || i + 1 == kSamples) {
        const double within = stretch > 0 ? std::clamp((fraction - before) / stretch, 0.0, 1.0) : 0;
        return data_ + static_cast<SysPos>(span * (static_cast<double>(i) + within) / kSamples);
      }
      before += stretch;
    }
    return size_;
  }

 private:
  SysPos data_;
  SysPos size_;
  std::array<std::uint32_t, kSamples> counts_{};
  std::uint64_t total_ = 0;
};

// Counts the individual records ("0 @...@ INDI" at a line start) in the samples of the file.
WorkShares SampleWork(FileHandle h, SysPos data, SysPos size) {
  WorkShares shares(data, size);
  ReadFileSamples(h, data, size, [&shares](std::size_t sample, std::string_view text) {
    std::uint32_t individuals = 0;
    for (std::size_t at = text.find("INDI"); at != std::string_view::npos;
         at = text.find("INDI", at + 4)) {
      // "0 @" at the start of the line the tag ends.
      const std::size_t lineStart = text.find_last_of("\r\n", at);
      if (lineStart != std::string_view::npos && text.substr(lineStart + 1, 3) == "0 @") {
        ++individuals;
      }
    }
    shares.Count(sample, individuals);
  });
  return shares;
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

// The share of the work that lies before part `part` of `parts` read by `threads` threads: equal
// parts when there are no more parts than threads; else the first `threads` parts share
// kLeadingWork equally and the others the rest, in sizes that halve from one round of `threads`
// parts to the next (with 2 threads and 6 parts: 35, 35, 10, 10, 5 and 5 %). The small parts at
// the end go to whichever thread is free first, so the threads end within a small part of each
// other, while each part costs the surname pages one range more.
constexpr double kLeadingWork = 0.7;

double WorkBefore(std::size_t part, std::size_t parts, std::size_t threads) {
  if (parts <= threads) return static_cast<double>(part) / static_cast<double>(parts);
  if (part <= threads) {
    return kLeadingWork * static_cast<double>(part) / static_cast<double>(threads);
  }
  // Weights of the small parts: 1 for the first round, 1/2 for the next, and so on.
  const auto weight = [threads](std::size_t small) {
    return 1.0 / static_cast<double>(std::uint64_t{1} << std::min<std::size_t>(small / threads, 62));
  };
  double before = 0;
  double total = 0;
  for (std::size_t small = 0; small < parts - threads; ++small) {
    if (small < part - threads) before += weight(small);
    total += weight(small);
  }
  return kLeadingWork + (1 - kLeadingWork) * before / total;
}

}  // namespace

bool ScanIndividualNames(GedcomDatabase& db, const NameRecordVisitor& visit,
                         const NameScanOptions& options) {
  BufferedFile& file = *db.file;
  const SysPos saved = file.GetPosition();
  const bool blocks = BlockScanReads(db, options);
  IndividualCollector collector(db.ansel, /*datesWithSlack=*/blocks, visit);
  bool read = false;
  if (blocks) {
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

bool CanScanInParts(const GedcomDatabase& db, const NameScanOptions& options) {
  return BlockScanReads(db, options) && !SystemReadIsReplaced() &&
         GetFileSize(db.file->Handle()) >= 2 * options.smallestPart;
}

PartedNameScan ScanIndividualNamesInParts(GedcomDatabase& db,
                                          const std::vector<NameRecordVisitor>& visitors,
                                          const NameScanOptions& options,
                                          const NamePartWorkers& workers) {
  PartedNameScan result;
  if (visitors.empty()) return result;
  const FileHandle h = db.file->Handle();
  const std::size_t threads = std::clamp<std::size_t>(
      workers.count == 0 ? visitors.size() : workers.count, 1, visitors.size());
  // Where each part begins: the start of the data, then a level-0 line near each share of the
  // work. A replaced system read (tests that fail reads by their count) keeps one part.
  std::vector<SysPos> starts{db.file->StartOfData()};
  if (visitors.size() > 1 && CanScanInParts(db, options)) {
    const SysPos size = GetFileSize(h);
    const SysPos data = starts.front();
    const WorkShares shares = SampleWork(h, data, size);
    for (std::size_t part = 1; part < visitors.size() && size > data; ++part) {
      const SysPos share = shares.PositionOf(WorkBefore(part, visitors.size(), threads));
      if (share <= starts.back() || share - starts.back() < options.smallestPart ||
          size - share < options.smallestPart) {
        continue;
      }
      const std::optional<SysPos> start = LevelZeroLineBehind(h, share, size);
      if (start && *start > starts.back()) starts.push_back(*start);
    }
  }

  // Each part is read by a collector of its own, on the thread of the worker that took it. A
  // part ends where the next begins, as at the end of a file.
  struct Part {
    std::unique_ptr<IndividualCollector> collector;
    LineBlocksEnd ended = LineBlocksEnd::kReadFailed;
    bool endedWell = false;  // `workers.ended` agreed
  };
  std::vector<Part> parts(starts.size());
  std::atomic<std::size_t> nextPart{0};
  // Set once a part has ended the pass or failed: the parts behind it need not be read.
  std::atomic<bool> stopped{false};
  const auto work = [&](std::size_t worker) {
    for (;;) {
      const std::size_t i = nextPart.fetch_add(1);
      if (i >= parts.size() || stopped.load()) return;
      if (workers.began) workers.began(i, worker);
      Part& part = parts[i];
      if (starts.size() == 1) {
        // One part: the pass as ScanIndividualNames makes it (line by line where it must).
        part.collector.reset();
        const bool completed = ScanIndividualNames(db, visitors[i], options);
        part.ended = completed ? LineBlocksEnd::kEnd : LineBlocksEnd::kReadFailed;
      } else {
        part.collector =
            std::make_unique<IndividualCollector>(db.ansel, /*datesWithSlack=*/true, visitors[i]);
        const SysPos end = i + 1 < starts.size() ? starts[i + 1] : kToEndOfFile;
        part.ended = ScanBlocks(h, starts[i], end, options, *part.collector);
      }
      part.endedWell = !workers.ended || workers.ended(i, worker);
      if (part.ended != LineBlocksEnd::kEnd || !part.endedWell ||
          (part.collector && !part.collector->Completed())) {
        stopped.store(true);
      }
    }
  };
  {
    std::vector<std::unique_ptr<WorkerThread>> threadsRunning;
    const std::size_t others = starts.size() == 1 ? 0 : std::min(threads, starts.size()) - 1;
    for (std::size_t worker = 1; worker <= others; ++worker) {
      threadsRunning.push_back(std::make_unique<WorkerThread>([&work, worker] { work(worker); }));
    }
    work(0);
  }  // every worker joined

  // The pass ends at the first part that a line ended (the TRLR line, a blank line): the parts
  // behind it are not part of it, whatever they found.
  result.completed = true;
  for (const Part& part : parts) {
    ++result.partsUsed;
    const bool read = part.ended != LineBlocksEnd::kReadFailed && part.endedWell &&
                      (!part.collector || part.collector->Completed());
    if (!read) {
      result.completed = false;
      break;
    }
    if (part.ended == LineBlocksEnd::kStopped) break;
  }
  return result;
}
