// Locks, events and a registry of threads.
//
// The programs use one thing of this module: the lock that guards the language cache. A lock is
// recursive (its owner may take it again and then releases it as often). Every misuse that the
// system reports as a semaphore failure (releasing a lock one does not own, destroying a held
// lock) is fatal: "Mutex semaphore error <code>" (or "Event ..." / "Unknown ...") goes to
// standard error and the program stops. The thread registry (start, signal, wait) has no caller
// in the programs; it is kept small.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class SemaphoreKind { Mutex = 0, Event = 1 };

// The design's system result codes that the messages show.
inline constexpr std::uint32_t kErrorNotOwner = 288;
inline constexpr std::uint32_t kErrorSemaphoreBusy = 301;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
// A timeout that never runs out.
inline constexpr std::uint32_t kIndefiniteWait = 0xFFFFFFFFu;
inline constexpr std::uint32_t kMaxThreads = 256;

class Lock;
using LockHandle = Lock*;

// Creates an unowned lock in *lock.
void CreateLock(LockHandle* lock);
// Returns when the calling thread owns the lock.
void AcquireLock(LockHandle lock);
// Gives one acquisition back; fatal (code 288) when the caller does not own the lock.
void ReleaseLock(LockHandle lock);
// Destroys the lock and sets *lock to nullptr; fatal (code 301) when it is still owned.
void DestroyLock(LockHandle* lock);

// Waits up to `timeoutMs` milliseconds (kIndefiniteWait: without limit) for the lock; true when
// the time ran out, false when the caller now owns the lock.
[[nodiscard]] bool WaitForLock(LockHandle lock, std::uint32_t timeoutMs);

// Prints "<kind> semaphore error <code>" to standard error and stops the program.
[[noreturn]] void ReportSemaphoreError(SemaphoreKind kind, std::uint32_t code);
// The message text of ReportSemaphoreError, without the line end.
[[nodiscard]] std::string_view SemaphoreKindName(SemaphoreKind kind);

// ---- Thread registry ---------------------------------------------------------------------

using ThreadId = std::uint32_t;
using ThreadProcedure = void (*)();
using ThreadProcedureWithArgument = void (*)(void* argument);

// Registers the calling thread as "*MAIN*" (once; later calls do nothing). Programs call it at
// start-up; the other operations call it themselves when nobody did.
void InitThreads();

// Starts a detached thread that runs the procedure under the given name (cut to 16 characters);
// false when kMaxThreads threads (the main thread included) are running.
[[nodiscard]] bool StartThread(ThreadProcedure procedure, std::string_view name);
[[nodiscard]] bool StartThreadWithArgument(ThreadProcedureWithArgument procedure,
                                           std::string_view name, void* argument);
// Posts the thread's signal; false when no registered thread has that id.
bool SignalThread(ThreadId threadId);
// Waits for the thread's signal (and resets it); true when the time ran out or no registered
// thread has that id.
bool WaitForSignal(ThreadId threadId, std::uint32_t timeoutMs);
// The registry id of the calling thread (the main thread's is 1); 0 for an unregistered thread.
[[nodiscard]] ThreadId CurrentThreadId();
// Started and not yet ended threads, the main thread included.
[[nodiscard]] std::uint32_t RunningThreads();
// The registered name of the thread, empty when unknown.
[[nodiscard]] std::string ThreadName(ThreadId threadId);
