/*
 * Starts the command-line tools for the tests and looks after the files around a run. Both public
 * runners go through one local helper, which fills a ProgramRun and returns the program's result,
 * so they differ only in the program path.
 */
#include "tool_runs.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

using testing_support::ProgramResult;
using testing_support::ProgramRun;

namespace {

ProgramResult Run(const char* program, const std::string& directory,
                  const std::vector<std::string>& arguments, const std::string& shellPrefix) {
  ProgramRun run;
  run.program = program;
  run.arguments = arguments;
  run.workingDirectory = directory;
  run.shellPrefix = shellPrefix;
  return testing_support::RunProgram(run);
}

}  // namespace

ProgramResult RunOrdwin(const std::string& directory, const std::vector<std::string>& arguments,
                        const std::string& shellPrefix) {
  return Run(ORDWIN_PATH, directory, arguments, shellPrefix);
}

ProgramResult RunMendral(const std::string& directory, const std::vector<std::string>& arguments,
                         const std::string& shellPrefix) {
  return Run(MENDRAL_PATH, directory, arguments, shellPrefix);
}

std::string Crlf(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

unsigned ModeOf(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return 0;
  // The mask drops the file type: 0100640 becomes 0640. A file that cannot be examined also gives
  // 0.
  return status.st_mode & 07777;
}

OtherFileSystemDir::OtherFileSystemDir(const std::string& besides) {
  struct stat memory, here;
  // Differing device numbers show that the two paths lie on different file systems. In every other
  // case path_ stays empty.
  if (stat("/dev/shm", &memory) != 0 || stat(besides.c_str(), &here) != 0 ||
      memory.st_dev == here.st_dev) {
    return;
  }
  std::string pattern = "/dev/shm/gt-e2e-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable string.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

OtherFileSystemDir::~OtherFileSystemDir() {
  // Passing an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}
