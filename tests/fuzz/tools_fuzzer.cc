// Fuzz target: the sorter and the repair tool on fuzzed files. The input is the GEDCOM file; its
// first byte chooses the tool (and, for the repair tool, whether the header's character set is
// replaced). After each run:
// - a run that failed left the file byte for byte as it was;
// - a file whose UTF-16 or UTF-32 units could not all be converted was refused;
// - a file that was rewritten is read as plain bytes, without a byte-order mark;
// - the sorter kept every line: the texts behind the level numbers are the input's, in another
//   order, with blank lines gone and only empty placeholder lines added;
// - the repair tool kept every line in its place, changed only by its documented repairs (a
//   blank behind "/" in a NAME line removed, a link value put between "@" signs, the header's
//   CHAR value replaced), and only the end-of-file mark as the last line dropped;
// - no temporary file is left in the working directory.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_ops.h"
#include "foundation/output_sink.h"
#include "fuzz_support.h"
#include "gedcom/buffered_file.h"
#include "gedcom/gedcom_lines.h"
#include "repair/repair.h"
#include "repair/repair_line.h"
#include "sorter/sorter.h"

using fuzz_support::Check;

namespace {

const std::string kFileName = "input.ged";
constexpr std::string_view kCharset = "UTF-8";

// True when the working directory holds nothing but the input file.
bool OnlyTheInputIsLeft() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename() != kFileName) return false;
  }
  return true;
}

// How the GEDCOM reader takes a file: its encoding and mark, and whether its conversion had to
// replace or drop units, found by reading it to its end; with its lines, read whole, up to a last
// line of end-of-file characters and 0 bytes alone.
struct Reading {
  StreamEncoding encoding = StreamEncoding::Bytes;
  std::size_t mark = 0;
  bool lossy = false;
  std::vector<std::string> lines;
};

Reading ReadAsTheToolsDo(const std::string& name) {
  Reading reading;
  std::unique_ptr<BufferedFile> file = OpenBufferedFile(name, true);
  Check(IsBufferedFileOpen(file.get()));
  reading.encoding = file->Encoding();
  reading.mark = file->StartOfData();
  std::string line;
  for (;;) {
    file->ReadLine(&line, std::string::npos);
    const bool endMarks =
        !line.empty() && line.find_first_not_of(std::string_view("\x1A\0", 2)) == std::string::npos;
    if (endMarks && file->AtEndOfData()) break;
    reading.lines.push_back(line);
  }
  reading.lossy = file->ConversionWasLossy();
  CloseBufferedFile(&file);
  return reading;
}

// True when the file `name` is read as the plain bytes it holds.
bool IsReadAsPlainBytes(const std::string& name) {
  const Reading reading = ReadAsTheToolsDo(name);
  return reading.encoding == StreamEncoding::Bytes && reading.mark == 0;
}

// The non-empty texts of the file's lines behind their level numbers, counted, as the GEDCOM
// reader gives them.
std::map<std::string, std::size_t> LineTexts(const std::string& name) {
  std::map<std::string, std::size_t> texts;
  std::unique_ptr<BufferedFile> file = OpenBufferedFile(name, true);
  Check(IsBufferedFileOpen(file.get()));
  std::string line;
  for (;;) {
    const std::uint32_t level = ReadGedcomLine(*file, &line);
    if (level == NoLevel) {
      if (line.size() == 1 && line[0] == kEndOfFileMark && file->AtEndOfData()) break;
      continue;  // a blank line: the sorter accepts no other line without level
    }
    if (!line.empty()) ++texts[line];
  }
  CloseBufferedFile(&file);
  return texts;
}

void CheckSorter(std::string_view input) {
  const bool lossy = ReadAsTheToolsDo(kFileName).lossy;
  std::string transcript;
  SortOutcome outcome;
  {
    OutputSink out(&transcript);
    outcome = SortDatabase(kFileName, out);
  }
  Check(outcome != SortOutcome::kNotFound);
  Check(OnlyTheInputIsLeft());
  if (outcome == SortOutcome::kFailed) {
    Check(fuzz_support::ReadWholeFile(kFileName) == input);
    return;
  }
  Check(!lossy);
  // The result has plain lines: "depth text" and CR LF, read as they are.
  const std::string output = fuzz_support::ReadWholeFile(kFileName);
  Check(output.empty() || output.ends_with("\r\n"));
  Check(IsReadAsPlainBytes(kFileName));
  fuzz_support::WriteWholeFile("before.ged", input);
  const std::map<std::string, std::size_t> before = LineTexts("before.ged");
  std::filesystem::remove("before.ged");
  Check(LineTexts(kFileName) == before);
}

// True when `text` starts with `tag`, letters compared without regard to case as tags are.
bool HasTag(std::string_view text, std::string_view tag) {
  if (text.size() < tag.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(text[i]) != tag[i]) return false;
  }
  return true;
}

// True when `repaired` is `line` after the repair its tag allows.
bool IsDocumentedRepair(std::string_view line, std::string_view repaired) {
  const std::string_view tagged = line.substr(FindTagPosition(line));
  if (HasTag(tagged, "NAME") && repaired.size() + 1 == line.size()) {
    for (std::size_t at = 1; at < line.size(); ++at) {
      if (line[at] == ' ' && line[at - 1] == '/' && std::string(line).erase(at, 1) == repaired) {
        return true;
      }
    }
    return false;
  }
  const bool link = HasTag(tagged, "FAMC") || HasTag(tagged, "FAMS") || HasTag(tagged, "HUSB") ||
                    HasTag(tagged, "WIFE") || HasTag(tagged, "CHIL");
  if (link && repaired.size() == line.size() + 2 && repaired.ends_with('@')) {
    for (std::size_t at = 0; at + 1 < repaired.size(); ++at) {
      if (repaired[at] == '@' &&
          std::string(repaired).erase(repaired.size() - 1).erase(at, 1) == line) {
        return true;
      }
    }
  }
  return false;
}

void CheckRepair(std::string_view input, bool replaceCharset) {
  // How the reader takes the input: plain bytes or converted units, and the mark's length.
  const Reading reading = ReadAsTheToolsDo(kFileName);
  const bool plain = reading.encoding == StreamEncoding::Bytes;

  std::string transcript;
  RepairOutcome outcome;
  {
    OutputSink out(&transcript);
    outcome = RepairDatabase(kFileName, replaceCharset ? kCharset : "", out);
  }
  Check(outcome != RepairOutcome::kNotFound);
  Check(OnlyTheInputIsLeft());
  if (outcome == RepairOutcome::kFailed) {
    Check(fuzz_support::ReadWholeFile(kFileName) == input);
    return;
  }
  Check(transcript.empty());
  Check(!reading.lossy);

  // Compared line by line: the lines of plain bytes (after a UTF-8 mark) split here, those of
  // converted UTF-16 and UTF-32 files as the reader gives them.
  std::vector<std::string_view> lines;
  if (plain) {
    lines = fuzz_support::SplitLines(input.substr(reading.mark));
    // A last line of end-of-file characters and 0 bytes alone is the end of the data.
    if (!lines.empty() && !lines.back().empty() &&
        lines.back().find_first_not_of(std::string_view("\x1A\0", 2)) == std::string_view::npos) {
      lines.pop_back();
    }
  } else {
    lines.assign(reading.lines.begin(), reading.lines.end());
  }
  const std::string output = fuzz_support::ReadWholeFile(kFileName);
  Check(output.empty() || output.ends_with("\r\n"));
  Check(IsReadAsPlainBytes(kFileName));
  std::vector<std::string_view> repaired;
  for (std::string_view rest = output; !rest.empty();) {
    const std::size_t end = rest.find("\r\n");
    repaired.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  Check(repaired.size() == lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (repaired[i] == lines[i]) continue;
    const bool charsetLine = replaceCharset && i > 0 && HasTag(lines[i], "1 CHAR") &&
                             repaired[i].substr(0, 6) == lines[i].substr(0, 6) &&
                             repaired[i].ends_with(kCharset);
    Check(charsetLine || IsDocumentedRepair(lines[i], repaired[i]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The tools make their temporary files in the working directory.
  Check(chdir(fuzz_support::MakePrivateDirectory("gt-fuzz-tools").c_str()) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz_support::WriteWholeFile(kFileName, input);
  switch (data[0] % 3) {
    case 0:
      CheckSorter(input);
      break;
    case 1:
      CheckRepair(input, false);
      break;
    default:
      CheckRepair(input, true);
      break;
  }
  return 0;
}
