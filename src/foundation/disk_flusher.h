// Forces a file that is being written to the disk while it is written, on a thread of its own.
//
// On a virtual or a slow disk, forcing a file to the disk takes a time that grows with the data
// written since it was last forced: about 50 ms for a 50 MB file on the machines we build on. A
// writer that forces the file only at its end waits for all of it after its last write. While a
// DiskFlusher lives, its thread forces the file's data again and again as the writer goes on, so
// that the writer's own final FlushFile finds only the last few megabytes to write. The final
// FlushFile stays the writer's: it is what makes the whole file durable.
//
// When the system gives no thread, nothing is forced in the background and only the time
// differs. Errors of the background rounds are kept and reported by Stop, since the system
// reports a failed write to the disk to one flush only.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "foundation/file_ops.h"
#include "foundation/worker_thread.h"

class DiskFlusher {
 public:
  // For the file `h`, which the caller keeps open until Stop or FlushAndStop.
  explicit DiskFlusher(FileHandle h);
  ~DiskFlusher();
  DiskFlusher(const DiskFlusher&) = delete;
  DiskFlusher& operator=(const DiskFlusher&) = delete;

  // Starts forcing the file to the disk, round after round, once the writer begins to write the
  // bulk of it. Nothing when it has been started already.
  void Start();

  // Ends the rounds, waiting for one under way; 0, or the errno of the first round that failed.
  int Stop();

  // The writer's final flush (FlushFile) once the file is complete, made while a round may still
  // be under way rather than after it, then Stop; 0, or the errno of the flush or of a round.
  int FlushAndStop();

  // True when a thread of its own forces the file (the system gave one).
  [[nodiscard]] bool Running() const { return thread_ && thread_->RanApart(); }

 private:
  void Rounds();

  FileHandle file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;               // under mutex_
  int error_ = 0;                       // under mutex_
  std::optional<WorkerThread> thread_;  // last: its rounds use the members above
};
