// Running a built program (through hostile_launcher) under the bounds that hostile input must keep:
// a child process with a limit of CPU time (and optionally of open files), its wall time, CPU time
// and peak resident memory measured, standard output and error collected from files.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// The bounds every run on the hostile corpus must stay within (docs/hostile-input.md).
inline constexpr double kMaxCpuSeconds = 10.0;
inline constexpr std::uint64_t kMaxResidentKiB = 256 * 1024;
// The sorter must not cut a record, so it holds the longest record of its input whole: a record
// of a million lines takes about 260 MiB in the sanitizer build.
inline constexpr std::uint64_t kMaxSorterResidentKiB = 384 * 1024;
// A run is killed after this much CPU time (RLIMIT_CPU) or wall time, so that a hang ends the
// test instead of the test run.
inline constexpr rlim_t kCpuKillSeconds = 60;
inline constexpr double kWallKillSeconds = 180.0;

struct BoundedRun {
  std::string program = {};
  std::vector<std::string> arguments = {};  // without the program name
  std::string workingDirectory = {};
  std::map<std::string, std::string> environment = {};  // added to (or replacing) the inherited one
  rlim_t openFiles = 0;  // soft and hard RLIMIT_NOFILE of the child; 0 keeps the inherited one
};

struct BoundedResult {
  int exitStatus = -1;  // the exit code, or 128 + signal number when killed by a signal
  bool killed = false;  // the wall-time limit was reached
  std::string standardOutput;
  std::string standardError;
  double wallSeconds = 0;
  double cpuSeconds = 0;  // user and system time of the child
  // The program's peak resident set (ru_maxrss), measured by hostile_launcher; it includes the
  // few MiB the launcher shared with the program at the fork.
  std::uint64_t maxResidentKiB = 0;
};

[[nodiscard]] BoundedResult RunBounded(const BoundedRun& run);

// "program: 1.23 s CPU, 45 MiB" for messages.
[[nodiscard]] std::string DescribeCost(const BoundedResult& result);

}  // namespace testing_support
