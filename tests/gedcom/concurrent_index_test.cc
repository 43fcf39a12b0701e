// Runs the lookup driver (tools/gedlookup) as separate processes, the way the web server runs the
// CGI program: many at once on a database without index, and one that cannot write its index.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file_ops.h"
#include "foundation/output_sink.h"
#include "index_checks.h"
#include "support/generated_database.h"
#include "support/test_support.h"

using testing_support::ListDirectory;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::TempDir;

namespace {

struct Person {
  std::string id;
  std::string nameLine;  // "NAME " and the value of the person's first NAME line
};

// Every individual of a GEDCOM file with LF line ends and its first NAME line, found by plain
// text search.
std::vector<Person> Individuals(const std::string& path) {
  const std::optional<std::string> content = testing_support::ReadFile(path);
  std::vector<Person> people;
  std::size_t at = 0;
  while ((at = content->find("\n0 @", at)) != std::string::npos) {
    const std::size_t end = content->find('\n', at + 1);
    const std::string line = content->substr(at + 1, end - at - 1);
    at = end;
    if (line.size() < 5 || line.substr(line.size() - 5) != " INDI") continue;
    const std::size_t next = content->find("\n0 ", end);
    const std::size_t name = content->find("\n1 NAME ", end);
    if (name == std::string::npos || name > next) continue;
    people.push_back({line.substr(3, line.find('@', 3) - 3),
                      content->substr(name + 3, content->find('\n', name + 1) - name - 3)});
  }
  return people;
}

ProgramRun Lookup(const TempDir& dir, const std::string& id) {
  ProgramRun run;
  run.program = GEDLOOKUP_PATH;
  run.arguments = {dir.File("data"), "big", id};
  run.workingDirectory = dir.Path();
  return run;
}

TEST(ConcurrentIndexTest, TwentyProcessesBuildingAtOnceEachGetTheirOwnPerson) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("data"));
  GenerateDatabase(dir.File("data/big.GED"), 6000);
  const std::vector<Person> people = Individuals(dir.File("data/big.GED"));
  ASSERT_GE(people.size(), 6000u);

  constexpr std::size_t kProcesses = 20;
  std::vector<ProgramResult> results(kProcesses);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < kProcesses; ++i) {
    ProgramRun run = Lookup(dir, people[i * people.size() / kProcesses].id);
    // Every process waits until all have been started, then they open the database together.
    run.shellPrefix = "while [ ! -e go ]; do sleep 0.01; done";
    threads.emplace_back([run, &results, i] { results[i] = RunProgram(run); });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  testing_support::WriteFile(dir.File("go"), "");
  for (std::thread& thread : threads) thread.join();

  for (std::size_t i = 0; i < kProcesses; ++i) {
    const Person& person = people[i * people.size() / kProcesses];
    SCOPED_TRACE(person.id);
    EXPECT_EQ(results[i].exitStatus, 0) << results[i].standardError;
    EXPECT_EQ(results[i].standardOutput, person.nameLine + "\r\n");
  }
  // One complete index is in place, and no process left a temporary file.
  EXPECT_EQ(ListDirectory(dir.File("data")), (std::vector<std::string>{"big.GED", "big.IDX"}));
  index_checks::ExpectIndexMatchesGedcom(dir.File("data/big.IDX"), dir.File("data/big.GED"));
}

TEST(ConcurrentIndexTest, ProcessThatCannotWriteTheIndexStillFindsThePerson) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("data"));
  GenerateDatabase(dir.File("data/big.GED"), 1000);
  const std::vector<Person> people = Individuals(dir.File("data/big.GED"));
  ASSERT_FALSE(people.empty());
  ProgramRun run = Lookup(dir, people.back().id);
  // Files of the process may not grow beyond a few KiB: the index (about 45 KB) cannot be written.
  run.shellPrefix = "trap '' XFSZ; ulimit -f 8";
  const ProgramResult result = RunProgram(run);
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardOutput, people.back().nameLine + "\r\n");
  EXPECT_EQ(ListDirectory(dir.File("data")), (std::vector<std::string>{"big.GED"}));
}

}  // namespace
