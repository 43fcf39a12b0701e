// Temporary files that an index build cut short left behind.
//
// The record index and the name index are written under temporary names beside the index: the
// index's name, ".", the id of the building process, "." and a counter ("family.IDX.4711.0"), or
// "new" for the finished name index before its rename ("family.NDX.4711.new"). The building
// process removes them on every path it takes, but a process that is killed (a web server that
// stops a slow request, the machine going down) cannot. A later build therefore removes the files
// of that shape whose process no longer exists. A process that still runs may be building right
// now, so its files stay; a name of any other shape is not an index build's and stays too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/file_ops.h"

// The process id in `entryName` when it is a temporary name of builds of the index whose own
// file name (without directory) is `indexFileName`: indexFileName "." pid "." counter, or
// indexFileName "." pid ".new", pid and counter decimal without leading zeros, the pid from 1 to
// the largest process id the system can give. nullopt for every other name.
[[nodiscard]] std::optional<std::uint64_t> IndexTempFileProcess(std::string_view indexFileName,
                                                                std::string_view entryName);

// Removes the temporary files of builds of the index `indexName` (a path, as the builds name it)
// whose process no longer exists (the system says there is no such process). Gives the number of
// files removed.
std::size_t RemoveAbandonedIndexTemps(std::string_view indexName);

// The temporary files of one build: the build's prefix (the index's name, ".", the process id),
// ".", and a counter. Every file still held is removed when the holder ends, so that a build
// leaves none behind on any path.
class BuildTempFiles {
 public:
  explicit BuildTempFiles(std::string prefix) : prefix_(std::move(prefix)) {}
  ~BuildTempFiles();
  BuildTempFiles(const BuildTempFiles&) = delete;
  BuildTempFiles& operator=(const BuildTempFiles&) = delete;

  // Creates the next free name of the counter, giving it in `*name`; NoHandle on failure. A name
  // left behind by an earlier process with the same id is passed over.
  FileHandle Create(std::string* name);
  // Removes the file now.
  void Remove(const std::string& name);
  // Keeps the file: it is no longer removed at the end (the finished file, renamed into place).
  void Keep(const std::string& name);

 private:
  std::string prefix_;
  std::uint64_t next_ = 0;
  std::vector<std::string> held_;  // names still to be removed
};
