// hostile_launcher REPORT PROGRAM [ARGUMENTS...]: runs the program as its child and writes to the
// file REPORT one line: its exit status (128 + the signal number when a signal ended it), its CPU
// seconds (user and system) and its peak resident set in KiB.
//
// The tests start programs through this small process instead of forking them from the test
// itself: Linux counts the memory a process shared with its parent at the fork in the child's
// peak resident set, and a test process that holds large pages would make every program look big.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) return 125;
  const pid_t child = fork();
  if (child == 0) {
    execve(argv[2], argv + 2, environ);
    _exit(127);
  }
  if (child < 0) return 125;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 125;
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 125;
  std::fprintf(report, "%d %.3f %ld\n", exitStatus, cpu, usage.ru_maxrss);
  return std::fclose(report) == 0 ? 0 : 125;
}
