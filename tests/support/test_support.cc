/*
 * Gives the tests their contact with the real system: scratch directories, whole-file reads and
 * writes, the sample and source folders, and child processes. Failures in TempDir, WriteFile and
 * RunProgram are recorded with ADD_FAILURE, which fails the test but lets it run on, so callers
 * still get an object or result back. RunProgram prepares arguments and environment before it
 * forks, then serves the child's pipes from one poll loop and collects its exit status last.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/gt-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern holds
  // the real path only after the call.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed: " << strerror(errno);
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code does not throw for file system errors; an exception leaving a
  // destructor would end the whole test program.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const { return path_ + "/" + std::string(name); }

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close, because buffered bytes may reach the file only then and a full disk would
  // show up no earlier.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty list and not an
  // exception.
  for (const auto& entry : fs::directory_iterator(path, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> SamplesDir() {
  const char* configured = std::getenv("GT_SAMPLES_DIR");
  // The variable wins over the compiled-in path even when it is empty. An empty path is no
  // directory, so that setting turns the samples off.
  const std::string dir = configured != nullptr ? configured : GT_SAMPLES_DIR;
  std::error_code error;
  if (!fs::is_directory(dir, error)) return std::nullopt;
  return dir;
}

std::string SamplePath(std::string_view name) {
  const auto dir = SamplesDir();
  return dir ? *dir + "/" + std::string(name) : std::string();
}

std::string SourceDir() { return GT_SOURCE_DIR; }

namespace {

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  // poll skips negative descriptors, so a closed pipe can stay in the array passed to it.
  fd = -1;
}

std::vector<std::string> BuildEnvironment(const ProgramRun& run) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // Removal comes before the additions, so a name in both lists ends up set.
  for (const auto& name : run.unsetEnvironment) variables.erase(name);
  for (const auto& [name, value] : run.environment) variables[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

ProgramResult RunProgram(const ProgramRun& run) {
  signal(SIGPIPE, SIG_IGN);  // a child that exits early must not kill the test
  ProgramResult result;
  int input[2], output[2], error[2];
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
      pipe2(error, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  std::vector<std::string> arguments;
  if (run.shellPrefix.empty()) {
    arguments.push_back(run.program);
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
  } else {
    // exec replaces the shell with the program, so the exit status or signal seen at the end is
    // the program's own.
    std::string command = run.shellPrefix + "; exec " + ShellQuote(run.program);
    for (const auto& argument : run.arguments) command += " " + ShellQuote(argument);
    arguments = {"/bin/sh", "-c", command};
  }
  const std::vector<std::string> environment = BuildEnvironment(run);
  std::vector<char*> argv, envp;
  // argv and envp point into the strings of arguments and environment, so neither vector may
  // change from here until execve.
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    dup2(input[0], 0);
    dup2(output[1], 1);
    dup2(error[1], 2);
    // The child leaves with _exit, which does not flush output buffers copied from the parent a
    // second time. The parent sees 126 or 127 as the exit status.
    if (chdir(run.workingDirectory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its copies of the child's ends: with a write end still open here, reading
  // the outputs would never reach their end.
  close(input[0]);
  close(output[1]);
  close(error[1]);
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    close(input[1]);
    close(output[0]);
    close(error[0]);
    return result;
  }

  int toChild = input[1], fromOutput = output[0], fromError = error[0];
  std::size_t inputWritten = 0;
  if (run.standardInput.empty()) CloseIfOpen(toChild);
  char buffer[65536];
  while (fromOutput >= 0 || fromError >= 0) {
    pollfd fds[3] = {{fromOutput, POLLIN, 0}, {fromError, POLLIN, 0}, {toChild, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    int* readers[2] = {&fromOutput, &fromError};
    std::string* targets[2] = {&result.standardOutput, &result.standardError};
    for (int i = 0; i < 2; ++i) {
      if (*readers[i] >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t got = read(*readers[i], buffer, sizeof buffer);
        if (got > 0) {
          targets[i]->append(buffer, static_cast<std::size_t>(got));
        } else {
          // A read of 0 bytes means that all write ends are closed; a failed read ends this stream
          // as well.
          CloseIfOpen(*readers[i]);
        }
      }
    }
    if (toChild >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t put = write(toChild, run.standardInput.data() + inputWritten,
                                run.standardInput.size() - inputWritten);
      if (put > 0) inputWritten += static_cast<std::size_t>(put);
      if (put <= 0 || inputWritten == run.standardInput.size()) CloseIfOpen(toChild);
    }
  }
  CloseIfOpen(toChild);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  // The shell's convention: a child killed by signal 9 gives 137.
  if (WIFSIGNALED(status)) result.exitStatus = 128 + WTERMSIG(status);
  return result;
}

}  // namespace testing_support
