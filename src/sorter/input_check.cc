#include "sorter/input_check.h"

#include <string>
#include <string_view>

#include "foundation/bounded_text.h"
#include "gedcom/gedcom_lines.h"
#include "sorter/read_check.h"
#include "sorter/records.h"

LineCheck CheckLines(BufferedFile& file) {
  file.SetPosition(file.StartOfData());
  std::string line;
  LineCheck check;
  for (;;) {
    // One character more than a line may hold shows that a line would be cut.
    file.ReadLine(&line, kLineCapacity + 1);
    if (file.ReadFailed()) {
      check.problem = LineProblem::kUnreadable;
      return check;
    }
    // Asked after the end was looked for, which may convert the file's last bytes.
    const bool atEnd = EndsTheData(file, line);
    if (file.ConversionWasLossy()) {
      check.problem = LineProblem::kLossy;
      return check;
    }
    if (atEnd) return check;
    ++check.lineNumber;
    if (line.size() > kLineCapacity) {
      check.problem = LineProblem::kTooLong;
      return check;
    }
    const std::uint32_t level = ParseLevel(&line);
    if (level == NoLevel && !IsBlankLine(line)) {
      check.problem = LineProblem::kNoLevel;
      return check;
    }
    // Written as "0 " and the text, such a line would start the sorted file like UTF-32.
    if (level == 0 && line.starts_with(std::string_view("\0\0", 2))) {
      check.problem = LineProblem::kZeroBytes;
      return check;
    }
  }
}
