// Reading speed of GEDCOM files, as ratios measured in one run:
//   line pass (ReadGedcomLine over every line) against `wc -l` on the same file,
//   the same pass on the UTF-16 form against the UTF-8 pass,
//   building the record tree of every level-0 record (ReadSubTree, FreeTree) against the pass.
// Each time is the best of several rounds with the files in the page cache, as wall-clock time
// and as processor time (user + system, of this process or of wc). Every round measures each
// figure once, so that other load on the machine falls on all of them alike.
//
// Usage: gedcom_bench UTF8_FILE UTF16_FILE
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "gedcom/gedcom_lines.h"

extern char** environ;

namespace {

constexpr int kRounds = 5;

struct PassResult {
  std::uint64_t lines = 0;
  std::uint64_t records = 0;
  CacheCounters counters;
};

struct Timing {
  double wall = 1e30;
  double cpu = 1e30;
};

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `work` once and keeps the better times in `best`; `who` says whose processor time counts
// (RUSAGE_SELF, or RUSAGE_CHILDREN for work done by a child process).
void Measure(int who, Timing* best, const std::function<void()>& work) {
  const double cpuStart = CpuSeconds(who);
  const auto start = std::chrono::steady_clock::now();
  work();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  best->wall = std::min(best->wall, elapsed.count());
  best->cpu = std::min(best->cpu, CpuSeconds(who) - cpuStart);
}

void PrintRatio(const char* what, const Timing& time, const Timing& reference,
                const char* referenceName, const char* target) {
  std::printf("  %-27s %7.3f s wall %6.2fx, %7.3f s cpu %6.2fx %s %s\n", what, time.wall,
              time.wall / reference.wall, time.cpu, time.cpu / reference.cpu, referenceName,
              target);
}

// Runs `wc -l file` with its output thrown away; false when it could not be run.
bool RunWordCount(const std::string& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = "wc", option = "-l", path = file;
  char* argv[] = {program.data(), option.data(), path.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "wc", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PassResult LinePass(const std::string& name) {
  PassResult result;
  auto file = OpenBufferedFile(name, true);
  std::string line;
  line.reserve(kLineCapacity);
  for (;;) {
    const std::uint32_t level = ReadGedcomLine(*file, &line);
    if (level == NoLevel && !line.empty() && line[0] == kEndOfFileMark) break;
    ++result.lines;
  }
  result.counters = file->Counters();
  return result;
}

PassResult TreePass(const std::string& name) {
  PassResult result;
  auto file = OpenBufferedFile(name, true);
  std::string line;
  line.reserve(kLineCapacity);
  std::uint32_t level = ReadGedcomLine(*file, &line);
  while (level != NoLevel) {
    if (level != 0) {
      level = ReadGedcomLine(*file, &line);
      continue;
    }
    RecordList tree;
    level = ReadGedcomLine(*file, &line);
    ReadSubTree(*file, &tree, 1, &level, false, &line);
    FreeTree(&tree);
    ++result.records;
  }
  result.counters = file->Counters();
  return result;
}

void PrintCounters(const char* what, const PassResult& pass) {
  std::printf(
      "  %-13s %llu lines, %llu records; cache hits %llu, block loads %llu, file reads %llu\n",
      what, static_cast<unsigned long long>(pass.lines),
      static_cast<unsigned long long>(pass.records),
      static_cast<unsigned long long>(pass.counters.hits),
      static_cast<unsigned long long>(pass.counters.loads),
      static_cast<unsigned long long>(pass.counters.fileReads));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gedcom_bench UTF8_FILE UTF16_FILE\n");
    return 2;
  }
  const std::string utf8 = argv[1];
  const std::string utf16 = argv[2];
  bool wcFailed = false;
  PassResult utf8Pass, utf16Pass, treePass;
  Timing wc, lines8, lines16, trees;
  for (int round = 0; round < kRounds; ++round) {
    Measure(RUSAGE_CHILDREN, &wc, [&] { wcFailed |= !RunWordCount(utf8); });
    Measure(RUSAGE_SELF, &lines8, [&] { utf8Pass = LinePass(utf8); });
    Measure(RUSAGE_SELF, &lines16, [&] { utf16Pass = LinePass(utf16); });
    Measure(RUSAGE_SELF, &trees, [&] { treePass = TreePass(utf8); });
  }
  if (wcFailed) {
    std::fprintf(stderr, "gedcom_bench: wc -l could not be run\n");
    return 1;
  }
  std::printf("  %-27s %7.3f s wall,         %7.3f s cpu\n", "wc -l (UTF-8 file)", wc.wall, wc.cpu);
  PrintRatio("ReadGedcomLine pass UTF-8", lines8, wc, "wc -l", "(target <= 3x)");
  PrintRatio("ReadGedcomLine pass UTF-16", lines16, lines8, "UTF-8 pass", "(target <= 3x)");
  PrintRatio("ReadSubTree + FreeTree", trees, lines8, "UTF-8 pass", "");
  PrintCounters("UTF-8 pass:", utf8Pass);
  PrintCounters("UTF-16 pass:", utf16Pass);
  PrintCounters("tree pass:", treePass);
  if (utf8Pass.lines != utf16Pass.lines) {
    std::fprintf(stderr, "gedcom_bench: the two forms gave different line counts\n");
    return 1;
  }
  return 0;
}
