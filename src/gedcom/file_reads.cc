/*
 * Reads a byte range at a given offset by repeating pread, or a test's substitute, until the count
 * is met.
 */
#include "gedcom/file_reads.h"

#include <unistd.h>

#include <cerrno>

namespace {

SystemRead systemRead = nullptr;  // nullptr: pread

}  // namespace

void SetSystemReadForTesting(SystemRead read) { systemRead = read; }

std::size_t ReadFileAt(FileHandle h, SysPos at, char* into, std::size_t count, int* error) {
  std::size_t total = 0;
  while (total < count) {
    // After 3 of 10 bytes have arrived, the next call asks for 7 at `at` + 3.
    const auto offset = static_cast<off_t>(at + total);
    const ssize_t got = systemRead != nullptr ? systemRead(h, into + total, count - total, offset)
                                              : pread(h, into + total, count - total, offset);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = errno != 0 ? errno : EIO;
      break;
    }
    total += static_cast<std::size_t>(got);
  }
  return total;
}
