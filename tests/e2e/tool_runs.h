// Running the built GEDCOM tools in a directory, and the files a run leaves behind.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

// Runs Ordwin or Mendral in `directory` with the given arguments; `shellPrefix` as for
// RunProgram (for example a file-size limit).
testing_support::ProgramResult RunOrdwin(const std::string& directory,
                                         const std::vector<std::string>& arguments,
                                         const std::string& shellPrefix = "");
testing_support::ProgramResult RunMendral(const std::string& directory,
                                          const std::vector<std::string>& arguments,
                                          const std::string& shellPrefix = "");

// The text with every LF turned into CR LF (expected outputs are written with LF).
std::string Crlf(const std::string& text);

// The permission bits of a file.
unsigned ModeOf(const std::string& path);

// A directory on another file system than the temporary directories (a memory file system),
// removed with its contents on destruction; Path() is empty when there is none.
class OtherFileSystemDir {
 public:
  explicit OtherFileSystemDir(const std::string& besides);
  ~OtherFileSystemDir();
  OtherFileSystemDir(const OtherFileSystemDir&) = delete;
  OtherFileSystemDir& operator=(const OtherFileSystemDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
