#include "sorter/input_check.h"

#include <string>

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
    if (EndsTheData(file, line)) return check;
    ++check.lineNumber;
    if (line.size() > kLineCapacity) {
      check.problem = LineProblem::kTooLong;
      return check;
    }
    if (ParseLevel(&line) == NoLevel && !IsBlankLine(line)) {
      check.problem = LineProblem::kNoLevel;
      return check;
    }
  }
}
