#include "names/name_index_build.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "foundation/output_sink.h"
#include "foundation/wide_number.h"
#include "gedcom/index_temp_files.h"
#include "names/name_index_file.h"
#include "names/name_search.h"
#include "names/record_sorter.h"

namespace {

// Where the index is written: its file, or a text in memory.
struct Target {
  FileHandle file = NoHandle;
  std::string* bytes = nullptr;
  std::string tempPrefix;  // the names of run files and the directory's file; empty in memory
};

// Takes the people in the order of the surname pages and writes each person's entry, surname by
// surname, to the index; the directory entry of each surname and the initials are collected on
// the way.
class IndexWriter {
 public:
  IndexWriter(OutputSink& out, OutputSink& directory, NameTextForm form, RecordSorter& words)
      : out_(out), directory_(directory), form_(form), words_(words) {}

  // False when the words of the person's given names could not be filed.
  bool Person(std::string_view surnameKey, std::string_view entry) {
    if (open_ == 0 || surnameKey != surname_.key) {
      EndSurname();
      StartSurname(surnameKey);
    }
    ByteReader reader(entry);
    NamePerson person;
    if (ReadPersonEntry(reader, &person)) {
      if (!hasSmallLetter_) {
        // Of the ways the data writes a surname, the first with a small letter is shown, else
        // the first.
        const std::string_view written = SurnameOfName(person.name);
        hasSmallLetter_ = FoldCase(written, form_) != written;
        if (surname_.personCount == 0 || hasSmallLetter_) surname_.display.assign(written);
      }
      if (!FileGivenWords(person, entry)) return false;
    }
    out_.Write(entry);
    written_ += entry.size();
    surname_.peopleBytes += entry.size();
    ++surname_.personCount;
    ++personCount_;
    return true;
  }

  // Ends the last surname; gives the bytes written so far (the end of the person entries).
  std::uint64_t EndPeople() {
    EndSurname();
    EndInitial();
    return written_;
  }

  // The initials, with their directory at `directoryOffset` of the file.
  void PutInitials(std::string* out, std::uint64_t directoryOffset) const {
    PutLittleEndian(out, initials_.size(), 4);
    for (const NameInitial& initial : initials_) {
      out->push_back(static_cast<char>(initial.initialClass));
      PutText(out, initial.text);
      PutLittleEndian(out, initial.firstSurname, 8);
      PutLittleEndian(out, initial.surnameCount, 8);
      PutLittleEndian(out, initial.personCount, 8);
      PutLittleEndian(out, directoryOffset + initial.directoryOffset, 8);
      PutLittleEndian(out, initial.directoryBytes, 8);
    }
  }

  [[nodiscard]] std::uint64_t PersonCount() const { return personCount_; }
  [[nodiscard]] std::uint64_t SurnameCount() const { return surnameCount_; }
  [[nodiscard]] std::uint64_t DirectoryBytes() const { return directoryWritten_; }

  static constexpr std::uint64_t kFirstPerson = kNameIndexHeaderSize;

 private:
  void StartSurname(std::string_view key) {
    surname_ = NameSurname{};
    surname_.key.assign(key);  // here the whole sort key of the surname
    surname_.peopleOffset = written_;
    hasSmallLetter_ = false;
    open_ = 1;
    // The key begins with the initial's class and text up to a 0 byte.
    const auto initialClass = static_cast<InitialClass>(key.front());
    const std::string_view text = key.substr(1, key.find('\0', 1) - 1);
    if (initials_.empty() || initial_.initialClass != initialClass || initial_.text != text) {
      EndInitial();
      initial_ = NameInitial{};
      initial_.initialClass = initialClass;
      initial_.text.assign(text);
      initial_.firstSurname = surnameCount_;
      initial_.directoryOffset = directoryWritten_;
      initials_.push_back(initial_);
    }
  }

  // Files each word of the person's given names once, as the search folds and splits them (the
  // entry's offset in the key behind the word, so that the postings of a word come in the order
  // of the surname pages), with the person's privacy facts.
  bool FileGivenWords(const NamePerson& person, std::string_view entry) {
    // Into one buffer for every person: folding never makes a text longer.
    folded_.resize(person.name.size());
    folded_.resize(FoldCaseInto(person.name, form_, folded_));
    SplitNameWords(folded_, &surnameWords_, &givenWords_);
    std::sort(givenWords_.begin(), givenWords_.end());
    givenWords_.erase(std::unique(givenWords_.begin(), givenWords_.end()), givenWords_.end());
    // The entry's flags and earliest year are its first three bytes.
    const std::string_view facts = entry.substr(0, 3);
    for (const std::string_view word : givenWords_) {
      wordKey_.assign(word);
      wordKey_.push_back('\0');
      for (int shift = 56; shift >= 0; shift -= 8) {
        wordKey_.push_back(static_cast<char>(written_ >> shift));
      }
      if (!words_.Add(wordKey_, facts)) return false;
    }
    return true;
  }

  void EndSurname() {
    if (open_ == 0) return;
    open_ = 0;
    std::string entry;
    PutLittleEndian(&entry, surname_.peopleOffset, 8);
    PutLittleEndian(&entry, surname_.peopleBytes, 8);
    PutLittleEndian(&entry, surname_.personCount, 4);
    PutText(&entry, surname_.key);
    PutText(&entry, surname_.display);
    directory_.Write(entry);
    directoryWritten_ += entry.size();
    ++surnameCount_;
    ++initial_.surnameCount;
    initial_.personCount += surname_.personCount;
  }

  void EndInitial() {
    if (initials_.empty()) return;
    initial_.directoryBytes = directoryWritten_ - initial_.directoryOffset;
    initials_.back() = initial_;
  }

  OutputSink& out_;
  OutputSink& directory_;
  NameTextForm form_;
  std::uint64_t written_ = kFirstPerson;
  std::uint64_t directoryWritten_ = 0;
  std::uint64_t personCount_ = 0;
  std::uint64_t surnameCount_ = 0;
  NameSurname surname_;
  int open_ = 0;  // 1 while a surname has people not yet in the directory
  bool hasSmallLetter_ = false;
  NameInitial initial_;
  std::vector<NameInitial> initials_;
  RecordSorter& words_;
  std::string folded_;
  std::string wordKey_;
  std::vector<std::string_view> surnameWords_;
  std::vector<std::string_view> givenWords_;
};

// How many given-name words and postings WriteGivenWords wrote.
struct GivenWordCounts {
  std::uint64_t words = 0;
  std::uint64_t postings = 0;
};

// Writes the postings of the given-name words (sorted by word, then entry offset) to `out`, and
// their words into `*directory`; nullopt when the sort failed.
std::optional<GivenWordCounts> WriteGivenWords(RecordSorter& words, OutputSink& out,
                                               std::string* directory) {
  std::uint64_t wordCount = 0;
  std::uint64_t postings = 0;
  std::string current;
  std::uint64_t first = 0;
  bool open = false;
  const auto endWord = [&] {
    if (!open) return;
    PutText(directory, current);
    PutLittleEndian(directory, first, 8);
    PutLittleEndian(directory, postings - first, 8);
    ++wordCount;
  };
  std::string posting;
  const bool sorted = words.Finish([&](std::string_view key, std::string_view facts) {
    // The word, a 0 byte, the entry's offset in 8 bytes, big-endian.
    if (key.size() < 9 || facts.size() != 3) return false;
    const std::string_view word = key.substr(0, key.size() - 9);
    if (!open || word != current) {
      endWord();
      current.assign(word);
      first = postings;
      open = true;
    }
    std::uint64_t offset = 0;
    for (std::size_t i = key.size() - 8; i < key.size(); ++i) {
      offset = offset << 8 | static_cast<unsigned char>(key[i]);
    }
    posting.clear();
    PutLittleEndian(&posting, offset, 8);
    posting.append(facts);
    out.Write(posting);
    ++postings;
    return true;
  });
  if (!sorted) return std::nullopt;
  endWord();
  return GivenWordCounts{wordCount, postings};
}

// Copies the file `h` from its start to `out`; false on a failed read.
bool CopyFileTo(FileHandle h, std::uint64_t size, OutputSink& out) {
  std::string piece(std::min<std::uint64_t>(size, 1 << 20), '\0');
  for (std::uint64_t at = 0; at < size;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - at));
    std::size_t got = 0;
    if (ReadAt(h, at, piece.data(), want, &got) != 0 || got != want) return false;
    out.Write(std::string_view(piece.data(), got));
    at += got;
  }
  return true;
}

bool WriteNameIndex(GedcomDatabase& db, const Target& target, const NameIndexOptions& options) {
  const NameTextForm form = NameTextFormOf(db);
  RecordSorter sorter(target.tempPrefix, SortLimits{options.memoryBytes, options.mergeFanIn});
  std::string key;
  std::string payload;
  const bool scanned = ScanIndividualNames(
      db,
      [&](const NameRecord& record) {
        const std::size_t surnameKeyLength =
            PersonSortKey(record.name, record.birthDate, record.id, form, &key);
        payload.clear();
        PutLittleEndian(&payload, surnameKeyLength, 2);
        PutPersonEntry(&payload, record);
        return sorter.Add(key, payload);
      });
  if (!scanned) return false;

  OutputSink out = target.file != NoHandle ? OutputSink(target.file) : OutputSink(target.bytes);
  out.Write(std::string(kNameIndexHeaderSize, '\0'));  // the header, written at the end
  // The directory is written beside the people and copied behind them at the end.
  BuildTempFiles temps(target.tempPrefix);
  ScopedFile directoryFile;
  std::string directoryBytes;
  if (target.file != NoHandle) {
    std::string name;
    directoryFile.Reset(temps.Create(&name));
    if (!directoryFile.IsOpen()) return false;
  }
  OutputSink directory =
      directoryFile.IsOpen() ? OutputSink(directoryFile.Get()) : OutputSink(&directoryBytes);
  RecordSorter words(target.tempPrefix.empty() ? std::string() : target.tempPrefix + ".words",
                     SortLimits{options.memoryBytes, options.mergeFanIn});
  IndexWriter writer(out, directory, form, words);
  const bool merged = sorter.Finish([&](std::string_view sortKey, std::string_view record) {
    ByteReader reader(record);
    std::uint64_t surnameKeyLength = 0;
    if (!reader.Number(2, &surnameKeyLength) || surnameKeyLength > sortKey.size()) return false;
    return writer.Person(sortKey.substr(0, surnameKeyLength), record.substr(2));
  });
  const std::uint64_t peopleEnd = writer.EndPeople();
  if (!merged || !directory.Finish()) return false;
  if (directoryFile.IsOpen()) {
    if (!CopyFileTo(directoryFile.Get(), writer.DirectoryBytes(), out)) return false;
  } else {
    out.Write(directoryBytes);
  }
  std::string initials;
  writer.PutInitials(&initials, peopleEnd);
  out.Write(initials);
  const std::uint64_t initialsOffset = peopleEnd + writer.DirectoryBytes();
  const std::uint64_t postingsOffset = initialsOffset + initials.size();
  std::string wordDirectory;
  const std::optional<GivenWordCounts> given = WriteGivenWords(words, out, &wordDirectory);
  if (!given) return false;
  out.Write(wordDirectory);
  if (!out.Finish()) return false;
  const std::uint64_t wordsOffset = postingsOffset + given->postings * kPostingSize;
  const std::uint64_t end = wordsOffset + wordDirectory.size();

  std::string header(kNameIndexMagic);
  PutLittleEndian(&header, writer.PersonCount(), 8);
  PutLittleEndian(&header, writer.SurnameCount(), 8);
  PutLittleEndian(&header, peopleEnd, 8);
  PutLittleEndian(&header, initialsOffset, 8);
  PutLittleEndian(&header, end, 8);
  PutLittleEndian(&header, static_cast<std::uint64_t>(form), 8);
  PutLittleEndian(&header, postingsOffset, 8);
  PutLittleEndian(&header, wordsOffset, 8);
  PutLittleEndian(&header, given->words, 8);
  if (target.file != NoHandle) return WriteAt(target.file, 0, header.data(), header.size()) == 0;
  target.bytes->replace(0, header.size(), header);
  return true;
}

// Creates a new file under `name`, replacing one left behind by an earlier process with the same
// id.
FileHandle CreateFresh(const std::string& name) {
  bool existed = false;
  FileHandle h = CreateNewFileExact(name, &existed);
  if (h == NoHandle && existed && DeleteFileExact(name)) h = CreateNewFileExact(name, &existed);
  return h;
}

}  // namespace

bool BuildNameIndexInMemory(GedcomDatabase& db, const NameIndexOptions& options,
                            std::string* bytes) {
  bytes->clear();
  return WriteNameIndex(db, Target{.file = NoHandle, .bytes = bytes, .tempPrefix = {}}, options);
}

NameIndexBuild BuildNameIndexFile(GedcomDatabase& db, const std::string& ndxName,
                                  const NameIndexOptions& options) {
  // Read before the pass: a change of the GEDCOM file while it is read leaves the new index with
  // an older time than the file, so the next open builds it again.
  const std::optional<FileTime> gedcomTime = FileModificationTime(db.file->Handle());
  RemoveAbandonedIndexTemps(ndxName);
  // Temporary files carry the process id, so that processes never share one.
  const std::string prefix = ndxName + "." + CardToText(static_cast<std::uint64_t>(getpid()));
  const std::string built = prefix + ".new";
  ScopedFile out(CreateFresh(built));
  if (!out.IsOpen()) return NameIndexBuild::kCannotWrite;
  const bool written = WriteNameIndex(
      db, Target{.file = out.Get(), .bytes = nullptr, .tempPrefix = prefix}, options);
  // On the disk before it gets its name, so that a crash never leaves an index cut short under it.
  const bool durable = written && FlushFile(out.Get()) == 0;
  const bool closed = out.Close() == 0;
  if (!durable || !closed || (gedcomTime && SetFileModificationTime(built, *gedcomTime) != 0) ||
      !RenameFile(built, ndxName)) {
    DeleteFileExact(built);
    return NameIndexBuild::kFailed;
  }
  return NameIndexBuild::kDone;
}
