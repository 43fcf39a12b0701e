#include "gedcom/name_index.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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
  ByteReader ranges(index.mapping.Data(), index.mapping.Size());
  ranges.Seek(surname.firstRange);
  ByteReader entries(index.mapping.Data(), index.mapping.Size());
  const auto readRange = [&](const auto& take) {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    if (!ranges.Number(8, &first) || !ranges.Number(4, &count) || first > index.rangesOffset) {
      return false;
    }
    entries.Seek(first);
    for (std::uint64_t i = 0; i < count; ++i) {
      NamePerson person;
      if (!ReadPersonEntry(entries, &person) || !take(person)) return false;
    }
    return true;
  };
  // The people of one run are in order already.
  if (surname.rangeCount == 1) return readRange(visit);
  // Those of several runs are merged by the tails of their sort keys (WriteKeyTail, behind the
  // surname all share), made again from their entries as the build made them; of equal keys the
  // person of the earlier range, which is earlier in the file, comes first.
  struct KeyedPerson {
    NamePerson person;
    // The tail's bytes 1 to 16 (behind its 0) as two big-endian words, 0 behind its end: most
    // comparisons look at them alone.
    std::uint64_t head[2] = {};
    std::size_t tailAt = 0;  // the tail's bytes from 1 on in `tails`
    std::size_t tailLength = 0;
  };
  std::vector<KeyedPerson> people;
  people.reserve(surname.personCount);
  std::vector<std::size_t> rangeEnds;
  std::string tails;
  std::string foldedName;
  const auto keyed = [&](const NamePerson& person) {
    const KeyParts parts = FindKeyParts(person.name, index.form, &foldedName);
    const std::size_t room = person.name.size() + person.id.size() + 8;
    const std::size_t at = tails.size();
    tails.resize(at + room);
    RecordWriter writer(std::span<char>(tails.data() + at, room));
    WriteKeyTail({person.name, person.birthDate, person.id}, index.form, parts, foldedName, writer);
    tails.resize(at + writer.Written());
    KeyedPerson entry{person, {0, 0}, at + 1, writer.Written() - 1};
    for (std::size_t i = 0; i < 16; ++i) {
      const unsigned byte =
          i < entry.tailLength ? static_cast<unsigned char>(tails[at + 1 + i]) : 0u;
      entry.head[i / 8] = (entry.head[i / 8] << 8) | byte;
    }
    people.push_back(entry);
    return true;
  };
  for (std::uint32_t r = 0; r < surname.rangeCount; ++r) {
    if (!readRange(keyed)) return false;
    rangeEnds.push_back(people.size());
  }
  std::vector<std::size_t> next(surname.rangeCount);  // each range's next person
  for (std::size_t r = 0; r < next.size(); ++r) next[r] = r == 0 ? 0 : rangeEnds[r - 1];
  const auto tail = [&](const KeyedPerson& p) {
    return std::string_view(tails).substr(p.tailAt, p.tailLength);
  };
  // A heap of the ranges by their next person; the first range of equal keys wins.
  const auto after = [&](std::size_t a, std::size_t b) {
    const KeyedPerson& x = people[next[a]];
    const KeyedPerson& y = people[next[b]];
    if (x.head[0] != y.head[0]) return x.head[0] > y.head[0];
    if (x.head[1] != y.head[1]) return x.head[1] > y.head[1];
    const int order = tail(x).compare(tail(y));
    return order != 0 ? order > 0 : a > b;
  };
  std::vector<std::size_t> heap;
  for (std::size_t r = 0; r < next.size(); ++r) {
    if (next[r] != rangeEnds[r]) heap.push_back(r);
  }
  std::make_heap(heap.begin(), heap.end(), after);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), after);
    const std::size_t r = heap.back();
    if (!visit(people[next[r]].person)) return false;
    if (++next[r] == rangeEnds[r]) {
      heap.pop_back();
    } else {
      std::push_heap(heap.begin(), heap.end(), after);
    }
  }
  return true;
}
