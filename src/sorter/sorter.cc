#include "sorter/sorter.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/file_replace.h"
#include "foundation/wide_number.h"
#include "gedcom/buffered_file.h"
#include "gedcom/charset.h"
#include "sorter/input_check.h"
#include "sorter/keyed_records.h"
#include "sorter/normal_records.h"
#include "sorter/read_check.h"
#include "sorter/records.h"
#include "sorter/sort_order.h"
#include "sorter/transcript.h"

namespace {

constexpr std::string_view kArrow = "  -->  ";

// "name (count)".
std::string Counted(std::string_view name, std::uint64_t count) {
  std::string text(name);
  text += " (";
  text += CardToText(count);
  text += ')';
  return text;
}

// A temporary file being written through a buffered sink.
class TempOutput {
 public:
  TempOutput() = default;
  ~TempOutput() {
    sink_.reset();
    if (handle_ != NoHandle) CloseFile(handle_);
  }
  TempOutput(const TempOutput&) = delete;
  TempOutput& operator=(const TempOutput&) = delete;

  // Creates a new temporary file; `*name` receives its name. False (the failure said) when it
  // cannot be created.
  bool Create(SortRun& run, std::string* name) {
    handle_ = run.temps.Create(*name);
    if (handle_ == NoHandle) {
      Say(run.transcript, FailureText("Could not create temporary file " + *name, errno));
      return false;
    }
    name_ = *name;
    sink_ = std::make_unique<OutputSink>(handle_);
    return true;
  }

  // Opens the existing file `name` to write behind its end. False (the failure said) when that
  // fails.
  bool Append(SortRun& run, const std::string& name) {
    handle_ = OpenForAppend(name);
    if (handle_ == NoHandle) {
      Say(run.transcript, FailureText("Could not open " + name, errno));
      return false;
    }
    name_ = name;
    sink_ = std::make_unique<OutputSink>(handle_);
    return true;
  }

  OutputSink& Sink() { return *sink_; }

  // Writes out what is buffered and closes the file, forcing it to the disk when `sync`. False
  // (the failure said) when any write, the flush or the close failed.
  bool Close(SortRun& run, bool sync) {
    const int error = CloseOutputFile(*sink_, handle_, sync);
    sink_.reset();
    handle_ = NoHandle;
    if (error == 0) return true;
    Say(run.transcript, FailureText("Could not write " + name_, error));
    return false;
  }

 private:
  FileHandle handle_ = NoHandle;
  std::unique_ptr<OutputSink> sink_;
  std::string name_;
};

// The records of a temporary file, read one at a time as text.
class RecordSource {
 public:
  // Opens `name` and reads its first line. False (the failure said) when it cannot be opened.
  bool Open(SortRun& run, const std::string& name) {
    name_ = name;
    if (source_.Open(name)) return true;
    Say(run.transcript, FailureText("Could not open " + name, errno));
    return false;
  }

  // The next record into `*text`, or `*atEnd`. False (the failure said) when the file could not
  // be read to its end.
  bool Next(SortRun& run, std::string* text, bool* atEnd) {
    if (source_.Next(text, atEnd)) return true;
    Say(run.transcript, "ERROR: Could not read " + name_);
    return false;
  }

  void Close() { source_.Close(); }

 private:
  NormalRecordSource source_;
  std::string name_;
};

// The records of a keyed temporary file, read one at a time.
class KeyedSource {
 public:
  // Opens `name`. False (the failure said) when it cannot be opened.
  bool Open(SortRun& run, const std::string& name) {
    name_ = name;
    if (reader_.Open(name)) return true;
    Say(run.transcript, FailureText("Could not open " + name, errno));
    return false;
  }

  // Moves to the next record, or `*atEnd`. False (the failure said) when the file could not be
  // read to its end.
  bool Next(SortRun& run, bool* atEnd) {
    if (reader_.Next(atEnd)) return true;
    Say(run.transcript, "ERROR: Could not read " + name_);
    return false;
  }

  [[nodiscard]] const KeyedRecordView& Current() const { return reader_.Current(); }
  void Close() { reader_.Close(); }

 private:
  KeyedRecordReader reader_;
  std::string name_;
};

bool SayCountMismatch(SortRun& run, const std::string& name, std::uint64_t expected) {
  Say(run.transcript, ">> CHECKCOUNT MISMATCH");
  Say(run.transcript,
      "ERROR: " + name + " does not hold the " + CardToText(expected) + " records it should");
  return false;
}

// Reports a line of the input that the sorter cannot keep; false.
bool SayLineProblem(SortRun& run, std::string_view fileName, StreamEncoding encoding,
                    const LineCheck& check) {
  const std::string number = CardToText(check.lineNumber);
  switch (check.problem) {
    case LineProblem::kNone:
      return true;
    case LineProblem::kNoLevel:
      Say(run.transcript,
          "ERROR: Line " + number + " of " + std::string(fileName) + " has no level number");
      break;
    case LineProblem::kTooLong:
      Say(run.transcript, "ERROR: Line " + number + " of " + std::string(fileName) +
                              " is longer than " + CardToText(kLineCapacity) + " characters");
      break;
    case LineProblem::kUnreadable:
      Say(run.transcript,
          "ERROR: Could not read " + std::string(fileName) + " beyond line " + number);
      break;
    case LineProblem::kLossy:
      Say(run.transcript, LossyConversionText(fileName, encoding));
      break;
    case LineProblem::kZeroBytes:
      Say(run.transcript, "ERROR: Line " + number + " of " + std::string(fileName) +
                              " starts with two 0 bytes behind its level number; a sorted file "
                              "starting with it would be read as UTF-32");
      break;
  }
  return false;
}

// Phase 1: the individuals of the input go to one temporary file, all other records to another.
bool SplitInput(SortRun& run, BufferedFile& input, std::string_view fileName,
                std::string* othersName, std::string* indiName, std::uint32_t* count) {
  if (!SayLineProblem(run, fileName, input.Encoding(), CheckLines(input))) return false;
  TempOutput others, individuals;
  if (!others.Create(run, othersName) || !individuals.Create(run, indiName)) return false;
  std::uint32_t level = NoLevel;
  std::string line;
  StartRecords(input, &level, &line);
  *count = 0;
  std::string text;  // an individual in normal form, before its key is put in front
  for (;;) {
    RecordList record;
    bool atEnd = false;
    if (!ReadTopRecord(input, &record, &level, &line, &atEnd)) {
      Say(run.transcript, "ERROR: Could not read " + std::string(fileName));
      return false;
    }
    if (atEnd) break;
    if (RecordTextContains(*record, "INDI")) {
      text.clear();
      OutputSink textSink(&text);
      WriteRecord(textSink, *record);
      WriteKeyedRecord(individuals.Sink(), MakeSortKey(record.get()), text);
      ++*count;
    } else {
      WriteRecord(others.Sink(), *record);
    }
  }
  return others.Close(run, false) && individuals.Close(run, false);
}

// The final pass: header (and submission record), sorted individuals, all other records; the
// result replaces the input.
bool WriteResult(SortRun& run, std::string_view fileName, const std::string& othersName,
                 const std::string& indiName, std::string_view mark) {
  RecordSource others;
  if (!others.Open(run, othersName)) return false;
  std::string outName;
  TempOutput head;
  if (!head.Create(run, &outName)) return false;
  head.Sink().Write(mark);
  std::string record;
  bool atEnd = false;
  if (!others.Next(run, &record, &atEnd)) return false;
  if (!atEnd && NormalRecordLineContains(record, "HEAD")) {
    head.Sink().Write(record);
    if (!others.Next(run, &record, &atEnd)) return false;
    if (!atEnd && NormalRecordLineContains(record, "SUBN")) {
      head.Sink().Write(record);
      if (!others.Next(run, &record, &atEnd)) return false;
    }
  }
  if (!head.Close(run, false)) return false;

  if (!AppendToFile(indiName, outName)) {
    const int error = errno;
    Say(run.transcript, "ERROR: Could not append " + indiName + " to " + outName);
    Say(run.transcript, FailureText("append", error));
    return false;
  }
  run.temps.Delete(indiName);

  TempOutput rest;
  if (!rest.Append(run, outName)) return false;
  while (!atEnd) {
    rest.Sink().Write(record);
    if (!others.Next(run, &record, &atEnd)) return false;
  }
  if (!rest.Close(run, true)) return false;
  others.Close();
  run.temps.Delete(othersName);

  std::string failure;
  if (ReplaceFile(outName, fileName, run.temps, &failure)) return true;
  Say(run.transcript, failure);
  return false;
}

}  // namespace

SortOutcome SortDatabase(std::string_view fileName, OutputSink& transcript) {
  std::unique_ptr<BufferedFile> input = OpenBufferedFile(fileName, true);
  if (!IsBufferedFileOpen(input.get())) {
    Say(transcript, "Sorry, file " + std::string(fileName) + " was not found.");
    return SortOutcome::kNotFound;
  }
  Say(transcript, "");
  Say(transcript, "Sorting file " + std::string(fileName));
  Say(transcript, "Phase 1");

  SortRun run(transcript);
  // A GEDCOM 7 file keeps its UTF-8 byte-order mark in front of the sorted records.
  const bool keepsMark = input->Encoding() == StreamEncoding::Bytes && input->MarkLength() == 3 &&
                         DetectCharset(*input).gedcom7;
  const std::string_view mark = keepsMark ? "\xEF\xBB\xBF" : "";
  std::string othersName, indiName;
  std::uint32_t count = 0;
  bool done = SplitInput(run, *input, fileName, &othersName, &indiName, &count);
  CloseBufferedFile(&input);
  if (done) {
    Say(transcript, "Phase 2");
    done = SortFile(run, indiName, count, RecordForm::kNormal);
  }
  if (done) {
    Say(transcript, "Final pass");
    done = WriteResult(run, fileName, othersName, indiName, mark);
  }
  if (done) return SortOutcome::kSorted;
  run.temps.RemoveAll();
  Say(transcript, "The file " + std::string(fileName) + " was left unchanged.");
  return SortOutcome::kFailed;
}

bool SortFile(SortRun& run, std::string& name, std::uint32_t count, RecordForm output) {
  if (count <= kSortTableSize) return SortInMemory(run, name, count, output);

  KeyedSource source;
  if (!source.Open(run, name)) return false;
  std::string nameA, nameB;
  const std::uint32_t half = count / 2;
  bool atEnd = false;
  {
    TempOutput first;
    if (!first.Create(run, &nameA)) return false;
    for (std::uint32_t i = 0; i < half; ++i) {
      if (!source.Next(run, &atEnd)) return false;
      if (atEnd) break;
      first.Sink().Write(source.Current().bytes);
    }
    if (!first.Close(run, false)) return false;
  }
  std::uint32_t countB = 0;
  {
    TempOutput second;
    if (!second.Create(run, &nameB)) return false;
    for (;;) {
      if (!source.Next(run, &atEnd)) return false;
      if (atEnd) break;
      second.Sink().Write(source.Current().bytes);
      ++countB;
    }
    if (!second.Close(run, false)) return false;
  }
  source.Close();

  Say(run.transcript,
      Counted(name, count).append(kArrow) + Counted(nameA, half) + " + " + Counted(nameB, countB));
  if (count - half != countB) return SayCountMismatch(run, name, count);
  run.temps.Delete(name);
  return SortFile(run, nameA, half, RecordForm::kKeyed) &&
         SortFile(run, nameB, count - half, RecordForm::kKeyed) &&
         MergeFiles(run, nameA, nameB, name, output);
}

bool SortInMemory(SortRun& run, std::string& name, std::uint32_t count, RecordForm output) {
  SayPart(run.transcript, Counted(name, count).append(kArrow));
  if (count > 0) {
    KeyedSource source;
    if (!source.Open(run, name)) return false;
    std::vector<std::string> table;  // the stored bytes of each record
    table.reserve(std::min<std::size_t>(count, kSortTableSize));
    bool overfull = false;  // the file holds more records than the table takes
    for (;;) {
      bool atEnd = false;
      if (!source.Next(run, &atEnd)) return false;
      if (atEnd) break;
      if (table.size() == kSortTableSize) {
        overfull = true;
        break;
      }
      table.emplace_back(source.Current().bytes);
    }
    source.Close();
    if (overfull || table.size() != count) {
      run.transcript.EndLine();
      return SayCountMismatch(run, name, count);
    }
    run.temps.Delete(name);
    std::vector<KeyedRecordView> order(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      // Each held string was read as one whole record, so it parses again.
      [[maybe_unused]] const bool whole = ParseKeyedRecord(table[i], &order[i]);
      assert(whole);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const KeyedRecordView& a, const KeyedRecordView& b) {
                       return CompareKeyedRecords(a, b) < 0;
                     });
    TempOutput sorted;
    if (!sorted.Create(run, &name)) return false;
    for (const KeyedRecordView& record : order) WriteRecordInForm(sorted.Sink(), record, output);
    if (!sorted.Close(run, false)) return false;
  }
  Say(run.transcript, Counted(name, count));
  return true;
}

bool MergeFiles(SortRun& run, const std::string& nameA, const std::string& nameB,
                std::string& outName, RecordForm output) {
  std::string tmp;
  TempOutput out;
  if (!out.Create(run, &tmp)) return false;
  KeyedSource sourceA, sourceB;
  if (!sourceA.Open(run, nameA) || !sourceB.Open(run, nameB)) return false;
  bool endA = false, endB = false;
  if (!sourceA.Next(run, &endA) || !sourceB.Next(run, &endB)) return false;
  std::uint32_t countA = 0, countB = 0;
  // On equal keys the record of A comes first; once one file is exhausted the other's records
  // follow in their order.
  while (!endA || !endB) {
    if (!endA && (endB || CompareKeyedRecords(sourceA.Current(), sourceB.Current()) <= 0)) {
      WriteRecordInForm(out.Sink(), sourceA.Current(), output);
      ++countA;
      if (!sourceA.Next(run, &endA)) return false;
    } else {
      WriteRecordInForm(out.Sink(), sourceB.Current(), output);
      ++countB;
      if (!sourceB.Next(run, &endB)) return false;
    }
  }
  if (!out.Close(run, false)) return false;
  sourceA.Close();
  sourceB.Close();
  run.temps.Delete(nameA);
  run.temps.Delete(nameB);
  outName = tmp;
  Say(run.transcript, Counted(nameA, countA) + " + " + Counted(nameB, countB).append(kArrow) +
                          Counted(tmp, std::uint64_t{countA} + countB));
  return true;
}
