// Work handed to another thread of the process, for the few passes that split a large file
// between the processor's cores (building the name index), and for work beside them that only
// saves time (forcing the index to the disk while it is written, foundation/disk_flusher.h).
//
// The thread is asked of the system; when the system gives none (a limit on threads, no memory
// for a stack), the work runs at once on the caller's thread instead, so that the result is the
// same either way and only the time differs, or, for work that only saves time, is left out. The
// owner waits for the work with Join, which the
// destructor does too. (The thread registry of foundation/locks.h serves threads that run on
// their own and signal each other; this is for work whose end its owner waits for.)
#pragma once

#include <pthread.h>

#include <functional>

class WorkerThread {
 public:
  // What happens to the work when no thread can be had.
  enum class WithoutThread {
    kRunHere,  // it runs to its end on the caller's thread before the constructor returns
    kSkip,     // it does not run (work that only helps, such as forcing a file to the disk early)
  };

  // Starts `work` on a thread of its own, or else does with it what `withoutThread` says.
  explicit WorkerThread(std::function<void()> work,
                        WithoutThread withoutThread = WithoutThread::kRunHere);
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Waits until the work has ended; nothing when it has been waited for already.
  void Join();

  // True when the work ran (or runs) on a thread of its own.
  [[nodiscard]] bool RanApart() const { return started_; }

 private:
  static void* Run(void* self);

  std::function<void()> work_;
  pthread_t thread_{};  // while started_ and not joined
  bool started_ = false;
  bool joined_ = false;
};
