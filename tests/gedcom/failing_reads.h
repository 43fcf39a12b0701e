// Test helper: makes the positioned reads of the programs (ReadAt) fail from a chosen file position
// on, as a disk that cannot be read behind some place would.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "foundation/file_ops.h"

namespace testing_support {

// While an object lives, every read at or behind `failFrom` fails with EIO; a read that begins
// before it stops short of it. The position is process-wide, so one object at a time.
class FailingReads {
 public:
  explicit FailingReads(SysPos failFrom) {
    FailFrom() = failFrom;
    SetSystemReadForTesting(&Read);
  }
  ~FailingReads() { SetSystemReadForTesting(nullptr); }
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;

 private:
  static SysPos& FailFrom() {
    static SysPos failFrom = 0;
    return failFrom;
  }
  static ssize_t Read(int handle, void* into, std::size_t count, off_t at) {
    const auto from = static_cast<SysPos>(at);
    if (from >= FailFrom()) {
      errno = EIO;
      return -1;
    }
    return pread(handle, into, std::min<SysPos>(count, FailFrom() - from), at);
  }
};

}  // namespace testing_support
