#include "foundation/disk_flusher.h"

#include <chrono>

namespace {

// The pause between two rounds: what is written meanwhile is what the next round (or the writer's
// final flush) has to force. A round waits for the disk, but each also costs the system some work
// on the processors (the journal of the file system), which a writer that keeps both cores busy
// feels: 5 ms let a name index build of a million people force its file in a few dozen rounds,
// and leave its final flush a few megabytes at most. A round with nothing to write returns at
// once, so the pause also keeps such rounds from following each other without end.
constexpr std::chrono::milliseconds kPause{5};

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
