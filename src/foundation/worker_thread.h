// Work handed to a second thread of the process, for the few passes that split a large file
// between the processor's cores (building the name index).
//
// The thread is asked of the system; when the system gives none (a limit on threads, no memory
// for a stack), the work runs at once on the caller's thread instead, so that the result is the
// same either way and only the time differs. The owner waits for the work with Join, which the
// destructor does too. (The thread registry of foundation/locks.h serves threads that run on
// their own and signal each other; this is for work whose end its owner waits for.)
#pragma once

#include <pthread.h>

#include <functional>

class WorkerThread {
 public:
  // Starts `work` on a thread of its own, or runs it to its end before returning when no thread
  // can be had.
  explicit WorkerThread(std::function<void()> work);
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
