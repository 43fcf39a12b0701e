/*
 * Judges from a line's content and the buffered file's state whether data has ended, and whether a
 * file reads back as plain bytes.
 */
#include "sorter/read_check.h"

#include <memory>

bool StartsWithEndMark(std::string_view text) {
  return !text.empty() && (text.front() == kEndOfFileMark || text.front() == '\0');
}

bool EndsTheData(BufferedFile& file, std::string_view line) {
  // The explicit length keeps the 0 character, which would otherwise end the literal.
  static constexpr std::string_view kEndMarks("\x1A\0", 2);
  return StartsWithEndMark(line) && line.find_first_not_of(kEndMarks) == std::string_view::npos &&
         file.AtEndOfData();
}

std::string LossyConversionText(std::string_view fileName, StreamEncoding encoding) {
  // Anything but UTF-32 is called UTF-16, so this suits only encodings whose conversion can be
  // lossy.
  const std::string_view form = encoding == StreamEncoding::Utf32 ? "UTF-32" : "UTF-16";
  std::string text = "ERROR: ";
  text += fileName;
  text += " is not valid ";
  text += form;
  text +=
      ": some of its units are no characters or are cut off by its end, and cannot be "
      "written back";
  return text;
}

bool ReadsAsPlainBytes(std::string_view name) {
  const std::unique_ptr<BufferedFile> file = OpenBufferedFile(name, true);
  return IsBufferedFileOpen(file.get()) && file->Encoding() == StreamEncoding::Bytes &&
         file->StartOfData() == 0;
}
