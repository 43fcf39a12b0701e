// Test helpers: every line of a buffered file, with the position before each line.
#pragma once

#include <string>
#include <vector>

#include "gedcom/buffered_file.h"

namespace testing_support {

struct LineReading {
  std::vector<std::string> lines;
  std::vector<SysPos> positions;  // before each line, and at the end
};

// Reads from the current position up to the end mark.
inline LineReading ReadWithPositions(BufferedFile& file) {
  LineReading reading;
  std::string line;
  for (;;) {
    reading.positions.push_back(file.GetPosition());
    file.ReadLine(&line);
    if (line == std::string(1, kEndOfFileMark)) return reading;
    reading.lines.push_back(line);
  }
}

inline std::vector<std::string> ReadAllLines(BufferedFile& file) {
  return ReadWithPositions(file).lines;
}

}  // namespace testing_support
