// Fuzz target: arbitrary bytes as a GEDCOM file through the buffered file and its line reader
// (byte-order marks, UTF-16 and UTF-32 of any length, 1AH and 0 bytes, every line end). Every
// line is read once with its position saved; then saved positions, chosen by the input, are
// revisited and must give the same line again, through both line readers. A file of plain bytes
// is also compared with an independent split of its lines and with the bytes read at positions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bounded_text.h"
#include "foundation/file_ops.h"
#include "fuzz_support.h"
#include "gedcom/buffered_file.h"

using fuzz_support::Check;

namespace {

std::string filePath;

struct SavedLine {
  SysPos position;
  std::string text;
};

// A small generator seeded by the input, for the order of the jumps.
struct Jumps {
  std::uint64_t state;
  std::size_t Next(std::size_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return bound == 0 ? 0 : static_cast<std::size_t>((state >> 33) % bound);
  }
};

bool IsEndMark(std::string_view line) { return line.size() == 1 && line[0] == kEndOfFileMark; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  filePath = fuzz_support::MakePrivateDirectory("gt-fuzz-reader") + "/file.ged";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz_support::WriteWholeFile(filePath, bytes);

  std::unique_ptr<BufferedFile> file = OpenBufferedFile(filePath, true);
  Check(IsBufferedFileOpen(file.get()));
  Check(file->BufferedFileSize() == size);
  Check(file->StartOfData() <= size);

  // Every line once, in order. Each line takes at least one byte of the file, so more lines
  // than bytes means the reader no longer advances.
  std::vector<SavedLine> lines;
  std::string line;
  file->SetPosition(file->StartOfData());
  for (;;) {
    const SysPos position = file->GetPosition();
    file->ReadLine(&line);
    if (IsEndMark(line) && file->AtEndOfData()) break;
    Check(line.size() <= kLineCapacity);
    Check(line.find_first_of("\r\n") == std::string::npos);
    Check(file->GetPosition() > position && file->GetPosition() <= size);
    lines.push_back({position, line});
    Check(lines.size() <= size);
  }
  Check(!file->ReadFailed());
  // The end stays the end.
  file->ReadLine(&line);
  Check(IsEndMark(line));

  // The same lines through the view reader.
  std::string scratch;
  file->SetPosition(file->StartOfData());
  for (const SavedLine& saved : lines) {
    Check(file->ReadLineView(&scratch) == saved.text);
  }
  Check(IsEndMark(file->ReadLineView(&scratch)));

  // Jumps back to saved positions, in an order the input chooses.
  Jumps jumps{size * 0x9E3779B97F4A7C15u + (size > 0 ? data[size - 1] : 0)};
  const std::size_t jumpCount = lines.empty() ? 0 : 2 * lines.size() + 8;
  for (std::size_t i = 0; i < jumpCount; ++i) {
    const std::size_t pick = jumps.Next(lines.size());
    file->SetPosition(lines[pick].position);
    Check(file->GetPosition() == lines[pick].position);
    if (i % 2 == 0) {
      file->ReadLine(&line);
      Check(line == lines[pick].text);
    } else {
      Check(file->ReadLineView(&scratch) == lines[pick].text);
    }
    if (pick + 1 < lines.size()) Check(file->GetPosition() == lines[pick + 1].position);
  }

  // Plain bytes: the lines are those of an independent split, each cut to the line capacity (a
  // last line that is only the end-of-file mark is the end), and bytes read at a position are
  // the file's bytes there.
  if (file->Encoding() == StreamEncoding::Bytes) {
    const std::vector<std::string_view> expected =
        fuzz_support::SplitLines(bytes.substr(file->StartOfData()));
    std::size_t count = expected.size();
    if (count > 0 && IsEndMark(expected.back())) --count;
    Check(lines.size() == count);
    for (std::size_t i = 0; i < count; ++i) {
      Check(lines[i].text == CutToCapacity(expected[i], kLineCapacity));
    }
    char buffer[300];
    for (int i = 0; i < 8; ++i) {
      const std::size_t at = file->StartOfData() + jumps.Next(size + 1 - file->StartOfData());
      const std::size_t wanted = jumps.Next(sizeof buffer + 1);
      file->SetPosition(at);
      const std::size_t got = file->ReadBytes(buffer, wanted);
      Check(std::string_view(buffer, got) == bytes.substr(at, wanted));
    }
  }

  CloseBufferedFile(&file);
  Check(file == nullptr);
  return 0;
}
