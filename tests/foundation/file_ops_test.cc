#include "foundation/file_ops.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

std::vector<std::string> ReadAllLines(const std::string& path, std::size_t capacity,
                                      int extraEndReads) {
  std::vector<std::string> lines;
  const FileHandle h = OpenFile(path, false);
  EXPECT_NE(h, NoHandle);
  std::string line;
  for (;;) {
    ReadTextLine(h, line, capacity);
    lines.push_back(line);
    if (line == std::string(1, kEndOfFileMark)) break;
  }
  for (int i = 0; i < extraEndReads; ++i) {
    ReadTextLine(h, line, capacity);
    lines.push_back(line);
  }
  CloseFile(h);
  return lines;
}

const std::string kEnd(1, kEndOfFileMark);

}  // namespace

TEST(ReadTextLine, LineRules) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t capacity;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"CR dropped, last line without LF, end mark repeats",
       "A\r\n\r\nB",
       512,
       {"A", "", "B", kEnd, kEnd, kEnd}},
      {"cut at capacity, rest of the line dropped",
       "ABCDEFG\nH\n",
       4,
       {"ABCD", "H", kEnd, kEnd, kEnd}},
      {"CR in the middle of a line is dropped too", "x\ry\n", 512, {"xy", kEnd, kEnd, kEnd}},
      {"empty file", "", 512, {kEnd, kEnd, kEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("f.txt"), c.bytes);
    EXPECT_EQ(ReadAllLines(dir.File("f.txt"), c.capacity, 2), c.expected);
  }
}

TEST(ReadTextLine, LongFileAndPositionAfterLine) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  WriteFile(dir.File("f.txt"), bytes);
  const FileHandle h = OpenFile(dir.File("f.txt"), false);
  std::string line;
  for (int i = 0; i < 50000; ++i) ReadTextLine(h, line, 512);
  EXPECT_EQ(line, "line 49999");
  // Other operations see the position just behind the last line delivered.
  EXPECT_EQ(GetFilePos(h), bytes.find("line 50000"));
  char next[6] = {};
  std::size_t got = 0;
  EXPECT_EQ(ReadFileBytes(h, next, 5, &got), 0);
  EXPECT_EQ(std::string(next, got), "line ");
  ReadTextLine(h, line, 512);
  EXPECT_EQ(line, "50000");
  CloseFile(h);
}

TEST(FileOps, CreateExistsRenameCopyAppend) {
  TempDir dir;
  const std::string a = dir.File("a.txt");
  FileHandle h = CreateFile(a);
  ASSERT_NE(h, NoHandle);
  EXPECT_EQ(WriteFileString(h, "one"), 0);
  EXPECT_EQ(WriteFileLine(h), 0);
  EXPECT_EQ(WriteFileCardField(h, 345, 2), 0);
  EXPECT_EQ(WriteFileCard(h, 0), 0);
  EXPECT_EQ(WriteFileHex(h, 0xAF), 0);
  EXPECT_EQ(WriteFilePos(h, FilePos{1} << 33), 0);
  EXPECT_EQ(CloseFile(h), 0);
  EXPECT_EQ(ReadFile(a), "one\r\n*50AF8589934592");

  EXPECT_EQ(CreateFile(a), NoHandle);  // fails when the file exists
  bool existed = false;
  EXPECT_EQ(CreateNewFile(a, &existed), NoHandle);
  EXPECT_TRUE(existed);
  h = CreateNewFile(dir.File("new.txt"), &existed);
  EXPECT_NE(h, NoHandle);
  EXPECT_FALSE(existed);
  CloseFile(h);

  CreateEmptyFile(a);
  EXPECT_EQ(ReadFile(a), "");
  EXPECT_TRUE(FileExists(dir.Path() + "/"));
  EXPECT_TRUE(FileExists(dir.Path() + "\\"));
  EXPECT_FALSE(FileExists(dir.File("missing")));
  EXPECT_FALSE(FileExists(""));

  WriteFile(a, "first");
  WriteFile(dir.File("b.txt"), "second");
  EXPECT_TRUE(RenameFile(a, dir.File("b.txt")));  // replaces the target
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(ReadFile(dir.File("b.txt")), "first");
  EXPECT_FALSE(RenameFile(a, dir.File("c.txt")));

  EXPECT_TRUE(CopyFile(dir.File("b.txt"), dir.File("c.txt")));
  EXPECT_EQ(ReadFile(dir.File("c.txt")), "first");
  EXPECT_FALSE(CopyFile(dir.File("b.txt"), dir.File("c.txt")));  // target exists
  EXPECT_FALSE(CopyFile(dir.File("missing"), dir.File("d.txt")));
  EXPECT_FALSE(FileExists(dir.File("d.txt")));
  EXPECT_TRUE(AppendToFile(dir.File("b.txt"), dir.File("c.txt")));
  EXPECT_EQ(ReadFile(dir.File("c.txt")), "firstfirst");
  EXPECT_EQ(FileSizeByName(dir.File("c.txt")), 10u);
  EXPECT_EQ(FileSizeByName(dir.File("missing")), 0u);

  h = OpenForAppend(dir.File("c.txt"));
  EXPECT_EQ(WriteFileChar(h, '!'), 0);
  EXPECT_EQ(GetFileSize(h), 11u);
  CloseFile(h);
  h = OpenForAppend(dir.File("e.txt"));
  EXPECT_NE(h, NoHandle);
  CloseFile(h);
  EXPECT_EQ(ReadFile(dir.File("c.txt")), "firstfirst!");
  EXPECT_EQ(ReadFile(dir.File("e.txt")), "");
  EXPECT_EQ(SetFilePermissions(dir.File("c.txt"), 0640), 0);
  EXPECT_EQ(FilePermissions(dir.File("C.TXT")), 0640u);
  EXPECT_EQ(FilePermissions(dir.File("missing")), std::nullopt);
  EXPECT_NE(SetFilePermissions(dir.File("missing"), 0640), 0);
  EXPECT_TRUE(DeleteFile(dir.File("e.txt")));
  EXPECT_FALSE(DeleteFile(dir.File("e.txt")));
}

TEST(FileOps, NamesIgnoreCaseAndTakeBackslashes) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("Data").c_str(), 0755), 0);
  WriteFile(dir.File("Data/Family.ged"), "0 HEAD\n");
  EXPECT_EQ(ResolveFileName(dir.Path() + "/data/family.GED"), dir.File("Data/Family.ged"));
  EXPECT_EQ(ResolveFileName(dir.Path() + "\\DATA\\FAMILY.ged"), dir.File("Data/Family.ged"));
  EXPECT_TRUE(FileExists(dir.Path() + "/data/FAMILY.GED"));
  const FileHandle h = OpenFile(dir.Path() + "\\data\\family.ged", false);
  EXPECT_NE(h, NoHandle);
  CloseFile(h);
  // A created file keeps the name as given, inside the directory found without regard to case.
  const FileHandle created = CreateFile(dir.Path() + "/DATA/Family.IDX");
  ASSERT_NE(created, NoHandle);
  CloseFile(created);
  EXPECT_TRUE(testing_support::ReadFile(dir.File("Data/Family.IDX")).has_value());
  EXPECT_EQ(ResolveFileName(dir.Path() + "/nothing/here.txt"), dir.Path() + "/nothing/here.txt");
}

TEST(FileOps, FindEntriesWithWildcards) {
  TempDir dir;
  WriteFile(dir.File("one.ged"), "12345");
  WriteFile(dir.File("Two.GED"), "1");
  WriteFile(dir.File("three.txt"), "");
  WriteFile(dir.File(".hidden.ged"), "");
  ASSERT_EQ(mkdir(dir.File("sub.ged").c_str(), 0755), 0);

  const auto find = [&](const std::string& pattern, bool dirsOnly, bool withHidden) {
    std::vector<std::string> names;
    DirEntry entry;
    for (bool found = FindFirstEntry(pattern, dirsOnly, withHidden, &entry); found;
         found = FindNextEntry(&entry)) {
      names.push_back(entry.name);
    }
    EndFind(&entry);
    std::sort(names.begin(), names.end());
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(find(dir.File("*.ged"), false, false), (Names{"Two.GED", "one.ged", "sub.ged"}));
  EXPECT_EQ(find(dir.File("*.ged"), false, true),
            (Names{".hidden.ged", "Two.GED", "one.ged", "sub.ged"}));
  EXPECT_EQ(find(dir.File("*"), true, false), (Names{"sub.ged"}));
  EXPECT_EQ(find(dir.File("t??.*"), false, false), (Names{"Two.GED"}));
  EXPECT_EQ(find(dir.File("nothing*"), false, false), (Names{}));

  DirEntry entry;
  ASSERT_TRUE(FindFirstEntry(dir.File("one.ged"), false, false, &entry));
  EXPECT_EQ(entry.size, 5u);
  EXPECT_EQ(entry.attributes & kAttributeDirectory, 0);
  EXPECT_GE(entry.writeDate >> 9, 2020 - 1980);
  EndFind(&entry);
  EndFind(&entry);  // harmless twice
}

TEST(FileOps, PositionsAndSizes) {
  TempDir dir;
  WriteFile(dir.File("f.bin"), "0123456789");
  const FileHandle h = OpenFile(dir.File("f.bin"), true);
  ASSERT_NE(h, NoHandle);
  EXPECT_TRUE(SetFilePos(h, 7));
  EXPECT_EQ(GetFilePos(h), 7u);
  EXPECT_EQ(GetFileSize(h), 10u);
  EXPECT_EQ(GetFilePos(h), 7u);  // asking for the size does not move
  EXPECT_EQ(SetFileSize(h, 4), 0);
  EXPECT_EQ(GetFileSize(h), 4u);
  CloseFile(h);
  EXPECT_EQ(OpenFile(dir.File("missing"), false), NoHandle);
}
