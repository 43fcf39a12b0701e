// Writes UTF-8 lines of the generator in the character set of the file being generated: UTF-8
// unchanged, ANSEL (accented letters as combining mark and base letter), or UTF-16 units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/output_sink.h"
#include "gedgen_lib.h"

class LineEncoder {
 public:
  LineEncoder(OutputSink& out, GedgenCharset charset, GedgenLineEnd lineEnd);
  LineEncoder(const LineEncoder&) = delete;
  LineEncoder& operator=(const LineEncoder&) = delete;

  // Writes the byte-order mark of UTF-16 files; nothing for the other character sets.
  void WriteMark();
  // Writes `line` (valid UTF-8, without line end) and the line end.
  void Emit(std::string_view line);
  // Writes the GEDCOM line "level tag value" (no value and no blank before it when `value` is
  // empty) as Emit writes a line.
  void EmitTagged(int level, std::string_view tag, std::string_view value);

 private:
  void AppendUnit(std::uint32_t unit);
  void AppendAnsel(std::uint32_t codePoint);

  OutputSink& out_;
  GedgenCharset charset_;
  std::string_view lineEnd_;
  std::string scratch_;
  std::string tagged_;  // the line EmitTagged puts together
  // ANSEL bytes of the non-ASCII characters the generator writes.
  std::unordered_map<std::uint32_t, std::string> ansel_;
};
