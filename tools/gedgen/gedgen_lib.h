// The synthetic GEDCOM generator: a realistic, deterministic family tree of any size, in UTF-8,
// ANSEL or UTF-16, for tests and benchmarks that need large or multi-block inputs.
//
// The same options and seed always give the same bytes. Individuals live in families over many
// generations, with dates consistent with their parents' and children's, and appear in the file
// in random order (not sorted by surname). On request the file also holds sources as real exports
// do (sources.h): source and repository records, and several citations per person on average,
// with pages, data texts and quality, a few people cited about a hundred times; the other lines are
// those of the same file without sources.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/output_sink.h"

enum class GedgenCharset { kUtf8, kAnsel, kUtf16Le, kUtf16Be };

// The line end written behind every line: each one a GEDCOM file may have.
enum class GedgenLineEnd { kLf, kCrLf, kCr, kLfCr };

// The bytes of a line end (as characters; UTF-16 files write each as one unit).
[[nodiscard]] std::string_view LineEndText(GedgenLineEnd lineEnd);

struct GedgenOptions {
  std::uint64_t individuals = 0;
  std::uint64_t seed = 1;
  GedgenCharset charset = GedgenCharset::kUtf8;
  // When not empty, some pointers lead into this second database ("@NAME:F12@").
  std::string otherDatabase;
  GedgenLineEnd lineEnd = GedgenLineEnd::kLf;
  // Source (SOUR) and repository (REPO) records, and citations of the sources under the
  // individuals, their names and events, and the families (sources.h).
  bool sources = false;
  std::string outputFile;  // empty: standard output
};

// Reads the command line `gedgen N [--seed S] [--charset utf8|ansel|utf16le|utf16be]
// [--other-db NAME] [--line-end lf|crlf|cr|lfcr] [--crlf] [--sources] [-o FILE]` (without the
// program name; --crlf is --line-end crlf). nullopt when it is not valid.
[[nodiscard]] std::optional<GedgenOptions> ParseGedgenArguments(
    std::span<const std::string_view> arguments);

// The usage text of the command line.
[[nodiscard]] std::string_view GedgenUsage();

// Writes the whole file to `out`: HEAD with the CHAR line of the character set (and a byte-order
// mark for UTF-16), the submitter, the individuals, the families, the shared notes, with
// `options.sources` the source and repository records, and TRLR.
// Write failures are remembered by `out`; the caller checks Finish().
void WriteSyntheticGedcom(const GedgenOptions& options, OutputSink& out);
