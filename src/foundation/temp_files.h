// Temporary files of the programs that write files (the GEDCOM tools and the page generator).
//
// A temporary file is named by an eight-character base-36 counter ("00000000", "00000001", ...,
// "00000009", "0000000A", ..., "0000000Z", "00000010", ...) and created in the current working
// directory; names of files that already exist are skipped, never overwritten. TempFiles also
// remembers which files a run has made, so that a run that fails can remove every one of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_ops.h"

// The counter of temporary names; one per run, starting at "00000000".
struct TempNameCounter {
  std::string value = "00000000";
};

// `name` := the counter's value; then the counter advances at its last position: "9" becomes
// "A", "Z" becomes "0" and carries into the position before it (a carry out of the first position
// is dropped), any other character becomes the next one.
void NextTempName(TempNameCounter& counter, std::string& name);

// Repeats NextTempName until no file `directory` + name exists; `name` receives `directory`
// followed by the free name. `directory` is empty (the working directory) or ends with "/".
void NextFreeTempName(TempNameCounter& counter, std::string& name, std::string_view directory = {});

// Creates the file of the counter's next name exactly as named (without regard to names that
// differ from it only in letter case), taking the name after it while the creation fails because
// a file of that name exists; no name is looked up before it is created, so a run that makes
// thousands of files in a folder of thousands of others neither probes names nor reads the
// folder. Returns the new file's handle, or NoHandle when the creation failed for another
// reason (errno tells why); `name` receives the name (with `directory` in front) in both cases.
[[nodiscard]] FileHandle CreateTempFile(TempNameCounter& counter, std::string& name,
                                        std::string_view directory = {});

// The temporary files of one run: every file made through it is remembered until it is deleted
// or kept, so that RemoveAll() can clean up after a failure.
class TempFiles {
 public:
  TempFiles() = default;
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;

  // CreateTempFile in `directory` (empty: the working directory; else ending with "/") with
  // this run's counter; a created file is remembered and readable and writable by its owner only
  // (NoHandle, with errno, when it cannot be made so).
  [[nodiscard]] FileHandle Create(std::string& name, std::string_view directory = {});
  // NextFreeTempName in `directory` with this run's counter. The caller makes the file and
  // hands its name to Remember().
  void NextFreeName(std::string& name, std::string_view directory);
  void Remember(std::string_view name);
  // Deletes the file (by its exact name, as made) and forgets it.
  void Delete(std::string_view name);
  // Forgets the file without deleting it (it was renamed into place).
  void Keep(std::string_view name);
  // Deletes every remembered file (the caller has closed its handles or does not need them).
  void RemoveAll();
  // The remembered files, oldest first.
  [[nodiscard]] const std::vector<std::string>& Live() const { return live_; }

 private:
  TempNameCounter counter_;
  std::vector<std::string> live_;
};
