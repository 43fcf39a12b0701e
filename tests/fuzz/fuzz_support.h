// Small helpers of the fuzz targets: a trap for a broken promise, a private temporary directory
// removed at exit, whole-file writes and reads, and the split of one input into several parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_support {

// Stops the run with a crash report, which makes libFuzzer keep the input.
inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Creates a fresh directory under $TMPDIR (or /tmp) whose name starts with `stem`; it is removed
// with everything in it when the process exits. Gives its path without a trailing "/".
std::string MakePrivateDirectory(std::string_view stem);

// Writes `bytes` as the whole content of `path`; traps when that fails.
void WriteWholeFile(const std::string& path, std::string_view bytes);

// The whole content of `path`; nullopt-free: traps when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Removes every entry of `directory` (not the directory itself).
void EmptyDirectory(const std::string& directory);

// Splits `bytes` at each occurrence of `separator` into at most `count` parts (the last one keeps
// any further separators); missing parts are empty.
std::vector<std::string_view> SplitParts(std::string_view bytes, std::string_view separator,
                                         std::size_t count);

// The lines of `bytes` as a GEDCOM reader separates them: each ends at CR LF, LF CR, CR or LF; a
// last line without a line end counts as a line. Written without the project's reader, so that
// the fuzz targets can compare against it.
std::vector<std::string_view> SplitLines(std::string_view bytes);

}  // namespace fuzz_support
