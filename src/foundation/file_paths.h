// The file layer's own helpers, shared by its files and used nowhere else: how a name becomes a
// path, and the opens, removals and renames that keep the cached folder listings of the
// case-insensitive fallback (file_names.cc) current.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/file_ops.h"

// The mode of new files, before the process's umask.
inline constexpr mode_t kNewFileMode = 0666;

// True when something (a file, a folder, a link) has exactly this path.
[[nodiscard]] bool PathExists(const std::string& path);
// The directory and a component joined by "/".
[[nodiscard]] std::string JoinPath(const std::string& directory, std::string_view component);
// The name with every "\" made "/".
[[nodiscard]] std::string WithSlashes(std::string_view name);

// Opens `path` as it is given (open(2) flags; O_CLOEXEC is added); a file this creates is noted
// in its folder's listing. With `retryOnLimit`, a process out of handles raises its limit and
// tries again. NoHandle on failure, errno set.
[[nodiscard]] int OpenPath(const std::string& path, int flags, bool retryOnLimit);
// OpenPath of ResolveFileName(name).
[[nodiscard]] int OpenResolved(std::string_view name, int flags, bool retryOnLimit);
// Removes or renames exactly these paths, keeping the folder listings current.
bool DeletePath(const std::string& path);
bool RenamePath(const std::string& oldPath, const std::string& newPath);
