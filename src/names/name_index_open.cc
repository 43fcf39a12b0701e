// Opening the name index of a database: the current file when there is one, else a build, one
// process at a time per database.
#include <sys/file.h>
#include <time.h>

#include <chrono>

#include "names/name_index.h"
#include "names/name_index_build.h"
#include "names/name_index_file.h"

namespace {

// The file `name` as a name index when it is whole and, with `gedcomTime`, carries that time.
std::unique_ptr<NameIndex> OpenCurrent(const std::string& name,
                                       const std::optional<FileTime>* gedcomTime) {
  ScopedFile file(OpenFileExact(name, false));
  if (!file.IsOpen()) return nullptr;
  if (gedcomTime != nullptr) {
    const std::optional<FileTime> time = FileModificationTime(file.Get());
    if (!*gedcomTime || !time || *time != **gedcomTime) return nullptr;
  }
  return LoadNameIndexFile(file.Release(), name);
}

// The lock that lets one process at a time build the name index of a database: an exclusive
// flock on the GEDCOM file, opened anew (so that a process holding it open for reading is not
// in the way), released when the lock ends, and by the system when the process does.
class BuildLock {
 public:
  // Takes the lock, waiting up to `milliseconds` while another process holds it. False when the
  // time ran out; true also when the file cannot be locked at all (then nothing is held).
  bool Take(const std::string& gedcomName, std::uint32_t milliseconds) {
    file_.Reset(OpenFileExact(gedcomName, false));
    if (!file_.IsOpen()) return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      if (flock(file_.Get(), LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) {
        file_.Reset();
        return true;
      }
      if (std::chrono::steady_clock::now() >= until) return false;
      const timespec pause{0, 20'000'000};  // 20 ms
      nanosleep(&pause, nullptr);
    }
  }

 private:
  ScopedFile file_;
};

std::unique_ptr<NameIndex> BuiltInMemory(GedcomDatabase& db, const NameIndexOptions& options) {
  std::string bytes;
  if (!BuildNameIndexInMemory(db, options, &bytes)) return nullptr;
  return LoadNameIndexBytes(std::move(bytes));
}

std::uint32_t& WaitSetting() {
  static std::uint32_t milliseconds = 20'000;
  return milliseconds;
}

}  // namespace

void SetNameIndexWait(std::uint32_t milliseconds) { WaitSetting() = milliseconds; }

std::uint32_t NameIndexWait() { return WaitSetting(); }

std::unique_ptr<NameIndex> OpenNameIndex(GedcomDatabase& db, const NameIndexOptions& options,
                                         NameIndexState* state) {
  NameIndexState ignored = NameIndexState::kUnavailable;
  if (state == nullptr) state = &ignored;
  *state = NameIndexState::kUnavailable;
  if (db.index == nullptr || !IsBufferedFileOpen(db.file.get())) return nullptr;
  const std::string& gedcomName = db.index->gedcomName;
  const std::string name = gedcomName.substr(0, gedcomName.size() - 4) + ".NDX";
  const std::optional<FileTime> gedcomTime = FileModificationTime(db.file->Handle());
  if (auto index = OpenCurrent(name, &gedcomTime)) {
    *state = NameIndexState::kOpened;
    return index;
  }
  std::unique_ptr<NameIndex> index;
  // A GEDCOM file replaced since this process opened it gets an index of its own: the name
  // belongs to the index of the new file.
  if (IsOpenFileNamed(db.file->Handle(), gedcomName)) {
    BuildLock lock;
    if (!lock.Take(gedcomName, options.waitMilliseconds)) {
      *state = NameIndexState::kBeingBuilt;
      return nullptr;
    }
    // Another process may have built it while this one waited.
    if ((index = OpenCurrent(name, &gedcomTime))) {
      *state = NameIndexState::kOpened;
      return index;
    }
    // The index just built, whatever its time: a GEDCOM file changed during the build is indexed
    // again by the next request.
    if (BuildNameIndexFile(db, name, options) == NameIndexBuild::kDone) {
      index = OpenCurrent(name, nullptr);
    }
  }
  // A data directory where nothing can be written (or a failed write): the index in memory, for
  // this request alone.
  if (index == nullptr) index = BuiltInMemory(db, options);
  if (index != nullptr) *state = NameIndexState::kBuilt;
  return index;
}
