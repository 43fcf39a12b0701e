// Reading the name index: its header and initials when it is opened, the directory of one
// initial, the row of one surname, all people in order.
#include "names/name_index.h"

#include <algorithm>

#include "foundation/bounded_text.h"
#include "names/name_index_file.h"

namespace {

// The bytes [at, at + size) of the index in `*out`; false when the index does not hold them.
bool ReadBytes(const NameIndex& index, std::uint64_t at, std::uint64_t size, std::string* out) {
  // The bounds test comes first because offsets and sizes can come from the file itself. Testing
  // `at` before subtracting keeps the unsigned difference from wrapping, and no sum is formed that
  // could overflow. With an index of 100 bytes, at 90 and size 20 are refused because 20 > 10.
  if (at > index.size || size > index.size - at) return false;
  // An index without an open file was built in memory, so its bytes are all in index.bytes.
  if (!index.file.IsOpen()) {
    out->assign(index.bytes, static_cast<std::size_t>(at), static_cast<std::size_t>(size));
    return true;
  }
  out->resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  // A short read counts as a failure, or the parsers would take the zero bytes left by resize for
  // data.
  return ReadAt(index.file.Get(), at, out->data(), out->size(), &got) == 0 && got == size;
}

// A damaged part of the index: the page says that a read failed, and the file is removed (when
// it is still the one under the name), so that the next request builds it anew.
bool Damaged(const NameIndex& index) {
  // The result is false in every case, so that callers can report the damage and leave with one
  // return statement.
  NoteDatabaseReadFailed();
  if (index.file.IsOpen() && IsOpenFileNamed(index.file.Get(), index.name)) {
    DeleteFileExact(index.name);
  }
  return false;
}

// Reads the header and the initials; false when the index is not whole.
bool LoadHeader(NameIndex* index) {
  std::string bytes;
  // A failure in this function is not passed to Damaged: the loaders only return null, with no
  // read failure noted and no file removed here.
  if (!ReadBytes(*index, 0, kNameIndexHeaderSize, &bytes) ||
      std::string_view(bytes).substr(0, kNameIndexMagic.size()) != kNameIndexMagic) {
    return false;
  }
  ByteReader reader(std::string_view(bytes).substr(kNameIndexMagic.size()));
  std::uint64_t initialsOffset = 0;
  std::uint64_t fileSize = 0;
  std::uint64_t form = 0;
  if (!reader.Number(8, &index->personCount) || !reader.Number(8, &index->surnameCount) ||
      !reader.Number(8, &index->peopleEnd) || !reader.Number(8, &initialsOffset) ||
      !reader.Number(8, &fileSize) || !reader.Number(8, &form) ||
      !reader.Number(8, &index->postingsOffset) || !reader.Number(8, &index->wordsOffset) ||
      !reader.Number(8, &index->wordCount)) {
    return false;
  }
  // The recorded size must equal the real one, which refuses a file cut short or grown. The chain
  // of comparisons establishes header size <= peopleEnd <= initialsOffset <= postingsOffset <=
  // wordsOffset <= fileSize, and later unsigned subtractions rely on that order. The form is
  // range-checked here, before it is cast to the enumeration.
  if (fileSize != index->size || form > static_cast<std::uint64_t>(NameTextForm::kCodePage850) ||
      index->peopleEnd < kNameIndexHeaderSize || index->peopleEnd > initialsOffset ||
      initialsOffset > index->postingsOffset || index->postingsOffset > index->wordsOffset ||
      index->wordsOffset > fileSize ||
      (index->wordsOffset - index->postingsOffset) % kPostingSize != 0 ||
      !ReadBytes(*index, initialsOffset, index->postingsOffset - initialsOffset, &bytes)) {
    return false;
  }
  index->form = static_cast<NameTextForm>(form);
  ByteReader initials(bytes);
  std::uint64_t count = 0;
  if (!initials.Number(4, &count)) return false;
  index->initials.clear();
  std::uint64_t surnames = 0;
  std::uint64_t people = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    NameInitial initial;
    std::uint64_t initialClass = 0;
    std::string_view text;
    // Each initial must begin where the one before it ended: with 3 and 5 surnames, firstSurname
    // must be 0 and then 3. Surname numbers therefore have no gaps or overlaps, which SurnameAt
    // relies on. The directory must lie between peopleEnd and initialsOffset.
    if (!initials.Number(1, &initialClass) || !initials.Text(&text) ||
        !initials.Number(8, &initial.firstSurname) || !initials.Number(8, &initial.surnameCount) ||
        !initials.Number(8, &initial.personCount) ||
        !initials.Number(8, &initial.directoryOffset) ||
        !initials.Number(8, &initial.directoryBytes) ||
        initialClass > static_cast<std::uint64_t>(InitialClass::kNoSurname) ||
        initial.firstSurname != surnames || initial.directoryOffset < index->peopleEnd ||
        initial.directoryOffset > initialsOffset ||
        initial.directoryBytes > initialsOffset - initial.directoryOffset) {
      return false;
    }
    initial.initialClass = static_cast<InitialClass>(initialClass);
    initial.text.assign(text);
    surnames += initial.surnameCount;
    people += initial.personCount;
    index->initials.push_back(std::move(initial));
  }
  // The initials must use up their block exactly and add up to the header's totals.
  return initials.AtEnd() && surnames == index->surnameCount && people == index->personCount;
}

// Walks the people of the row `bytes`, which holds `count` entries exactly.
bool WalkPeople(std::string_view bytes, std::uint64_t count, const NamePersonVisitor& visit,
                bool* damaged) {
  ByteReader reader(bytes);
  NamePerson person;
  for (std::uint64_t i = 0; i < count; ++i) {
    // Both an unreadable entry and a visitor that stops give false; only the first sets *damaged.
    // A stopping visitor leaves it untouched, so the caller must set it to false beforehand.
    if (!ReadPersonEntry(reader, &person)) {
      *damaged = true;
      return false;
    }
    if (!visit(person)) return false;
  }
  *damaged = !reader.AtEnd();
  return !*damaged;
}

}  // namespace

std::unique_ptr<NameIndex> LoadNameIndexFile(FileHandle h, const std::string& name) {
  auto index = std::make_unique<NameIndex>();
  index->name = name;
  // The size and the file must both be set before LoadHeader, because ReadBytes uses them. The
  // index owns the handle from Reset on, so a null result gives up the handle too.
  index->size = GetFileSize(h);
  index->file.Reset(h);
  if (!LoadHeader(index.get())) return nullptr;
  return index;
}

std::unique_ptr<NameIndex> LoadNameIndexBytes(std::string bytes) {
  auto index = std::make_unique<NameIndex>();
  // The size is taken before the move, after which the contents of `bytes` are unspecified.
  index->size = bytes.size();
  index->bytes = std::move(bytes);
  if (!LoadHeader(index.get())) return nullptr;
  return index;
}

NameTextForm NameTextFormOf(const GedcomDatabase& db) {
  // The UTF-8 flag wins over the character set's name. The names must match exactly, letter case
  // included; any other name, the empty one included, is read as code page 850.
  if (db.utf8) return NameTextForm::kUtf8;
  if (db.charsetName == "ISO-8859-1" || db.charsetName == "windows-1252") {
    return NameTextForm::kLatin1;
  }
  return NameTextForm::kCodePage850;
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
  // Only the requested text is trimmed and folded. The stored link text is compared as it stands,
  // so a letter is found only if the index holds it in folded form.
  const std::string folded = FoldCase(TrimBlanks(text), index.form);
  for (std::size_t i = 0; i < index.initials.size(); ++i) {
    if (InitialLinkText(index.initials[i]) == folded) return i;
  }
  return std::nullopt;
}

bool ForEachSurname(const NameIndex& index, const NameInitial& initial,
                    const NameSurnameVisitor& visit) {
  std::string bytes;
  if (!ReadBytes(index, initial.directoryOffset, initial.directoryBytes, &bytes)) {
    return Damaged(index);
  }
  ByteReader reader(bytes);
  NameSurname surname;
  for (std::uint64_t i = 0; i < initial.surnameCount; ++i) {
    // The row's range is checked before the visit, so a visitor only receives rows inside the
    // person entries. The same NameSurname is refilled for each entry, so a visitor that wants to
    // keep one must copy it.
    if (!ReadSurnameEntry(reader, &surname) || surname.peopleOffset < kNameIndexHeaderSize ||
        surname.peopleOffset > index.peopleEnd ||
        surname.peopleBytes > index.peopleEnd - surname.peopleOffset) {
      return Damaged(index);
    }
    if (!visit(surname)) return false;
  }
  // Bytes left over after the last surname are damage too, noticed only when every surname has
  // already been visited.
  return reader.AtEnd() || Damaged(index);
}

bool SurnameAt(const NameIndex& index, std::uint64_t i, NameSurname* surname) {
  for (const NameInitial& initial : index.initials) {
    // The first test keeps the subtraction from wrapping. With initials covering 0 to 2 and 3 to
    // 7, number 4 skips the first (4 - 0 >= 3) and falls in the second (4 - 3 < 5), where the walk
    // counts up from 3.
    if (i < initial.firstSurname || i - initial.firstSurname >= initial.surnameCount) continue;
    std::uint64_t at = initial.firstSurname;
    bool found = false;
    // The walk's own result is ignored because it is also false when the visitor stops at the
    // entry it wanted; `found` tells the two apart.
    ForEachSurname(index, initial, [&](const NameSurname& entry) {
      if (at++ != i) return true;
      *surname = entry;
      found = true;
      return false;
    });
    return found;
  }
  return false;
}

std::optional<std::uint64_t> FindSurname(const NameIndex& index, std::string_view surname,
                                         NameSurname* found) {
  const std::string key = FoldCase(TrimBlanks(surname), index.form);
  // The initial is derived from the folded key, so only that initial's directory has to be read.
  const SurnameInitial initial = InitialOf(key, index.form);
  for (const NameInitial& candidate : index.initials) {
    if (candidate.initialClass != initial.initialClass || candidate.text != initial.text) continue;
    std::optional<std::uint64_t> number;
    std::uint64_t at = candidate.firstSurname;
    ForEachSurname(index, candidate, [&](const NameSurname& entry) {
      if (entry.key == key) {
        number = at;
        if (found != nullptr) *found = entry;
        return false;
      }
      ++at;
      return true;
    });
    // No other initial is tried after this one. Damage met before a match also ends in nullopt,
    // but Damaged has then noted the failed read.
    return number;
  }
  return std::nullopt;
}

bool ReadSurnamePeople(const NameIndex& index, const NameSurname& surname,
                       const NamePersonVisitor& visit) {
  std::string bytes;
  bool damaged = false;
  // ReadBytes has to come first: once it succeeds, offset and length lie within the index, so the
  // sum on the next line cannot overflow.
  if (!ReadBytes(index, surname.peopleOffset, surname.peopleBytes, &bytes) ||
      surname.peopleOffset + surname.peopleBytes > index.peopleEnd) {
    return Damaged(index);
  }
  if (WalkPeople(bytes, surname.personCount, visit, &damaged)) return true;
  return damaged ? Damaged(index) : false;
}

bool ReadGivenWords(const NameIndex& index, std::vector<NameGivenWord>* words) {
  words->clear();
  std::string bytes;
  if (!ReadBytes(index, index.wordsOffset, index.size - index.wordsOffset, &bytes)) {
    return Damaged(index);
  }
  // The division leaves no remainder, since LoadHeader refuses a postings area that is not a
  // multiple of kPostingSize.
  const std::uint64_t postings = (index.wordsOffset - index.postingsOffset) / kPostingSize;
  ByteReader reader(bytes);
  for (std::uint64_t i = 0; i < index.wordCount; ++i) {
    NameGivenWord word;
    std::string_view text;
    // Words must rise strictly, so a repeated or misplaced word is damage: "ada" then "ann"
    // passes, "ada" then "ada" does not. After a failure, *words still holds the words read before
    // it.
    if (!reader.Text(&text) || !reader.Number(8, &word.firstPosting) ||
        !reader.Number(8, &word.postingCount) || word.firstPosting > postings ||
        word.postingCount > postings - word.firstPosting ||
        (!words->empty() && !(words->back().word < text))) {
      return Damaged(index);
    }
    word.word.assign(text);
    words->push_back(std::move(word));
  }
  return reader.AtEnd() || Damaged(index);
}

bool ReadPostings(const NameIndex& index, const NameGivenWord& word,
                  std::vector<NamePosting>* postings) {
  std::string bytes;
  // For a word from ReadGivenWords the products stay within the postings area, because its range
  // was checked against the number of postings.
  if (!ReadBytes(index, index.postingsOffset + word.firstPosting * kPostingSize,
                 word.postingCount * kPostingSize, &bytes)) {
    return Damaged(index);
  }
  ByteReader reader(bytes);
  for (std::uint64_t i = 0; i < word.postingCount; ++i) {
    NamePosting posting;
    // An offset equal to peopleEnd is refused, since no entry can begin there. Postings appended
    // before the damage stay in the vector.
    if (!ReadPosting(reader, &posting) || posting.entryOffset < kNameIndexHeaderSize ||
        posting.entryOffset >= index.peopleEnd) {
      return Damaged(index);
    }
    postings->push_back(posting);
  }
  return true;
}

bool ReadPersonAt(const NameIndex& index, std::uint64_t entryOffset,
                  const NamePersonVisitor& visit) {
  if (entryOffset < kNameIndexHeaderSize || entryOffset >= index.peopleEnd) {
    return Damaged(index);
  }
  // Most entries are short: a first read of a few hundred bytes, and the longest an entry can be
  // when that does not hold it.
  constexpr std::uint64_t kFirstRead = 512;
  const std::uint64_t longest = 4 * (kTextLimit + 3) + 3;
  std::string bytes;
  for (const std::uint64_t want : {kFirstRead, longest}) {
    const std::uint64_t size = std::min(index.peopleEnd - entryOffset, want);
    if (!ReadBytes(index, entryOffset, size, &bytes)) return Damaged(index);
    ByteReader reader(bytes);
    NamePerson person;
    // A buffer that is too short and a damaged entry look alike here, so a failure of the first
    // read only leads to the longer one. The visitor's false is passed on without being treated as
    // damage.
    if (ReadPersonEntry(reader, &person)) return visit(person);
    // A read smaller than wanted already reached peopleEnd, so a longer one would bring nothing
    // new. For an entry starting 200 bytes before the end, the loop stops after the first try.
    if (size < want) break;
  }
  return Damaged(index);
}

bool ForEachPerson(const NameIndex& index, const NamePersonVisitor& visit) {
  // The people in pieces of about a megabyte, each ending at a person's end: the last entry a
  // piece holds only in part is read again at the start of the next.
  constexpr std::uint64_t kPiece = 1 << 20;
  std::string bytes;
  std::uint64_t at = kNameIndexHeaderSize;
  std::uint64_t seen = 0;
  while (at < index.peopleEnd) {
    // A person entry takes at most 3 + 4 * (3 + kTextLimit) bytes.
    const std::uint64_t size = std::min(index.peopleEnd - at, kPiece + 4 * (kTextLimit + 3) + 3);
    if (!ReadBytes(index, at, size, &bytes)) return Damaged(index);
    ByteReader reader(bytes);
    NamePerson person;
    std::size_t used = 0;
    // The test looks at where the last entry ended. An entry from 1048500 to 1048700 passes kPiece
    // (1048576), ends the piece, and the next one starts at 1048700.
    while (used < kPiece && !reader.AtEnd()) {
      if (!ReadPersonEntry(reader, &person)) return Damaged(index);
      used = reader.At();
      ++seen;
      if (!visit(person)) return false;
    }
    at += used;
  }
  // The entries can all parse and still differ in number from the header's count; that is damage,
  // found only after the visits.
  return seen == index.personCount || Damaged(index);
}
