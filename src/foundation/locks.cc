/*
 * Provides re-entrant locks with timeouts, and detached threads that each have an id, a name and a
 * signal. A lock's inner mutex is held just while its owner and depth are examined or changed, not
 * for as long as the caller owns the lock. A registry behind its own mutex lists the live threads
 * and counts them against a limit. InitThreads must first run on the main thread, as whichever
 * thread gets there first is registered as main. The waiting functions return true for failure,
 * and misuse of a lock ends the process.
 */
#include "foundation/locks.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/bounded_text.h"
#include "foundation/wide_number.h"

// The mutex guards owner and depth. Depth 0 means free; otherwise it counts how often the owner
// has acquired the lock without releasing it.
class Lock {
 public:
  std::mutex mutex;
  std::condition_variable released;
  std::thread::id owner;
  std::uint32_t depth = 0;
};

namespace {

constexpr std::size_t kThreadNameCapacity = 16;

// Held by shared pointer, so a thread that looked the record up can go on using it after its
// thread has ended and left the registry. The signal mutex guards signalPosted; name and threadId
// do not change once the record is listed.
struct ThreadRecord {
  std::string name;
  ThreadId threadId = 0;
  std::mutex signalMutex;
  std::condition_variable signalChanged;
  bool signalPosted = false;
};

// The mutex guards all the other fields. For a moment running can exceed the length of the list,
// because a slot is counted before its new thread registers itself.
struct Registry {
  std::mutex mutex;
  std::list<std::shared_ptr<ThreadRecord>> threads;  // newest first
  std::uint32_t running = 0;
  ThreadId lastId = 0;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Stays 0 in a thread that was neither started through this code nor registered by InitThreads.
thread_local ThreadId currentThreadId = 0;

// Pass true for counted when ReserveThreadSlot has already raised the running count; the main
// thread passes false and is counted here.
std::shared_ptr<ThreadRecord> RegisterCurrentThread(std::string_view name, bool counted) {
  Registry& registry = TheRegistry();
  auto record = std::make_shared<ThreadRecord>();
  record->name = std::string(CutToCapacity(name, kThreadNameCapacity));
  const std::lock_guard<std::mutex> guard(registry.mutex);
  record->threadId = ++registry.lastId;
  if (!counted) ++registry.running;
  registry.threads.push_front(record);
  currentThreadId = record->threadId;
  return record;
}

std::shared_ptr<ThreadRecord> FindThread(ThreadId threadId) {
  // Must come before the registry mutex is taken: the first call registers a thread and locks that
  // same mutex, which is not recursive.
  InitThreads();
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> guard(registry.mutex);
  for (const auto& record : registry.threads) {
    if (record->threadId == threadId) return record;
  }
  return nullptr;
}

// Counts a new thread unless kMaxThreads are running.
bool ReserveThreadSlot() {
  InitThreads();
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> guard(registry.mutex);
  // Test and increment share one lock, so two starters cannot both take the last slot. The main
  // thread occupies one of the kMaxThreads.
  if (registry.running >= kMaxThreads) return false;
  ++registry.running;
  return true;
}

// The body of each started thread. It takes the name by value because the starter's string may be
// gone by the time it runs, and it gives the slot back only after the procedure has returned.
void RunRegistered(std::string name, ThreadProcedureWithArgument procedure, void* argument) {
  const auto record = RegisterCurrentThread(name, true);
  procedure(argument);
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> guard(registry.mutex);
  registry.threads.remove(record);
  --registry.running;
}

}  // namespace

std::string_view SemaphoreKindName(SemaphoreKind kind) {
  switch (kind) {
    case SemaphoreKind::Mutex:
      return "Mutex";
    case SemaphoreKind::Event:
      return "Event";
  }
  return "Unknown";
}

// Does not return. Callers depend on this: WaitForLock, for one, uses the handle right after
// reporting that it is null.
void ReportSemaphoreError(SemaphoreKind kind, std::uint32_t code) {
  static std::mutex consoleMutex;
  const std::lock_guard<std::mutex> guard(consoleMutex);
  const std::string message =
      std::string(SemaphoreKindName(kind)) + " semaphore error " + CardToText(code) + "\n";
  // One write, so that messages of several threads do not mix.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
  std::abort();
}

void CreateLock(LockHandle* lock) { *lock = new Lock(); }

void AcquireLock(LockHandle lock) {
  if (WaitForLock(lock, kIndefiniteWait)) ReportSemaphoreError(SemaphoreKind::Mutex, 640);
}

// Returns false once the lock is held and true on timeout. A thread that already owns the lock
// gets it again at once with depth raised, say from 1 to 2, and then needs two calls of
// ReleaseLock. A timeout of 0 tests without waiting.
bool WaitForLock(LockHandle lock, std::uint32_t timeoutMs) {
  if (lock == nullptr) ReportSemaphoreError(SemaphoreKind::Mutex, kErrorInvalidHandle);
  const auto self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(lock->mutex);
  const auto isFree = [&] { return lock->depth == 0 || lock->owner == self; };
  if (timeoutMs == kIndefiniteWait) {
    lock->released.wait(guard, isFree);
  } else if (!lock->released.wait_for(guard, std::chrono::milliseconds(timeoutMs), isFree)) {
    return true;
  }
  lock->owner = self;
  ++lock->depth;
  return false;
}

void ReleaseLock(LockHandle lock) {
  if (lock == nullptr) ReportSemaphoreError(SemaphoreKind::Mutex, kErrorInvalidHandle);
  std::unique_lock<std::mutex> guard(lock->mutex);
  if (lock->depth == 0 || lock->owner != std::this_thread::get_id()) {
    guard.unlock();
    ReportSemaphoreError(SemaphoreKind::Mutex, kErrorNotOwner);
  }
  // Only the outermost release frees the lock. Waking one waiter is enough, since just one can
  // take it, and it checks isFree again in case another thread got there first.
  if (--lock->depth == 0) {
    lock->owner = std::thread::id();
    lock->released.notify_one();
  }
}

// Clears the caller's handle, so a second call with it does nothing. The owner may destroy a lock
// it still holds, but no other thread may be waiting on it or use another copy of the handle.
void DestroyLock(LockHandle* lock) {
  if (*lock == nullptr) return;
  {
    const std::lock_guard<std::mutex> guard((*lock)->mutex);
    if ((*lock)->depth != 0 && (*lock)->owner != std::this_thread::get_id()) {
      ReportSemaphoreError(SemaphoreKind::Mutex, kErrorSemaphoreBusy);
    }
  }
  // The guard's block has ended by now: a mutex must not be destroyed while it is locked.
  delete *lock;
  *lock = nullptr;
}

void InitThreads() {
  static std::once_flag once;
  // RegisterCurrentThread must not call InitThreads itself, because re-entering call_once on the
  // same flag would deadlock.
  std::call_once(once, [] { RegisterCurrentThread("*MAIN*", false); });
}

bool StartThread(ThreadProcedure procedure, std::string_view name) {
  // The procedure travels as the argument, and the lambda, which captures nothing and so converts
  // to a plain function pointer, casts it back and calls it.
  return StartThreadWithArgument(
      [](void* argument) { reinterpret_cast<ThreadProcedure>(argument)(); }, name,
      reinterpret_cast<void*>(procedure));
}

bool StartThreadWithArgument(ThreadProcedureWithArgument procedure, std::string_view name,
                             void* argument) {
  // Reserving first means RunningThreads includes the thread as soon as this returns, even if it
  // has not begun to run.
  if (!ReserveThreadSlot()) return false;
  std::thread(RunRegistered, std::string(name), procedure, argument).detach();
  return true;
}

bool SignalThread(ThreadId threadId) {
  const auto record = FindThread(threadId);
  if (record == nullptr) return false;
  const std::lock_guard<std::mutex> guard(record->signalMutex);
  // The signal is remembered, so one posted before anybody waits is not lost, but several posts
  // before a wait count as one.
  record->signalPosted = true;
  record->signalChanged.notify_all();
  return true;
}

bool WaitForSignal(ThreadId threadId, std::uint32_t timeoutMs) {
  const auto record = FindThread(threadId);
  // An unknown or ended thread gives the same true as a timeout.
  if (record == nullptr) return true;
  std::unique_lock<std::mutex> guard(record->signalMutex);
  const auto posted = [&] { return record->signalPosted; };
  if (timeoutMs == kIndefiniteWait) {
    record->signalChanged.wait(guard, posted);
  } else if (!record->signalChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), posted)) {
    return true;
  }
  // Taking the signal clears it: of several waiters woken together, one returns and the rest go on
  // waiting.
  record->signalPosted = false;
  return false;
}

ThreadId CurrentThreadId() {
  InitThreads();
  return currentThreadId;
}

std::uint32_t RunningThreads() {
  InitThreads();
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> guard(registry.mutex);
  return registry.running;
}

std::string ThreadName(ThreadId threadId) {
  const auto record = FindThread(threadId);
  return record == nullptr ? std::string() : record->name;
}
