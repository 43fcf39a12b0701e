// The system reads under the GEDCOM store's readers (the buffered file and the index scan), with
// the one place where a test can make them fail.
//
// A read error must never pass for the end of a file: the readers record the error this gives
// them, and whoever depends on having read everything (an index build, the tools that rewrite a
// file) asks for it.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "foundation/file_ops.h"
#include "foundation/wide_number.h"

// The form of pread: the bytes read, 0 at the end of the file, -1 with errno set on an error.
using SystemRead = ssize_t (*)(int handle, void* into, std::size_t count, off_t at);

// Puts `read` in place of pread for every later read of this module; nullptr restores pread.
// For tests that need a read to fail at a chosen place.
void SetSystemReadForTesting(SystemRead read);

// Reads up to `count` bytes of `h` at `at` into `into`, going on after interrupted and short
// reads. Fewer bytes only at the end of the file or on a read error; on an error its errno (never
// 0) is stored in `*error`, which is left alone otherwise.
std::size_t ReadFileAt(FileHandle h, SysPos at, char* into, std::size_t count, int* error);
