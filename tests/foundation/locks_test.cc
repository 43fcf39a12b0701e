/*
 * Checks the recursive lock and the thread registry with real threads. Each lock test creates and
 * destroys its own lock; WaitForLock gives true when the time runs out and false when the lock was
 * obtained. The thread tests share one registry, so they take RunningThreads at the start as their
 * base and wait until it is back there before they end.
 */
#include "foundation/locks.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

TEST(Locks, OwnerMayReacquireAndOthersWait) {
  LockHandle lock = nullptr;
  CreateLock(&lock);
  AcquireLock(lock);
  AcquireLock(lock);  // recursive
  std::atomic<bool> otherGotIt{false};
  std::thread other([&] {
    AcquireLock(lock);
    otherGotIt = true;
    ReleaseLock(lock);
  });
  // Two acquisitions need two releases: this one leaves the lock held once, so the other thread
  // must still be waiting after the sleep.
  ReleaseLock(lock);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(otherGotIt);  // still held once
  ReleaseLock(lock);
  other.join();
  EXPECT_TRUE(otherGotIt);
  EXPECT_FALSE(WaitForLock(lock, 10));  // free: obtained at once
  ReleaseLock(lock);
  DestroyLock(&lock);
  EXPECT_EQ(lock, nullptr);
}

TEST(Locks, TimedWaitRunsOut) {
  LockHandle lock = nullptr;
  CreateLock(&lock);
  AcquireLock(lock);
  bool timedOut = false;
  std::thread other([&] { timedOut = WaitForLock(lock, 30); });
  other.join();
  EXPECT_TRUE(timedOut);
  ReleaseLock(lock);
  DestroyLock(&lock);
}

TEST(LocksDeathTest, ReleaseByNonOwnerIsFatal) {
  LockHandle lock = nullptr;
  CreateLock(&lock);
  EXPECT_DEATH(ReleaseLock(lock), "^Mutex semaphore error 288\n$");
  AcquireLock(lock);
  // The lock is held here, but by the main thread. The fatal release happens in the death test's
  // child process, so this process still owns the lock and releases it below.
  EXPECT_DEATH(std::thread([&] { ReleaseLock(lock); }).join(), "Mutex semaphore error 288");
  ReleaseLock(lock);
  DestroyLock(&lock);
}

TEST(Threads, RegistryCountsAndSignals) {
  InitThreads();
  EXPECT_EQ(CurrentThreadId(), 1u);
  EXPECT_EQ(ThreadName(1), "*MAIN*");
  const std::uint32_t before = RunningThreads();

  // Static storage lets the thread's lambda use these without capturing them.
  static std::atomic<ThreadId> workerId{0};
  static std::atomic<bool> workerSignalled{false};
  ASSERT_TRUE(StartThread(
      [] {
        workerId = CurrentThreadId();
        workerSignalled = !WaitForSignal(CurrentThreadId(), 5000);
      },
      "worker"));
  while (workerId == 0) std::this_thread::yield();
  EXPECT_EQ(ThreadName(workerId), "worker");
  EXPECT_EQ(RunningThreads(), before + 1);
  while (!SignalThread(workerId)) std::this_thread::yield();
  while (RunningThreads() != before) std::this_thread::yield();
  EXPECT_TRUE(workerSignalled);
  EXPECT_FALSE(SignalThread(workerId));  // ended and unregistered
  EXPECT_TRUE(WaitForSignal(9999, 10));
}

TEST(Threads, NoMoreThanMaxThreads) {
  static std::atomic<bool> release{false};
  const std::uint32_t before = RunningThreads();
  std::uint32_t started = 0;
  while (StartThread(
      [] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      "sleeper")) {
    ++started;
    ASSERT_LE(started, kMaxThreads);
  }
  // Threads that ran before the test count towards the limit too, so fewer than kMaxThreads may be
  // started here.
  EXPECT_EQ(before + started, kMaxThreads);
  release = true;
  while (RunningThreads() != before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
