/*
 * Runs one program under limits of CPU time, wall time and, if asked, open files, and returns its
 * output and its cost. The child process becomes the launcher, which starts the real program and
 * writes a report, while this process polls for the launcher's end. The output files and the
 * report are read only after that wait. Figures come from the report when it is usable and
 * otherwise from what the system says about the launcher.
 */
#include "hostile_runs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_support.h"

extern char** environ;

namespace testing_support {
namespace {

// The run's own variables are put in last, so they replace inherited ones of the same name. Only
// the first "=" splits an entry: "QUERY_STRING=D=chain000&V=G" keeps "D=chain000&V=G" as its
// value.
std::vector<std::string> Environment(const BoundedRun& run) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : run.environment) variables[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

BoundedResult RunBounded(const BoundedRun& run) {
  BoundedResult result;
  // The output goes to files: a page of many megabytes must not fill a pipe nobody reads.
  TempDir outputs;
  const std::string outName = outputs.File("stdout");
  const std::string errName = outputs.File("stderr");
  // The descriptors close themselves at execve, but the copies that dup2 makes as 0, 1 and 2 do
  // not, so the launcher inherits just those from here.
  const int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || err < 0 || in < 0) {
    ADD_FAILURE() << "cannot open the output files of " << run.program;
    return result;
  }
  const std::string reportName = outputs.File("report");
  std::vector<std::string> arguments{HOSTILE_LAUNCHER_PATH, reportName, run.program};
  arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
  const std::vector<std::string> environment = Environment(run);
  // These arrays only point into the strings of "arguments" and "environment", which must stay
  // unchanged until the fork. Building them beforehand leaves the child nothing to allocate.
  std::vector<char*> argv, envp;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);  // the launcher and the program, to be killed together
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The soft limit sends SIGXCPU, and the hard limit one second later kills a program that
    // ignores it. The limits pass through fork and execve to the launcher and to the program, and
    // each process is counted by itself.
    const rlimit cpu{kCpuKillSeconds, kCpuKillSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    // Zero keeps the inherited limit.
    if (run.openFiles != 0) {
      const rlimit files{run.openFiles, run.openFiles};
      setrlimit(RLIMIT_NOFILE, &files);
    }
    if (chdir(run.workingDirectory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // Closed before the fork's result is looked at, so the failure path leaves no descriptor open
  // either.
  close(out);
  close(err);
  close(in);
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return result;
  }
  int status = 0;
  rusage usage{};
  for (;;) {
    // Returns 0 while the launcher still runs, so the loop looks again every 5 ms.
    const pid_t done = wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    if (done < 0 || waited.count() > kWallKillSeconds) {
      result.killed = true;
      // The negative number addresses the process group made by setpgid, which takes the program
      // down with its launcher. The blocking wait then collects the launcher and its usage.
      kill(-child, SIGKILL);
      wait4(child, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  result.wallSeconds = wall.count();
  // The program's own figures come from the launcher's report; without one (the launcher
  // failed or was killed) the launcher's, which include the program's.
  result.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  result.maxResidentKiB = static_cast<std::uint64_t>(usage.ru_maxrss);
  int exitStatus = -1;
  double cpu = 0;
  unsigned long long resident = 0;
  const std::string report = ReadFile(reportName).value_or("");
  // A report such as "139 1.250 20480" means that signal 11 ended the program after 1.25 CPU
  // seconds with a peak of 20,480 KiB. The program's own failure therefore still counts as a good
  // report; only a failed launcher or an unreadable line leads to the other branch.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
      std::sscanf(report.c_str(), "%d %lf %llu", &exitStatus, &cpu, &resident) == 3) {
    result.exitStatus = exitStatus;
    result.cpuSeconds = cpu;
    result.maxResidentKiB = resident;
  } else {
    ADD_FAILURE() << "no report of the launcher for " << run.program;
    result.exitStatus = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  }
  result.standardOutput = ReadFile(outName).value_or("");
  result.standardError = ReadFile(errName).value_or("");
  return result;
}

// The division drops the remainder, so 2,047 KiB is printed as 1 MiB.
std::string DescribeCost(const BoundedResult& result) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2f s CPU, %.2f s wall, %llu MiB resident", result.cpuSeconds,
                result.wallSeconds, static_cast<unsigned long long>(result.maxResidentKiB / 1024));
  return text;
}

}  // namespace testing_support
