#include "foundation/disk_flusher.h"

#include <chrono>

namespace {

// The pause between two rounds, short: a round waits for the disk, not the processor, and what is
// written while it waits is what the next round (or the writer's final flush) has to force. A
// round with nothing to write returns at once, so the pause keeps such rounds from following
// each other without end.
constexpr std::chrono::microseconds kPause{500};

}  // namespace

DiskFlusher::DiskFlusher(FileHandle h) : file_(h) {}

DiskFlusher::~DiskFlusher() { Stop(); }

void DiskFlusher::Start() {
  if (!thread_) thread_.emplace([this] { Rounds(); }, WorkerThread::WithoutThread::kSkip);
}

int DiskFlusher::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_) thread_->Join();
  const std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

int DiskFlusher::FlushAndStop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;  // no round begins after this one
  }
  wake_.notify_one();
  const int flushed = FlushFile(file_);
  const int rounds = Stop();
  return flushed != 0 ? flushed : rounds;
}

void DiskFlusher::Rounds() {
  // At least one round, however soon Stop comes.
  std::unique_lock<std::mutex> lock(mutex_);
  do {
    lock.unlock();
    const int error = FlushFileData(file_);
    lock.lock();
    if (error != 0 && error_ == 0) error_ = error;
    wake_.wait_for(lock, kPause, [this] { return stopping_; });
  } while (!stopping_);
}
