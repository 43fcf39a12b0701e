#include "gedcom/name_index.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "foundation/disk_flusher.h"
#include "foundation/wide_number.h"
#include "gedcom/index_temp_files.h"
#include "gedcom/name_index_build.h"
#include "gedcom/name_index_file.h"

namespace {

// Creates a new file under `name`, replacing one left behind by an earlier process with the same
// id.
FileHandle CreateFresh(const std::string& name) {
  bool existed = false;
  FileHandle h = CreateNewFileExact(name, &existed);
  if (h == NoHandle && existed && DeleteFileExact(name)) h = CreateNewFileExact(name, &existed);
  return h;
}

// Maps an open index file and reads its header and initials; false when the file is not a whole
// name index.
bool LoadNameIndex(FileHandle h, NameIndex* index) {
  const std::uint64_t size = GetFileSize(h);
  if (size < kHeaderSize || !index->mapping.Map(h, size)) return false;
  ByteReader reader(index->mapping.Data(), index->mapping.Size());
  if (std::string_view(index->mapping.Data(), kMagic.size()) != kMagic) return false;
  reader.Seek(kMagic.size());
  std::uint64_t directoryOffset = 0;
  std::uint64_t initialsOffset = 0;
  std::uint64_t fileSize = 0;
  std::uint64_t form = 0;
  if (!reader.Number(8, &index->personCount) || !reader.Number(8, &index->surnameCount) ||
      !reader.Number(8, &index->rangesOffset) || !reader.Number(8, &directoryOffset) ||
      !reader.Number(8, &index->slotsOffset) || !reader.Number(8, &initialsOffset) ||
      !reader.Number(8, &fileSize) || !reader.Number(8, &form)) {
    return false;
  }
  if (fileSize != size || form > static_cast<std::uint64_t>(NameTextForm::kCodePage850) ||
      index->rangesOffset < kHeaderSize || index->rangesOffset > directoryOffset ||
      directoryOffset > size || index->slotsOffset > size ||
      (size - index->slotsOffset) / 8 < index->surnameCount) {
    return false;
  }
  index->rangesEnd = directoryOffset;
  index->form = static_cast<NameTextForm>(form);
  reader.Seek(initialsOffset);
  std::uint64_t count = 0;
  if (!reader.Number(4, &count)) return false;
  index->initials.clear();
  for (std::uint64_t i = 0; i < count; ++i) {
    NameInitial initial;
    std::uint64_t initialClass = 0;
    std::string_view text;
    if (!reader.Number(1, &initialClass) || !reader.Text(&text) ||
        !reader.Number(8, &initial.firstSurname) || !reader.Number(8, &initial.surnameCount) ||
        !reader.Number(8, &initial.personCount) ||
        initialClass > static_cast<std::uint64_t>(InitialClass::kNoSurname) ||
        initial.firstSurname > index->surnameCount ||
        initial.surnameCount > index->surnameCount - initial.firstSurname) {
      return false;
    }
    initial.initialClass = static_cast<InitialClass>(initialClass);
    initial.text.assign(text);
    index->initials.push_back(std::move(initial));
  }
  return true;
}

// Opens the index file `name`; with `gedcomTime`, only when the file carries that time.
std::unique_ptr<NameIndex> OpenNameIndexFile(const std::string& name,
                                             const std::optional<FileTime>* gedcomTime) {
  const ScopedFile file(OpenFile(name, false));
  if (!file.IsOpen()) return nullptr;
  if (gedcomTime != nullptr) {
    const std::optional<FileTime> time = FileModificationTime(file.Get());
    if (!*gedcomTime || !time || *time != **gedcomTime) return nullptr;
  }
  auto index = std::make_unique<NameIndex>();
  index->name = name;
  if (!LoadNameIndex(file.Get(), index.get())) return nullptr;
  return index;
}

std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Reads the people of one range of a surname, one at a time, with the tail of each one's sort key
// (WriteKeyTail, behind the surname all share) made again from the entry as the build made it.
class RangeCursor {
 public:
  RangeCursor(const NameIndex& index, std::uint64_t first, std::uint64_t count)
      : form_(index.form), reader_(index.mapping.Data(), index.mapping.Size()), left_(count) {
    reader_.Seek(first);
  }

  // Moves to the next person (and makes its key when `keyed`); false at the end of the range, or
  // with `failed` set when the entry is damaged.
  bool Advance(bool keyed) {
    if (left_ == 0) return false;
    --left_;
    person = NamePerson{};
    if (!ReadPersonEntry(reader_, &person)) {
      failed = true;
      return false;
    }
    if (keyed) MakeKey();
    return true;
  }

  // The key's tail behind its first byte (a 0), which all tails share.
  [[nodiscard]] std::string_view Tail() const { return std::string_view(tail_).substr(1); }

  NamePerson person;
  // The tail's bytes 1 to 16 as two big-endian words, 0 behind its end: most comparisons look at
  // them alone.
  std::uint64_t head[2] = {};
  bool failed = false;

 private:
  void MakeKey() {
    // Only the given names are folded, part by part, as the build folds them when it cannot
    // fold the name as a whole: the surname, which all share, is not part of the tail.
    KeyParts parts;
    parts.parts = SplitName(person.name);
    const std::size_t room = person.name.size() + person.id.size() + 8;
    tail_.resize(room);
    RecordWriter writer(tail_);
    WriteKeyTail({person.name, person.birthDate, person.id}, form_, parts, /*foldedName=*/{},
                 writer);
    tail_.resize(writer.Written());
    head[0] = SortKeyWord(Tail(), 0);
    head[1] = SortKeyWord(Tail(), 8);
  }

  NameTextForm form_;
  ByteReader reader_;
  std::uint64_t left_;
  std::string tail_;
};

}  // namespace

NameTextForm NameTextFormOf(const GedcomDatabase& db) {
  if (db.utf8) return NameTextForm::kUtf8;
  if (db.charsetName == "ISO-8859-1" || db.charsetName == "windows-1252") {
    return NameTextForm::kLatin1;
  }
  return NameTextForm::kCodePage850;
}

bool BuildNameIndex(GedcomDatabase& db, const std::string& ndxName,
                    const NameIndexOptions& options) {
  // Read before the pass: a change of the GEDCOM file while it is read leaves the new index with
  // an older time than the file, so the next open builds it again.
  const std::optional<FileTime> gedcomTime = FileModificationTime(db.file->Handle());
  RemoveAbandonedIndexTemps(ndxName);
  // Temporary files carry the process id, so that processes building at once never share one.
  const std::string prefix = ndxName + "." + CardToText(static_cast<std::uint64_t>(getpid()));
  const std::string built = prefix + ".new";
  ScopedFile out(CreateFresh(built));
  if (!out.IsOpen()) return false;
  DiskFlusher flusher(out.Get());
  const bool written = WriteNameIndex(db, prefix, out.Get(), options, flusher);
  // On the disk before its name, so that a crash never leaves an index cut short under it.
  const bool durable = written && flusher.FlushAndStop() == 0;
  flusher.Stop();  // the file is closed below
  const bool closed = out.Close() == 0;
  if (!written || !durable || !closed) {
    DeleteFileExact(built);
    return false;
  }
  if (gedcomTime) SetFileModificationTime(built, *gedcomTime);
  if (!RenameFile(built, ndxName)) {
    DeleteFileExact(built);
    return false;
  }
  return true;
}

std::unique_ptr<NameIndex> OpenNameIndex(GedcomDatabase& db, const NameIndexOptions& options) {
  if (db.index == nullptr || !IsBufferedFileOpen(db.file.get())) return nullptr;
  const std::string& gedcomName = db.index->gedcomName;
  const std::string name = gedcomName.substr(0, gedcomName.size() - 4) + ".NDX";
  const std::optional<FileTime> gedcomTime = FileModificationTime(db.file->Handle());
  if (auto index = OpenNameIndexFile(name, &gedcomTime)) return index;
  // A GEDCOM file that was replaced since this process opened it gets a private index below: the
  // name belongs to the index of the new file.
  if (IsOpenFileNamed(db.file->Handle(), gedcomName) && BuildNameIndex(db, name, options)) {
    // The index just built, whatever its time: a GEDCOM file changed during the build is
    // indexed again by the next request.
    if (auto index = OpenNameIndexFile(name, nullptr)) return index;
  }
  // A data directory where nothing can be written: a private index in the temporary directory,
  // mapped and removed at once.
  const std::string fallback =
      TemporaryDirectory() + "/tolvar-" + CardToText(static_cast<std::uint64_t>(getpid())) + ".NDX";
  if (!BuildNameIndex(db, fallback, options)) return nullptr;
  auto index = OpenNameIndexFile(fallback, nullptr);
  DeleteFileExact(fallback);
  return index;
}

bool SurnameAt(const NameIndex& index, std::uint64_t i, NameSurname* surname) {
  if (i >= index.surnameCount) return false;
  ByteReader reader(index.mapping.Data(), index.mapping.Size());
  reader.Seek(index.slotsOffset + i * 8);
  std::uint64_t at = 0;
  if (!reader.Number(8, &at)) return false;
  reader.Seek(at);
  std::uint64_t firstRange = 0;
  std::uint64_t rangeCount = 0;
  std::uint64_t personCount = 0;
  std::string_view prefix;
  if (!reader.Number(8, &firstRange) || !reader.Number(4, &rangeCount) ||
      !reader.Number(4, &personCount) || !reader.Text(&prefix) || !reader.Text(&surname->display)) {
    return false;
  }
  const std::size_t zero = prefix.find('\0', 1);
  if (prefix.empty() || zero == std::string_view::npos) return false;
  if (firstRange < index.rangesOffset || firstRange > index.rangesEnd ||
      (index.rangesEnd - firstRange) / kRangeBytes < rangeCount) {
    return false;
  }
  surname->key = prefix.substr(zero + 1);
  surname->firstRange = firstRange;
  surname->rangeCount = static_cast<std::uint32_t>(rangeCount);
  surname->personCount = static_cast<std::uint32_t>(personCount);
  return true;
}

std::optional<std::uint64_t> FindSurname(const NameIndex& index, std::string_view surname) {
  const std::string key = FoldCase(TrimBlanks(surname), index.form);
  const SurnameInitial initial = InitialOf(key, index.form);
  std::string sought;
  sought.push_back(static_cast<char>(initial.initialClass));
  sought += initial.text;
  sought.push_back('\0');
  sought += key;
  std::uint64_t lo = 0;
  std::uint64_t hi = index.surnameCount;
  ByteReader reader(index.mapping.Data(), index.mapping.Size());
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    reader.Seek(index.slotsOffset + mid * 8);
    std::uint64_t at = 0;
    std::string_view prefix;
    if (!reader.Number(8, &at)) return std::nullopt;
    reader.Seek(at + 16);  // behind the first range, the number of ranges and of people
    if (!reader.Text(&prefix)) return std::nullopt;
    if (prefix == sought) return mid;
    if (prefix < sought) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

std::string InitialLinkText(const NameInitial& initial) {
  switch (initial.initialClass) {
    case InitialClass::kLetter:
      return initial.text;
    case InitialClass::kOther:
      return "#";
    case InitialClass::kNoSurname:
      return "-";
  }
  return {};
}

std::optional<std::size_t> FindInitial(const NameIndex& index, std::string_view text) {
  const std::string folded = FoldCase(TrimBlanks(text), index.form);
  for (std::size_t i = 0; i < index.initials.size(); ++i) {
    if (InitialLinkText(index.initials[i]) == folded) return i;
  }
  return std::nullopt;
}

bool ReadSurnamePeople(const NameIndex& index, const NameSurname& surname,
                       const NamePersonVisitor& visit) {
  // The ranges, each read by a cursor of its own that holds its next person.
  ByteReader table(index.mapping.Data(), index.mapping.Size());
  table.Seek(surname.firstRange);
  std::vector<RangeCursor> ranges;
  ranges.reserve(surname.rangeCount);
  for (std::uint32_t r = 0; r < surname.rangeCount; ++r) {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    if (!table.Number(8, &first) || !table.Number(4, &count) || first > index.rangesOffset) {
      return false;
    }
    ranges.emplace_back(index, first, count);
  }
  // The people of one run are in order already.
  if (ranges.size() == 1) {
    RangeCursor& only = ranges.front();
    while (only.Advance(/*keyed=*/false)) {
      if (!visit(only.person)) return false;
    }
    return !only.failed;
  }
  // Those of several runs are merged by the tails of their sort keys: a heap of the ranges by
  // their next person, of equal keys the earlier range (earlier in the file) first. Each person's
  // key is made once, when it becomes its range's next, and nothing grows with the surname: a
  // page of thousands of people takes no fresh memory, whose pages the system would have to
  // clear one by one.
  const auto after = [&ranges](std::size_t a, std::size_t b) {
    const RangeCursor& x = ranges[a];
    const RangeCursor& y = ranges[b];
    if (x.head[0] != y.head[0]) return x.head[0] > y.head[0];
    if (x.head[1] != y.head[1]) return x.head[1] > y.head[1];
    const int order = x.Tail().compare(y.Tail());
    return order != 0 ? order > 0 : a > b;
  };
  std::vector<std::size_t> heap;
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    if (ranges[r].Advance(/*keyed=*/true)) heap.push_back(r);
    if (ranges[r].failed) return false;
  }
  std::make_heap(heap.begin(), heap.end(), after);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), after);
    RangeCursor& next = ranges[heap.back()];
    if (!visit(next.person)) return false;
    if (next.Advance(/*keyed=*/true)) {
      std::push_heap(heap.begin(), heap.end(), after);
    } else {
      if (next.failed) return false;
      heap.pop_back();
    }
  }
  return true;
}
