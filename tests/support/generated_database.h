// Writing a generated GEDCOM file for the tests that need many people (the generator of
// tools/gedgen; tests that include this link gedgen_lib).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/file_ops.h"
#include "foundation/output_sink.h"
#include "gedgen_lib.h"

// Writes a generated database of `individuals` people as `path` (a failure fails the test).
inline void GenerateDatabase(const std::string& path, std::uint64_t individuals) {
  ScopedFile file(CreateFile(path));
  ASSERT_TRUE(file.IsOpen());
  OutputSink out(file.Get());
  GedgenOptions options;
  options.individuals = individuals;
  WriteSyntheticGedcom(options, out);
  ASSERT_TRUE(out.Finish());
}

// The text of a generated database of `individuals` people (a failed write fails the test).
inline std::string GeneratedGedcom(std::uint64_t individuals) {
  std::string text;
  OutputSink out(&text);
  GedgenOptions options;
  options.individuals = individuals;
  WriteSyntheticGedcom(options, out);
  EXPECT_TRUE(out.Finish());
  return text;
}
