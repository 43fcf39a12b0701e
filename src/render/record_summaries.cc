/*
 * Boils a person or family record down to the few facts a link or chart line shows, and lets a run
 * reuse them. Both load functions go through one template: it asks the page's store for packed
 * bytes and, on a miss, reads the record, summarizes it and offers the packed result to the store.
 * The store appends entries to fixed-size blocks and finds them through a hash table of their
 * places; entries are not moved or removed, so views into them stay valid. Look up before adding,
 * because adding does not check for duplicates.
 */
#include "render/record_summaries.h"

#include <algorithm>
#include <cstring>

#include "foundation/ascii_case.h"
#include "foundation/bounded_text.h"
#include "render/page.h"
#include "render/person_names.h"
#include "render/pointers.h"

namespace {

// Summaries are kept in blocks of this size; no entry is split between two blocks.
constexpr std::size_t kSummaryBlockSize = std::size_t{1} << 20;
// The table starts with this many slots and doubles while at most this share of it is used.
constexpr std::size_t kFirstTableSize = 1024;
// A table of 1024 slots takes 716 entries, as 717 * 100 is more than 1024 * 70. The slots left
// free are also what ends the search for a key that is not kept.
constexpr std::size_t kTableFillPercent = 70;

// The flags byte of a kept person or family.
constexpr std::uint8_t kPrivate = 1;
constexpr std::uint8_t kHidesName = 2;
constexpr std::uint8_t kHidesLifespan = 4;
// Both kinds of summary use this bit; the kind in the store's key decides which unpacker reads it.
constexpr std::uint8_t kFirstPresent = 8;    // FAMC, or HUSB
constexpr std::uint8_t kSecondPresent = 16;  // WIFE
constexpr std::uint8_t kMale = 32;
constexpr std::uint8_t kFemale = 64;

// A flags byte and two texts, the first with its length in front (two bytes; texts are lines
// of at most kLineCapacity characters), the second to the end.
std::string Pack(std::uint8_t flags, std::string_view first, std::string_view second) {
  // A longer text would overflow the two length bytes, and Unpack would split the texts at the
  // wrong place.
  const std::string_view cutFirst = CutToCapacity(first, 0xFFFF);
  std::string bytes;
  bytes.reserve(3 + cutFirst.size() + second.size());
  bytes.push_back(static_cast<char>(flags));
  bytes.push_back(static_cast<char>(cutFirst.size() & 0xFF));
  bytes.push_back(static_cast<char>(cutFirst.size() >> 8));
  bytes.append(cutFirst);
  bytes.append(second);
  return bytes;
}

struct Unpacked {
  std::uint8_t flags = 0;
  std::string_view first;
  std::string_view second;
};

Unpacked Unpack(std::string_view bytes) {
  Unpacked unpacked;
  if (bytes.size() < 3) return unpacked;
  unpacked.flags = static_cast<std::uint8_t>(bytes[0]);
  // Low byte first: a length of 300 is stored as 44 and 1 and read back as 44 + 256. Without the
  // unsigned casts a byte above 127 would turn negative where char is signed.
  const std::size_t length =
      static_cast<std::uint8_t>(bytes[1]) | (std::size_t{static_cast<std::uint8_t>(bytes[2])} << 8);
  const std::string_view rest = bytes.substr(3);
  unpacked.first = rest.substr(0, std::min(length, rest.size()));
  unpacked.second = rest.substr(unpacked.first.size());
  return unpacked;
}

std::string PackPerson(const PersonSummary& person) {
  std::uint8_t flags = 0;
  if (person.privacy.isPrivate) flags |= kPrivate;
  if (person.privacy.hidesName) flags |= kHidesName;
  if (person.privacy.hidesLifespan) flags |= kHidesLifespan;
  if (person.hasParentFamily) flags |= kFirstPresent;
  if (person.sex == 'M') flags |= kMale;
  if (person.sex == 'F') flags |= kFemale;
  return Pack(flags, person.name, person.parentFamilyPointer);
}

PersonSummary UnpackPerson(std::string_view bytes) {
  const Unpacked unpacked = Unpack(bytes);
  PersonSummary person;
  person.privacy.isPrivate = (unpacked.flags & kPrivate) != 0;
  person.privacy.hidesName = (unpacked.flags & kHidesName) != 0;
  person.privacy.hidesLifespan = (unpacked.flags & kHidesLifespan) != 0;
  person.hasParentFamily = (unpacked.flags & kFirstPresent) != 0;
  if ((unpacked.flags & kMale) != 0) person.sex = 'M';
  if ((unpacked.flags & kFemale) != 0) person.sex = 'F';
  person.name = unpacked.first;
  person.parentFamilyPointer = unpacked.second;
  return person;
}

std::string PackFamily(const FamilySummary& family) {
  std::uint8_t flags = 0;
  if (family.hasHusband) flags |= kFirstPresent;
  if (family.hasWife) flags |= kSecondPresent;
  return Pack(flags, family.husbandPointer, family.wifePointer);
}

FamilySummary UnpackFamily(std::string_view bytes) {
  const Unpacked unpacked = Unpack(bytes);
  FamilySummary family;
  family.hasHusband = (unpacked.flags & kFirstPresent) != 0;
  family.husbandPointer = unpacked.first;
  family.hasWife = (unpacked.flags & kSecondPresent) != 0;
  family.wifePointer = unpacked.second;
  return family;
}

// The page's store when it keeps records of `database`, else null.
RecordSummaries* StoreFor(const Page& page, const GedcomDatabase* database) {
  // Keys hold no database, so record I1 of another database would be taken for this one's I1.
  if (page.summaries == nullptr || database == nullptr || page.summaries->Database() != database) {
    return nullptr;
  }
  return page.summaries;
}

// The summary of record `id` of `database` from the page's store, or made by `summarize` from
// the record read and kept while the store's budget allows.
template <typename Summary, typename Summarize, typename Pack, typename Unpack>
Summary LoadSummary(const Page& page, GedcomDatabase* database, std::string_view id, char kind,
                    const Summarize& summarize, const Pack& pack, const Unpack& unpack) {
  RecordSummaries* store = StoreFor(page, database);
  std::string_view bytes;
  if (store != nullptr && store->Find(kind, id, &bytes)) return unpack(bytes);
  const RecordList record = ReadRecordById(database, id);
  Summary summary = summarize(record.get());
  // The lookup above missed, which meets Add's demand that the record is not kept yet. If Add
  // refuses, the caller still gets the summary just made.
  if (store != nullptr) store->Add(kind, id, pack(summary));
  return summary;
}

}  // namespace

// The verdict and the name depend on `page` but the store's key does not, so pages that share a
// store must share privacy rules and name style.
PersonSummary SummarizePerson(const Page& page, const RecordNode* record) {
  PersonSummary person;
  person.privacy = JudgeRecord(page, record);
  FindName(record, &person.name, page.style);
  person.hasParentFamily = FindRecordPointer("FAMC", record, &person.parentFamilyPointer);
  std::string sex;
  if (FindSubRecordText("SEX", record, &sex) && !sex.empty()) {
    const char letter = AsciiUpper(sex.front());
    if (letter == 'M' || letter == 'F') person.sex = letter;
  }
  return person;
}

FamilySummary SummarizeFamily(const RecordNode* record) {
  FamilySummary family;
  family.hasHusband = FindSubRecordText("HUSB", record, &family.husbandPointer);
  family.hasWife = FindSubRecordText("WIFE", record, &family.wifePointer);
  return family;
}

PersonSummary LoadPersonSummary(const Page& page, GedcomDatabase* database, std::string_view id) {
  return LoadSummary<PersonSummary>(
      page, database, id, 'I',
      [&page](const RecordNode* record) { return SummarizePerson(page, record); }, PackPerson,
      UnpackPerson);
}

FamilySummary LoadFamilySummary(const Page& page, GedcomDatabase* database, std::string_view id) {
  return LoadSummary<FamilySummary>(page, database, id, 'F', SummarizeFamily, PackFamily,
                                    UnpackFamily);
}

RecordSummaries::RecordSummaries(const GedcomDatabase* database, std::size_t byteBudget)
    : database_(database), byteBudget_(byteBudget) {}

std::size_t RecordSummaries::BytesUsed() const {
  return blocks_.size() * kSummaryBlockSize + table_.size() * sizeof(table_[0]);
}

// Find and Add both build keys here, so "i12" and "I12" of a person meet as "II12". The cut also
// keeps the key within the one-byte length in front of an entry.
void RecordSummaries::MakeKey(char kind, std::string_view id, std::string* key) {
  const std::string_view cut = CutToCapacity(id, kIdentifierCapacity);
  key->assign(1, kind);
  for (const char c : cut) key->push_back(AsciiUpper(c));
}

std::uint64_t RecordSummaries::SlotOf(std::string_view key) const {
  // FNV-1a: identifiers are short and alike ("I1", "I2", ...); every byte must count.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  // The mask can stand in for a modulo because the size is a power of two: 1024, then doubled. The
  // table must not be empty here.
  return hash & (table_.size() - 1);
}

std::string_view RecordSummaries::KeyAt(std::uint32_t place) const {
  // Place 1 is offset 0 of the first block; place 1048577 is offset 1048576, the start of the
  // second. Place 0 marks a free slot and must not be passed.
  const std::size_t offset = place - 1;
  const char* entry = blocks_[offset / kSummaryBlockSize].get() + offset % kSummaryBlockSize;
  return {entry + 1, static_cast<unsigned char>(entry[0])};
}

bool RecordSummaries::Find(char kind, std::string_view id, std::string_view* bytes) {
  if (table_.empty()) return false;
  MakeKey(kind, id, &key_);
  // Linear probing: slots are never freed again, so the first free one proves that the key is
  // absent.
  for (std::uint64_t slot = SlotOf(key_);; slot = (slot + 1) & (table_.size() - 1)) {
    const std::uint32_t place = table_[slot];
    if (place == 0) return false;
    const std::string_view key = KeyAt(place);
    if (key != key_) continue;
    const char* length = key.data() + key.size();
    const std::size_t size = static_cast<unsigned char>(length[0]) |
                             (std::size_t{static_cast<unsigned char>(length[1])} << 8);
    *bytes = std::string_view(length + 2, size);
    return true;
  }
}

bool RecordSummaries::Grow() {
  const std::size_t size = table_.empty() ? kFirstTableSize : table_.size() * 2;
  // The old table and the new one live side by side while the places move.
  const std::size_t blockBytes = blocks_.size() * kSummaryBlockSize;
  // Going from 1024 to 2048 slots needs room for 3072 places, 12288 bytes, beside the blocks. A
  // refusal leaves the table as it was, so kept summaries are still found.
  if (blockBytes + (table_.size() + size) * sizeof(table_[0]) > byteBudget_) return false;
  std::vector<std::uint32_t> old(size, 0);
  // From here `table_` is the larger, empty table, so SlotOf masks with the new size, and `old`
  // holds the places to move.
  old.swap(table_);
  for (const std::uint32_t place : old) {
    if (place == 0) continue;
    std::uint64_t slot = SlotOf(KeyAt(place));
    while (table_[slot] != 0) slot = (slot + 1) & (table_.size() - 1);
    table_[slot] = place;
  }
  return true;
}

std::uint32_t RecordSummaries::Append(std::string_view key, std::string_view bytes) {
  // One byte for the key's length, the key, two bytes for the size, then the bytes: a key of 4
  // with 20 bytes takes 27.
  const std::size_t size = 1 + key.size() + 2 + bytes.size();
  if (size > kSummaryBlockSize || bytes.size() > 0xFFFF) return 0;
  // An entry that does not fit leaves the rest of the last block unused, because readers expect it
  // in one piece.
  if (blocks_.empty() || blockUsed_ + size > kSummaryBlockSize) {
    if (BytesUsed() + kSummaryBlockSize > byteBudget_) return 0;
    // Places are 32-bit offsets into the blocks.
    if ((blocks_.size() + 1) * kSummaryBlockSize >= 0xFFFFFFFFULL) return 0;
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kSummaryBlockSize));
    blockUsed_ = 0;
  }
  char* entry = blocks_.back().get() + blockUsed_;
  entry[0] = static_cast<char>(key.size());
  std::memcpy(entry + 1, key.data(), key.size());
  entry[1 + key.size()] = static_cast<char>(bytes.size() & 0xFF);
  entry[2 + key.size()] = static_cast<char>(bytes.size() >> 8);
  std::memcpy(entry + 3 + key.size(), bytes.data(), bytes.size());
  const std::size_t offset = (blocks_.size() - 1) * kSummaryBlockSize + blockUsed_;
  blockUsed_ += size;
  return static_cast<std::uint32_t>(offset + 1);
}

void RecordSummaries::Add(char kind, std::string_view id, std::string_view bytes) {
  // An empty table also grows here, as 100 > 0, so the first call creates it. Growing must come
  // before the slot is chosen, since the slot depends on the size.
  if ((count_ + 1) * 100 > table_.size() * kTableFillPercent && !Grow()) return;
  MakeKey(kind, id, &key_);
  const std::uint32_t place = Append(key_, bytes);
  // The table has no slot for the entry yet, so a refused one cannot be found later.
  if (place == 0) return;
  std::uint64_t slot = SlotOf(key_);
  while (table_[slot] != 0) slot = (slot + 1) & (table_.size() - 1);
  table_[slot] = place;
  ++count_;
}
