// Real and large inputs: the sample files, and a generated file of a few megabytes in its UTF-8 and
// UTF-16 forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gedcom/gedcom_lines.h"
#include "gedgen_lib.h"
#include "line_reading.h"
#include "support/test_support.h"

using testing_support::LineReading;
using testing_support::ReadWithPositions;
using testing_support::SamplePath;
using testing_support::SamplesDir;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

struct Line {
  std::uint32_t level;
  std::string text;
  bool operator==(const Line&) const = default;
};

// Appends the lines of a tree in file order, each with its depth as level; nodes without text are
// left out (placeholders stand for no line, and the expected lines skip empty texts alike).
void Flatten(const RecordNode* list, std::uint32_t depth, std::vector<Line>* lines) {
  for (const RecordNode* node = list; node != nullptr; node = node->next.get()) {
    if (!node->text.empty()) lines->push_back({depth, node->text});
    Flatten(node->children.get(), depth + 1, lines);
  }
}

TEST(LargeInputs, EverySampleRecordHoldsEachOfItsLines) {
  if (!SamplesDir()) GTEST_SKIP() << "no GEDCOM samples on this machine";
  for (const char* sample : {"willis.ged", "willis-ansel.ged", "sample551-2.ged", "TGC551LF.ged",
                             "ANSEL.GED", "utf16le.ged", "utf8_crlf_bom.ged"}) {
    SCOPED_TRACE(sample);
    // The records as plain lines: each level-0 line with the lines after it up to the next line
    // of level 0 or without level.
    std::vector<std::vector<Line>> expected;
    auto file = OpenBufferedFile(SamplePath(sample), true);
    ASSERT_TRUE(IsBufferedFileOpen(file.get()));
    std::string text;
    bool inRecord = false;
    for (;;) {
      const std::uint32_t level = ReadGedcomLine(*file, &text);
      if (level == NoLevel && !text.empty() && text[0] == kEndOfFileMark) break;
      if (level == 0) {
        expected.push_back({});
        inRecord = true;
      } else if (level == NoLevel) {
        inRecord = false;
      } else if (inRecord && !text.empty()) {
        expected.back().push_back({std::min(level, kMaxTreeDepth), text});
      }
    }
    ASSERT_FALSE(expected.empty());

    // The same records through ReadSubTree.
    std::vector<std::vector<Line>> built;
    file->SetPosition(file->StartOfData());
    std::uint32_t level = ReadGedcomLine(*file, &text);
    while (level != NoLevel || text.empty() || text[0] != kEndOfFileMark) {
      if (level != 0) {
        level = ReadGedcomLine(*file, &text);
        continue;
      }
      RecordList tree;
      level = ReadGedcomLine(*file, &text);
      ReadSubTree(*file, &tree, 1, &level, false, &text);
      built.push_back({});
      Flatten(tree.get(), 1, &built.back());
    }
    ASSERT_EQ(built.size(), expected.size());
    for (std::size_t i = 0; i < built.size(); ++i) ASSERT_EQ(built[i], expected[i]) << i;
  }
}

class GeneratedFile : public ::testing::Test {
 protected:
  static std::string Generate(GedgenCharset charset) {
    GedgenOptions options;
    options.individuals = 7000;  // about 3 MB in UTF-8, twice that in UTF-16
    options.seed = 11;
    options.charset = charset;
    options.lineEnd = GedgenLineEnd::kCrLf;
    std::string bytes;
    OutputSink out(&bytes);
    WriteSyntheticGedcom(options, out);
    EXPECT_TRUE(out.Finish());
    return bytes;
  }

  TempDir dir_;
};

TEST_F(GeneratedFile, Utf16FormsReadLikeUtf8) {
  const std::string utf8 = Generate(GedgenCharset::kUtf8);
  ASSERT_GT(utf8.size(), 2'000'000u);
  WriteFile(dir_.File("utf8.ged"), utf8);
  auto file = OpenBufferedFile(dir_.File("utf8.ged"), true);
  const LineReading reference = ReadWithPositions(*file);
  ASSERT_GT(reference.lines.size(), 100'000u);

  const std::string le = Generate(GedgenCharset::kUtf16Le);
  const std::string be = Generate(GedgenCharset::kUtf16Be);
  struct Form {
    const char* name;
    std::string bytes;
    std::uint32_t mark;
  };
  const std::vector<Form> forms = {
      {"UTF-16 LE with mark", le, 2},
      {"UTF-16 BE with mark", be, 2},
      {"UTF-16 LE without mark", le.substr(2), 0},
      {"UTF-16 BE without mark", be.substr(2), 0},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    WriteFile(dir_.File("form.ged"), form.bytes);
    file = OpenBufferedFile(dir_.File("form.ged"), true);
    EXPECT_EQ(file->Encoding(), StreamEncoding::Utf16);
    EXPECT_EQ(file->StartOfData(), form.mark);
    const LineReading reading = ReadWithPositions(*file);
    // The header names the character set it was written in; every other line is the same.
    ASSERT_EQ(reading.lines.size(), reference.lines.size());
    for (std::size_t i = 0; i < reading.lines.size(); ++i) {
      if (reading.lines[i] == "1 CHAR UNICODE") continue;
      ASSERT_EQ(reading.lines[i], reference.lines[i]) << i;
    }
    EXPECT_EQ(reading.positions.back(), form.bytes.size());
    EXPECT_EQ(file->BufferedFileSize(), form.bytes.size());
    // Saved positions visited in a random order lead back to their lines.
    std::uint64_t state = 12345;
    std::string line;
    for (int visit = 0; visit < 3000; ++visit) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const std::size_t k = (state >> 33) % reading.lines.size();
      file->SetPosition(reading.positions[k]);
      file->ReadLine(&line);
      ASSERT_EQ(line, reading.lines[k]) << k;
      ASSERT_EQ(file->GetPosition(), reading.positions[k + 1]) << k;
    }
  }
}

TEST_F(GeneratedFile, WalkAndLookupsShareOneFile) {
  // A walk through the individuals that, at each one, jumps to another record and back, as the
  // list pages do: the walk must see every line once and in order, whatever the jumps load.
  const std::string utf8 = Generate(GedgenCharset::kUtf8);
  WriteFile(dir_.File("utf8.ged"), utf8);
  auto file = OpenBufferedFile(dir_.File("utf8.ged"), true);
  const LineReading reference = ReadWithPositions(*file);
  file->SetPosition(file->StartOfData());
  std::string line;
  std::uint64_t state = 99;
  for (std::size_t i = 0; i < reference.lines.size(); ++i) {
    file->ReadLine(&line);
    ASSERT_EQ(line, reference.lines[i]) << i;
    if (line.rfind("0 @I", 0) != 0) continue;
    const SysPos saved = file->GetPosition();
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const std::size_t k = (state >> 33) % reference.lines.size();
    file->SetPosition(reference.positions[k]);
    for (std::size_t j = k; j < k + 40 && j < reference.lines.size(); ++j) {
      file->ReadLine(&line);
      ASSERT_EQ(line, reference.lines[j]) << j;
    }
    file->SetPosition(saved);
  }
  EXPECT_GT(file->Counters().hits, 0u);
}

}  // namespace
