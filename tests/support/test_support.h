// Helpers shared by the tests: temporary directories, whole-file reads and writes, and running a
// built program in a directory with a given environment.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  [[nodiscard]] std::string File(std::string_view name) const;

 private:
  std::string path_;
};

// Writes `bytes` to `path` (replacing it); fails the current test when that is impossible.
void WriteFile(const std::string& path, std::string_view bytes);
// The whole file; nullopt when it cannot be read.
[[nodiscard]] std::optional<std::string> ReadFile(const std::string& path);
// The names in a directory (without "." and ".."), sorted.
[[nodiscard]] std::vector<std::string> ListDirectory(const std::string& path);

// The folder of real GEDCOM samples, or nullopt when it is not present on this machine.
[[nodiscard]] std::optional<std::string> SamplesDir();
// The path of a sample file; skip the test with GTEST_SKIP when SamplesDir() is nullopt.
[[nodiscard]] std::string SamplePath(std::string_view name);
// The project's source directory (for examples/ and lang/).
[[nodiscard]] std::string SourceDir();

struct ProgramResult {
  int exitStatus = -1;  // the exit code, or 128 + signal number when killed by a signal
  std::string standardOutput;
  std::string standardError;
};

struct ProgramRun {
  std::string program;                 // path of the executable
  std::vector<std::string> arguments;  // without the program name
  std::string workingDirectory = ".";
  std::map<std::string, std::string> environment;  // added to (or replacing) the inherited one
  std::vector<std::string> unsetEnvironment;       // removed from the inherited one
  std::string standardInput;
  // Shell commands run before the program in the child (for example "ulimit -f 8"); when set the
  // program is started through /bin/sh.
  std::string shellPrefix;
};

// Runs the program and waits for it.
[[nodiscard]] ProgramResult RunProgram(const ProgramRun& run);

}  // namespace testing_support
