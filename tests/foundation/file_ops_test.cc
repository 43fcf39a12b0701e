/*
 * Exercises the file layer on real files, with a new temporary directory for each test. Expected
 * results come from fixed strings, from helpers that read and write files directly, and from
 * system calls such as mkdir, unlink and fcntl. The folder listing tests also watch a scan counter
 * that outlives a single test, so they take its value first and check only the difference. Their
 * outcome depends on the order of steps: the folder's time is stamped before the first lookup, and
 * later stamps stand for changes made outside the layer.
 */
#include "foundation/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Reads until a line equal to the end mark arrives, then extraEndReads times more. The first end
// mark is stored as well, so a call with 2 extra reads returns three marks at the end of the list.
// A line in the file that holds just the mark character would stop the loop in the same way.
std::vector<std::string> ReadAllLines(const std::string& path, std::size_t capacity,
                                      int extraEndReads) {
  std::vector<std::string> lines;
  const FileHandle h = OpenFile(path, false);
  EXPECT_NE(h, NoHandle);
  TextLineReader reader(h);
  std::string line;
  const auto read = [&] {
    reader.ReadLine(line, capacity);
    lines.push_back(line);
  };
  do {
    read();
  } while (line != std::string(1, kEndOfFileMark));
  // Reading past the end must neither fail nor give anything but the mark again, and Failed() must
  // stay false, because reaching the end is not an error.
  for (int i = 0; i < extraEndReads; ++i) read();
  EXPECT_FALSE(reader.Failed());
  CloseFile(h);
  return lines;
}

const std::string kEnd(1, kEndOfFileMark);

}  // namespace

TEST(TextLineReader, LineRules) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t capacity;
    std::vector<std::string> expected;
  };
  // In the second case the capacity is 4: "ABCDEFG" gives "ABCD", and the next read gives "H", not
  // "EFG". A cut therefore consumes the line up to its LF. An empty line gives "", which stays
  // distinct from the end mark, so callers can tell a blank line from the end.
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

TEST(TextLineReader, LinesAcrossManyBlocks) {
  TempDir dir;
  std::string bytes;
  // The 100000 lines take 1,188,890 bytes: 700,000 for "line " with CR LF, and 488,890 for the
  // digits. Line lengths vary with the number of digits, so line ends do not fall at one fixed
  // interval.
  for (int i = 0; i < 100000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  WriteFile(dir.File("f.txt"), bytes);
  const FileHandle h = OpenFile(dir.File("f.txt"), false);
  TextLineReader reader(h);
  std::string line;
  for (int i = 0; i < 100000; ++i) {
    reader.ReadLine(line, 512);
    if (line != "line " + std::to_string(i)) {
      // Stops at the first wrong line, since one lost or doubled line would make each later
      // comparison fail too.
      ADD_FAILURE() << "line " << i << ": " << line;
      break;
    }
  }
  reader.ReadLine(line, 512);
  EXPECT_EQ(line, kEnd);
  CloseFile(h);
}

TEST(TextLineReader, AReadErrorEndsTheLinesAndIsRemembered) {
  TempDir dir;
  const FileHandle h = OpenFile(dir.Path(), false);  // a directory opens, but cannot be read
  ASSERT_NE(h, NoHandle);
  TextLineReader reader(h);
  std::string line;
  // To a caller that looks at the line alone, a failed read is the same as the end of the file.
  // Only Failed() tells them apart, so it has to be asked after the last line.
  reader.ReadLine(line, 512);
  EXPECT_EQ(line, kEnd);
  EXPECT_TRUE(reader.Failed());
  CloseFile(h);
}

TEST(ReadAt, ReadsAtAPositionWithoutMovingTheHandle) {
  TempDir dir;
  WriteFile(dir.File("f.bin"), "0123456789");
  const FileHandle h = OpenFile(dir.File("f.bin"), false);
  ASSERT_NE(h, NoHandle);
  // Puts the handle at 2, a place none of the reads below starts or ends at, so the GetFilePos
  // check after them would notice a read that moved it.
  ASSERT_TRUE(SetFilePos(h, 2));
  char bytes[16] = {};
  std::size_t got = 99;
  // Asks for 16 bytes at position 5 of a 10-byte file: the 5 that exist are delivered and the
  // result is still 0. A short read is success, so the caller has to look at the count.
  EXPECT_EQ(ReadAt(h, 5, bytes, sizeof bytes, &got), 0);
  EXPECT_EQ(std::string(bytes, got), "56789");  // short only at the end
  EXPECT_EQ(ReadAt(h, 0, bytes, 3, &got), 0);
  EXPECT_EQ(std::string(bytes, got), "012");
  // Position 10 is exactly the end of the file. That is no error either: the result is 0 with a
  // count of 0.
  EXPECT_EQ(ReadAt(h, 10, bytes, 3, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(GetFilePos(h), 2u);
  CloseFile(h);

  const FileHandle directory = OpenFile(dir.Path(), false);
  // The error number is the return value itself, so a caller need not read errno.
  EXPECT_EQ(ReadAt(directory, 0, bytes, 3, &got), EISDIR);
  EXPECT_EQ(got, 0u);
  CloseFile(directory);
}

TEST(FileOps, CreateExistsRenameCopyAppend) {
  TempDir dir;
  const std::string a = dir.File("a.txt");
  FileHandle h = CreateFile(a);
  ASSERT_NE(h, NoHandle);
  EXPECT_EQ(WriteFileBytes(h, "one\r\n", 5), 0);
  EXPECT_EQ(CloseFile(h), 0);
  EXPECT_EQ(ReadFile(a), "one\r\n");

  EXPECT_EQ(CreateFile(a), NoHandle);  // fails when the file exists
  bool existed = false;
  // Both create calls refuse an existing file, but this one also says why, through the flag. The
  // next call starts with the flag still true, which shows that a successful create sets it back
  // to false.
  EXPECT_EQ(CreateNewFile(a, &existed), NoHandle);
  EXPECT_TRUE(existed);
  h = CreateNewFile(dir.File("new.txt"), &existed);
  EXPECT_NE(h, NoHandle);
  EXPECT_FALSE(existed);
  CloseFile(h);

  // Unlike the create calls above, this one accepts an existing file and empties it: the 5 bytes
  // written before are gone.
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
  // The earlier rename moved the source away, so this one has nothing to rename and must report
  // failure.
  EXPECT_FALSE(RenameFile(a, dir.File("c.txt")));

  EXPECT_TRUE(CopyFile(dir.File("b.txt"), dir.File("c.txt")));
  EXPECT_EQ(ReadFile(dir.File("c.txt")), "first");
  EXPECT_FALSE(CopyFile(dir.File("b.txt"), dir.File("c.txt")));  // target exists
  EXPECT_FALSE(CopyFile(dir.File("missing"), dir.File("d.txt")));
  // A copy whose source is missing must not leave an empty target behind.
  EXPECT_FALSE(FileExists(dir.File("d.txt")));
  EXPECT_TRUE(AppendToFile(dir.File("b.txt"), dir.File("c.txt")));
  EXPECT_EQ(ReadFile(dir.File("c.txt")), "firstfirst");
  EXPECT_EQ(FileSizeByName(dir.File("c.txt")), 10u);
  // A missing file has size 0, just like an empty one, so the size cannot be used to test whether
  // a file exists.
  EXPECT_EQ(FileSizeByName(dir.File("missing")), 0u);

  // The handle writes behind the existing 10 bytes, which makes 11. The same call on a missing
  // name, below, creates an empty file.
  h = OpenForAppend(dir.File("c.txt"));
  EXPECT_EQ(WriteFileBytes(h, "!", 1), 0);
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
  // Letter case is ignored in the folder part as well as in the file name, and the result carries
  // the spelling found on disk.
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

  // Runs a whole search and returns the names sorted, because a directory gives its entries in no
  // fixed order. The sort goes by byte value, so "." comes before capitals and capitals before
  // small letters: ".hidden.ged", "Two.GED", "one.ged". EndFind is called even when the first
  // search finds nothing.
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
  // A plain name is one entry, in any letter case, with the same rules for hidden entries and
  // directories.
  EXPECT_EQ(find(dir.File("ONE.GED"), false, false), (Names{"one.ged"}));
  EXPECT_EQ(find(dir.File("two.ged"), false, false), (Names{"Two.GED"}));
  EXPECT_EQ(find(dir.File(".HIDDEN.ged"), false, false), (Names{}));
  EXPECT_EQ(find(dir.File(".hidden.GED"), false, true), (Names{".hidden.ged"}));
  EXPECT_EQ(find(dir.File("one.ged"), true, false), (Names{}));
  EXPECT_EQ(find(dir.File("SUB.ged"), true, false), (Names{"sub.ged"}));
  EXPECT_EQ(find(dir.File("missing.ged"), false, false), (Names{}));
  EXPECT_EQ(find(dir.File(".."), false, true), (Names{}));

  DirEntry entry;
  ASSERT_TRUE(FindFirstEntry(dir.File("one.ged"), false, false, &entry));
  EXPECT_EQ(entry.size, 5u);
  EXPECT_EQ(entry.attributes & kAttributeDirectory, 0);
  // Shifting the date right by 9 bits leaves the year counted from 1980, so a file written just
  // now must give at least 40.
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

namespace {

// Gives the folder a modification time of its own, well in the past, as a change by another
// process would (without waiting for the clock to move on).
void StampFolder(const std::string& path, std::int64_t seconds) {
  // utimensat takes the access time first and the modification time second; both get the same
  // value here.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::uint64_t FolderScans() { return GetFolderListingCounters().scans; }

}  // namespace

TEST(FolderListings, MissesReadTheFolderOncePerOutsideChange) {
  TempDir dir;
  for (int i = 0; i < 50; ++i) WriteFile(dir.File("other" + std::to_string(i)), "");
  StampFolder(dir.Path(), 1'000'000'000);
  const std::uint64_t before = FolderScans();

  // Misses through every operation, and the layer's own creates, renames and deletes.
  for (int i = 0; i < 100; ++i) {
    const std::string name = dir.File("Temp" + std::to_string(i));
    EXPECT_FALSE(FileExists(name));
    EXPECT_EQ(OpenFile(name, false), NoHandle);
    bool existed = true;
    const FileHandle h = CreateNewFile(name, &existed);
    ASSERT_NE(h, NoHandle);
    EXPECT_FALSE(existed);
    CloseFile(h);
    if (i % 2 == 0) {
      EXPECT_TRUE(DeleteFile(name));
    }
  }
  // Each of the 100 rounds misses twice and creates a file, and 50 rounds delete it again. The
  // single read comes from the first miss; after that the layer has to enter its own changes in
  // the listing.
  EXPECT_EQ(FolderScans() - before, 1u);

  // The listing follows the layer's own changes: found without regard to case, gone when gone.
  EXPECT_TRUE(FileExists(dir.File("temp1")));
  EXPECT_FALSE(FileExists(dir.File("TEMP2")));
  EXPECT_TRUE(RenameFile(dir.File("TEMP3"), dir.File("Moved")));
  EXPECT_FALSE(FileExists(dir.File("temp3")));
  EXPECT_EQ(ResolveFileName(dir.File("MOVED")), dir.File("Moved"));
  EXPECT_TRUE(DeleteFile(dir.File("moved")));
  EXPECT_FALSE(FileExists(dir.File("MOVED")));
  const FileHandle appended = OpenForAppend(dir.File("Appended"));
  ASSERT_NE(appended, NoHandle);
  CloseFile(appended);
  EXPECT_EQ(ResolveFileName(dir.File("APPENDED")), dir.File("Appended"));
  EXPECT_EQ(FolderScans() - before, 1u);

  // A change by another hand is seen, at the cost of one more read.
  WriteFile(dir.File("Outside.ged"), "");
  StampFolder(dir.Path(), 1'000'000'001);
  // The new stamp differs from the one the listing was read under, so this lookup reads the folder
  // again. The miss after it uses that new listing, which is why the two together cost one read.
  EXPECT_EQ(ResolveFileName(dir.File("outside.GED")), dir.File("Outside.ged"));
  EXPECT_FALSE(FileExists(dir.File("still-missing")));
  EXPECT_EQ(FolderScans() - before, 2u);
  // So is a file removed by another hand.
  ASSERT_EQ(unlink(dir.File("Outside.ged").c_str()), 0);
  StampFolder(dir.Path(), 1'000'000'002);
  EXPECT_FALSE(FileExists(dir.File("OUTSIDE.ged")));
  EXPECT_EQ(FolderScans() - before, 3u);
}

TEST(FolderListings, TheListingFollowsThousandsOfOwnChanges) {
  TempDir dir;
  for (int i = 0; i < 20; ++i) WriteFile(dir.File("Other" + std::to_string(i)), "");
  StampFolder(dir.Path(), 1'000'000'000);
  const std::uint64_t before = FolderScans();
  EXPECT_FALSE(FileExists(dir.File("missing")));

  // Files made and removed by exact name and by the name as given; most of them go again, so
  // that the listing drops the gaps they leave several times over.
  const auto name = [&](int i) { return dir.File("Temp" + std::to_string(i)); };
  for (int i = 0; i < 2000; ++i) {
    bool existed = true;
    // The remainders by 2 and by 3 mix the calls: 6 is created and deleted by exact name, 1 by
    // neither, 2 is only created so and 3 only deleted so. The 20 multiples of 100 stay.
    const FileHandle h =
        i % 2 == 0 ? CreateNewFileExact(name(i), &existed) : CreateNewFile(name(i), &existed);
    ASSERT_NE(h, NoHandle) << i;
    CloseFile(h);
    if (i % 100 != 0) {
      EXPECT_TRUE(i % 3 == 0 ? DeleteFileExact(name(i)) : DeleteFile(name(i))) << i;
    }
  }
  // A name removed and made again is listed once more.
  bool existed = true;
  const FileHandle again = CreateNewFileExact(name(7), &existed);
  ASSERT_NE(again, NoHandle);
  CloseFile(again);

  for (const int kept : {0, 100, 1900, 7}) {
    EXPECT_EQ(ResolveFileName(dir.File("TEMP" + std::to_string(kept))), name(kept));
  }
  for (const int gone : {1, 99, 101, 1999}) {
    EXPECT_FALSE(FileExists(dir.File("temp" + std::to_string(gone)))) << gone;
  }
  EXPECT_EQ(ResolveFileName(dir.File("OTHER19")), dir.File("Other19"));
  EXPECT_EQ(FolderScans() - before, 1u);
}

TEST(FolderListings, AListingReadInTheTickOfAChangeIsReadAgain) {
  TempDir dir;
  // A folder time that is not behind the clock: another change in the same tick would not move
  // it, so the listing read now is not trusted on its next use.
  StampFolder(dir.Path(), static_cast<std::int64_t>(time(nullptr)) + 100'000);
  const std::uint64_t before = FolderScans();
  EXPECT_FALSE(FileExists(dir.File("missing")));
  EXPECT_FALSE(FileExists(dir.File("missing")));
  // Two identical misses cost two reads here, where a trusted listing would cost one.
  EXPECT_EQ(FolderScans() - before, 2u);
  // Once the folder's time lies behind the clock, one more read is trusted.
  StampFolder(dir.Path(), 1'000'000'000);
  EXPECT_FALSE(FileExists(dir.File("missing")));
  EXPECT_FALSE(FileExists(dir.File("missing")));
  EXPECT_EQ(FolderScans() - before, 3u);
}

TEST(FileOps, NamesInsideAFolder) {
  struct Case {
    std::string name;
    bool inside;
  };
  // "a..b" is refused although it names no parent folder, so two dots in a row are enough. The
  // last name is built with its length, since the literal alone would end at the 0 byte and leave
  // "fam".
  const Case cases[] = {
      {"family", true},       {"Family.v2", true},     {"", false},
      {"..", false},          {"a..b", false},         {"../family", false},
      {"data/family", false}, {"data\\family", false}, {"c:family", false},
      {"fam*", false},        {"fam?", false},         {std::string("fam\0ily", 7), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsNameInsideFolder(c.name), c.inside);
  }
}

TEST(FileOps, ExactNamesIgnoreOtherLetterCases) {
  TempDir dir;
  const std::string made = dir.File("Made.TMP");
  bool existed = true;
  FileHandle h = CreateNewFileExact(made, &existed);
  ASSERT_NE(h, NoHandle);
  EXPECT_FALSE(existed);
  CloseFile(h);
  EXPECT_EQ(CreateNewFileExact(made, &existed), NoHandle);
  EXPECT_TRUE(existed);
  // Another letter case is another name: it can be created beside the first.
  h = CreateNewFileExact(dir.File("made.tmp"), &existed);
  ASSERT_NE(h, NoHandle);
  CloseFile(h);
  // This sibling has to go, or the exact open of "made.tmp" below would succeed.
  EXPECT_TRUE(DeleteFileExact(dir.File("made.tmp")));

  EXPECT_TRUE(FileExistsExact(made));
  EXPECT_TRUE(FileExistsExact(dir.Path() + "\\Made.TMP"));
  EXPECT_FALSE(FileExistsExact(dir.File("MADE.TMP")));
  EXPECT_TRUE(FileExists(dir.File("MADE.TMP")));  // the fallback still finds it
  EXPECT_EQ(OpenFileExact(dir.File("made.tmp"), false), NoHandle);
  EXPECT_FALSE(RenameFileExact(dir.File("made.TMP"), dir.File("Final")));
  EXPECT_FALSE(DeleteFileExact(dir.File("MADE.TMP")));

  h = OpenFileExact(made, false);
  EXPECT_NE(h, NoHandle);
  CloseFile(h);
  EXPECT_TRUE(RenameFileExact(made, dir.File("Final")));
  EXPECT_FALSE(FileExists(made));
  EXPECT_TRUE(FileExists(dir.File("final")));
  EXPECT_TRUE(DeleteFileExact(dir.File("Final")));
  EXPECT_FALSE(FileExists(dir.File("final")));
}

TEST(WidenPipe, APipeGetsTheWiderBufferAndOtherHandlesStayAsTheyAre) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // F_GETPIPE_SZ gives the kernel's buffer size for the pipe. Linux rounds a requested size up to
  // a power of two pages, and 256 KiB is already one, so the test can compare for equality.
  const int before = fcntl(ends[1], F_GETPIPE_SZ);
  ASSERT_GT(before, 0);
  WidenPipe(ends[1], 256 * 1024);
  // 256 KiB is below the default limit for every process (1 MiB).
  EXPECT_EQ(fcntl(ends[1], F_GETPIPE_SZ), 256 * 1024);
  // A pipe already as wide as asked for is never narrowed.
  WidenPipe(ends[1], 4096);
  EXPECT_EQ(fcntl(ends[1], F_GETPIPE_SZ), 256 * 1024);
  close(ends[0]);
  close(ends[1]);

  TempDir dir;
  const std::string name = dir.File("plain");
  WriteFile(name, "text");
  // Opened without O_TRUNC, so that the text is still there to compare at the end.
  const int fd = open(name.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  WidenPipe(fd, 1 << 20);
  EXPECT_EQ(fcntl(fd, F_GETPIPE_SZ), -1);  // still a plain file, and no harm done to it
  close(fd);
  EXPECT_EQ(ReadFile(name), "text");
}
