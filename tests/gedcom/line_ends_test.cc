// Generated files of a few megabytes in every line end: they read line for line like their CR LF
// form, and their record index holds the same keys, each leading to its own record's line. And
// an index build that meets a read error puts no index in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_reads.h"
#include "gedcom/gedcom_lines.h"
#include "gedcom/record_index.h"
#include "gedgen_lib.h"
#include "index_checks.h"
#include "line_reading.h"
#include "support/test_support.h"

using index_checks::ExpectIndexMatchesGedcom;
using index_checks::ReadIndexFile;
using testing_support::FailingReads;
using testing_support::ListDirectory;
using testing_support::ReadWithPositions;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

std::string Generate(GedgenCharset charset, GedgenLineEnd lineEnd) {
  GedgenOptions options;
  options.individuals = 6000;  // about 2.5 MB in UTF-8
  options.seed = 5;
  options.charset = charset;
  options.lineEnd = lineEnd;
  std::string bytes;
  OutputSink out(&bytes);
  WriteSyntheticGedcom(options, out);
  EXPECT_TRUE(out.Finish());
  return bytes;
}

// The keys of an index file in its order, each up to its first 0 byte.
std::vector<std::string> IndexKeys(const std::string& indexPath) {
  std::vector<std::string> keys;
  for (const IndexEntry& entry : ReadIndexFile(indexPath)) {
    keys.emplace_back(std::string(entry.key.begin(), entry.key.end()).c_str());
  }
  return keys;
}

TEST(LineEnds, GeneratedFilesReadAndIndexLikeTheirCrLfForm) {
  TempDir dir;
  const std::string reference = dir.File("crlf.GED");
  WriteFile(reference, Generate(GedgenCharset::kUtf8, GedgenLineEnd::kCrLf));
  auto file = OpenBufferedFile(reference, true);
  const std::vector<std::string> expectedLines = ReadWithPositions(*file).lines;
  ASSERT_GT(expectedLines.size(), 100'000u);
  {
    auto index = OpenIndex(*file, dir.File("crlf"));
    ASSERT_TRUE(IsBufferedFileOpen(index->file.get()));
  }
  const std::vector<std::string> expectedKeys = IndexKeys(dir.File("crlf.IDX"));
  ASSERT_GT(expectedKeys.size(), 6000u);

  struct Form {
    const char* name;
    GedgenCharset charset;
    GedgenLineEnd lineEnd;
  };
  const Form forms[] = {
      {"lf", GedgenCharset::kUtf8, GedgenLineEnd::kLf},
      {"cr", GedgenCharset::kUtf8, GedgenLineEnd::kCr},
      {"lfcr", GedgenCharset::kUtf8, GedgenLineEnd::kLfCr},
      {"utf16-cr", GedgenCharset::kUtf16Le, GedgenLineEnd::kCr},
      {"utf16-lfcr", GedgenCharset::kUtf16Le, GedgenLineEnd::kLfCr},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string base = dir.File(form.name);
    WriteFile(base + ".GED", Generate(form.charset, form.lineEnd));
    file = OpenBufferedFile(base + ".GED", true);
    const std::vector<std::string> lines = ReadWithPositions(*file).lines;
    ASSERT_EQ(lines.size(), expectedLines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The header names the character set it was written in; every other line is the same.
      if (lines[i] == "1 CHAR UNICODE") continue;
      ASSERT_EQ(lines[i], expectedLines[i]) << i;
    }
    auto index = OpenIndex(*file, base);
    ASSERT_TRUE(IsBufferedFileOpen(index->file.get()));
    EXPECT_EQ(IndexKeys(base + ".IDX"), expectedKeys);
    // Each entry's position is where the line reader reads that record's level-0 line.
    ExpectIndexMatchesGedcom(base + ".IDX", base + ".GED");
  }
}

TEST(LineEnds, AnIndexBuildThatMeetsAReadErrorIsThrownAway) {
  // The failure lies in the middle of the file; before it the pass has found many records.
  struct Case {
    const char* name;
    GedgenCharset charset;
    IndexScanMethod scan;
  };
  const Case cases[] = {
      {"block scan", GedgenCharset::kUtf8, IndexScanMethod::kAuto},
      {"line reader", GedgenCharset::kUtf8, IndexScanMethod::kLineReader},
      {"UTF-16", GedgenCharset::kUtf16Le, IndexScanMethod::kAuto},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string bytes = Generate(c.charset, GedgenLineEnd::kLf);
    WriteFile(dir.File("db.GED"), bytes);
    auto gedcom = OpenBufferedFile(dir.File("db.GED"), true);
    IndexBuildOptions options;
    options.scan = c.scan;
    options.limits.runEntries = 1000;  // run files too, so that every temporary file is seen
    {
      const FailingReads failing(bytes.size() / 2);
      auto index = OpenIndex(*gedcom, dir.File("db"), options);
      EXPECT_FALSE(IsBufferedFileOpen(index->file.get()));
      EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"db.GED"});
      EXPECT_FALSE(LookupRecord(*index, "I1"));
      EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"db.GED"});
    }
    // Without the failure the same file gives its index (a fresh handle: the old one remembers
    // its failure).
    gedcom = OpenBufferedFile(dir.File("db.GED"), true);
    auto index = OpenIndex(*gedcom, dir.File("db"), options);
    ASSERT_TRUE(IsBufferedFileOpen(index->file.get()));
    ExpectIndexMatchesGedcom(dir.File("db.IDX"), dir.File("db.GED"));
  }
}

}  // namespace
