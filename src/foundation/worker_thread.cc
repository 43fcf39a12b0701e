/*
 * Runs the work on a pthread that reaches work_ through the object's pointer.
 */
#include "foundation/worker_thread.h"

#include <utility>

WorkerThread::WorkerThread(std::function<void()> work, WithoutThread withoutThread)
    : work_(std::move(work)) {
  if (pthread_create(&thread_, nullptr, &WorkerThread::Run, this) == 0) {
    started_ = true;
  } else {
    if (withoutThread == WithoutThread::kRunHere) work_();
    joined_ = true;
  }
}

// The thread uses work_, so it must end before the members are destroyed.
WorkerThread::~WorkerThread() { Join(); }

void WorkerThread::Join() {
  if (joined_) return;
  // Set first, so the destructor's call never joins a thread twice.
  joined_ = true;
  if (started_) pthread_join(thread_, nullptr);
}

void* WorkerThread::Run(void* self) {
  static_cast<WorkerThread*>(self)->work_();
  return nullptr;
}
