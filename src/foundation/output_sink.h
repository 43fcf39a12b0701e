// The one output abstraction of the system: standard output (the CGI response), a file (the
// generator's page, the tools' rewritten GEDCOM files) or a string (tests).
//
// Buffered; a line end is CR LF, written by one call. The sink remembers its first write failure:
// later writes are dropped, and Flush()/Finish() report false, so a failed write is never taken
// for success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/file_ops.h"

class OutputSink {
 public:
  // Writes to an open handle (kStandardOutputHandle for standard output). The sink does not own
  // the handle: the caller closes it after Finish().
  explicit OutputSink(FileHandle handle);
  // Appends to `target`, which must outlive the sink. Never fails.
  explicit OutputSink(std::string* target);
  // Flushes what is still buffered; a failure is lost here, so writers call Finish() first.
  ~OutputSink();
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  void Write(std::string_view text);
  void WriteChar(char c);
  // CR LF.
  void EndLine();
  // `text`, then CR LF.
  void WriteLine(std::string_view text);
  // The decimal digits of n, without blanks or leading zeros.
  void WriteCard(std::uint64_t n);

  // Hands the buffered bytes to the system. False when any write so far has failed.
  bool Flush();
  // Flush() for the end of the output: true only when every byte was written.
  [[nodiscard]] bool Finish() { return Flush(); }
  // True once a write has failed.
  [[nodiscard]] bool Failed() const { return failed_; }
  // The errno of the first failed write, 0 when none failed.
  [[nodiscard]] int FirstError() const { return firstError_; }

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  void Spill();

  FileHandle handle_ = NoHandle;
  std::string* target_ = nullptr;
  std::string buffer_;
  bool failed_ = false;
  int firstError_ = 0;
};
