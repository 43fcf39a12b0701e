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
#include <string_view>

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
