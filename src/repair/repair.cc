#include "repair/repair.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>

#include "foundation/bounded_text.h"
#include "foundation/file_ops.h"
#include "foundation/file_replace.h"
#include "foundation/temp_files.h"
#include "foundation/wide_number.h"
#include "gedcom/buffered_file.h"
#include "gedcom/charset.h"
#include "gedcom/gedcom_lines.h"
#include "repair/repair_line.h"
#include "sorter/read_check.h"
#include "sorter/transcript.h"

namespace {

// Lines are read whole, however long, so that no character of the file is lost.
constexpr std::size_t kWholeLine = std::numeric_limits<std::size_t>::max();

// kLossy: a UTF-16 or UTF-32 unit had to be replaced or dropped, so the lines read are not the
// file's.
enum class LineRead { kLine, kEnd, kFailed, kLossy };

// The next line of `file`. A failed read fails the copy, even when the line read before the
// failure looks whole. The end-of-file mark is the end only when the file has been read to its
// end; a line of the file that merely starts with the mark is delivered as a line.
LineRead ReadNextLine(BufferedFile& file, std::string* line) {
  file.ReadLine(line, kWholeLine);
  if (file.ReadFailed()) return LineRead::kFailed;
  // Asked after the end was looked for, which may convert the file's last bytes.
  const bool atEnd = EndsTheData(file, *line);
  if (file.ConversionWasLossy()) return LineRead::kLossy;
  return atEnd ? LineRead::kEnd : LineRead::kLine;
}

// The UTF-8 byte-order mark, which a GEDCOM 7 file keeps.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Copies the repaired lines of `input` to `out` and gives how the reading ended: kEnd when the
// whole file was copied. `*linesRead` counts the lines read; `*changed` becomes true when a line
// was repaired or got the replacement character set. In a GEDCOM 7 file (`gedcom7`) NAME lines
// are not repaired: a blank behind the surname's closing slash is valid there ("/de Allen/ jr."),
// and the editor whose fault that repair mends writes no GEDCOM 7.
LineRead CopyRepaired(BufferedFile& input, std::string_view charset, bool gedcom7, OutputSink& out,
                      std::uint64_t* linesRead, bool* changed) {
  std::string line;
  std::string before;
  LineRead read = LineRead::kLine;
  auto next = [&]() {
    read = ReadNextLine(input, &line);
    if (read == LineRead::kLine) ++*linesRead;
    return read == LineRead::kLine;
  };
  if (!charset.empty() && next()) {
    // The header record: its first line as it is, then every line up to the next record, with
    // the character set replaced. An empty line also ends the header part.
    out.WriteLine(line);
    while (next()) {
      if (!line.empty() && !StartsWithEndMark(line) && line.front() != '0' &&
          StartsWithTag(line, "1 CHAR")) {
        before = line;
        ReplaceCharset(line, charset);
        *changed = *changed || line != before;
      }
      out.WriteLine(line);
      if (line.empty() || StartsWithEndMark(line) || line.front() == '0') break;
    }
  }
  while (read == LineRead::kLine && next()) {
    before = line;
    const std::size_t tag = FindTagPosition(line);
    if (gedcom7 && StartsWithTag(std::string_view(line).substr(tag), "NAME")) {
      out.WriteLine(line);
      continue;
    }
    RepairLine(line, tag);
    *changed = *changed || line != before;
    out.WriteLine(line);
  }
  return read;
}

}  // namespace

std::string ReadReplacementCharset() {
  std::string charset;
  ScopedFile file(OpenFile("CHAR", false));
  if (!file.IsOpen()) return charset;
  TextLineReader reader(file.Get());
  reader.ReadLine(charset, kLineCapacity);
  if (StartsWithEndMark(charset)) charset.clear();
  return charset;
}

RepairOutcome RepairDatabase(std::string_view fileName, std::string_view replacementCharset,
                             OutputSink& transcript) {
  std::unique_ptr<BufferedFile> input = OpenBufferedFile(fileName, true);
  if (!IsBufferedFileOpen(input.get())) {
    Say(transcript, "Sorry, file " + std::string(fileName) + " was not found.");
    return RepairOutcome::kNotFound;
  }
  TempFiles temps;
  std::string tempName;
  const FileHandle h = temps.Create(tempName);
  bool done = h != NoHandle;
  if (!done) Say(transcript, FailureText("Could not create temporary file " + tempName, errno));
  // A GEDCOM 7 file keeps its byte-order mark, and is left byte for byte when no line of it needs
  // a repair (a valid file never does).
  const bool gedcom7 = DetectCharset(*input).gedcom7;
  const bool keepsMark = gedcom7 && input->Encoding() == StreamEncoding::Bytes &&
                         input->MarkLength() == kUtf8Mark.size();
  bool changed = false;
  if (done) {
    input->SetPosition(input->StartOfData());
    OutputSink out(h);
    if (keepsMark) out.Write(kUtf8Mark);
    std::uint64_t linesRead = 0;
    const LineRead end =
        CopyRepaired(*input, replacementCharset, gedcom7, out, &linesRead, &changed);
    done = end == LineRead::kEnd;
    if (!done) {
      Say(transcript, end == LineRead::kLossy ? LossyConversionText(fileName, input->Encoding())
                                              : "ERROR: Could not read " + std::string(fileName) +
                                                    " beyond line " + CardToText(linesRead));
      // The sink hands its last bytes to the copy before the handle is closed: its destructor
      // would otherwise write them to a closed descriptor, or to a file that reused the number.
      // The copy is removed below, so its write result does not matter.
      (void)CloseOutputFile(out, h, false);
    } else if (const int error = CloseOutputFile(out, h, true); error != 0) {
      Say(transcript, FailureText("Could not write " + tempName, error));
      done = false;
    } else if (!keepsMark && !ReadsAsPlainBytes(tempName)) {
      // The copy lacks the input's byte-order mark: bytes behind a mark can look like a mark or
      // like UTF-16 or UTF-32 text once they start the file, and would then be read otherwise.
      Say(transcript, "ERROR: The first line of " + std::string(fileName) +
                          " cannot be written back as it is: at the start of a file it would be "
                          "read as a byte-order mark or as UTF-16 or UTF-32 text");
      done = false;
    }
  }
  CloseBufferedFile(&input);
  if (done && gedcom7 && !changed) {
    temps.RemoveAll();
    return RepairOutcome::kRepaired;
  }
  if (done) {
    std::string failure;
    done = ReplaceFile(tempName, fileName, temps, &failure);
    if (!done) Say(transcript, failure);
  }
  if (done) return RepairOutcome::kRepaired;
  temps.RemoveAll();
  Say(transcript, "The file " + std::string(fileName) + " was left unchanged.");
  return RepairOutcome::kFailed;
}
