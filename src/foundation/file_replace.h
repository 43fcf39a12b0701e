// Finishing an output file and putting it in place of the file a program replaces.
//
// The tools never delete the user's file: the complete result is written, flushed and closed
// with every result checked, and only then renamed over the input, so that there is never a
// moment without the file, and any failure leaves the input as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/file_ops.h"
#include "foundation/output_sink.h"
#include "foundation/temp_files.h"

// "ERROR: " + what + ": " + the system's text for `error`.
[[nodiscard]] std::string FailureText(std::string_view what, int error);

// Hands what `sink` still buffers to the system, forces the file's data to the disk when
// `syncToDisk`, and closes `h` (also after a failure). 0 on success, else the errno of the first
// failure (of the sink's writes, the flush or the close).
[[nodiscard]] int CloseOutputFile(OutputSink& sink, FileHandle h, bool syncToDisk);

// Puts the finished, closed file `finished` (remembered by `temps`) in place of `fileName`: the
// finished file gets the permission bits of `fileName` and is renamed over it in one step. A
// `fileName` that is a symbolic link stays a link: the file at the end of its chain of links is
// replaced, and "next to" below means next to that file. When
// the two lie on different file systems, the finished file is first copied next to `fileName`
// under a free temporary name, flushed, and that copy is renamed. True on success; then `temps`
// no longer holds the names involved. On failure `fileName` is unchanged, the temporary files
// stay with `temps`, and `*failure` receives the message lines to print (CR LF between lines,
// none at the end).
[[nodiscard]] bool ReplaceFile(std::string_view finished, std::string_view fileName,
                               TempFiles& temps, std::string* failure);

// The permission bits a file made anew gets: 0644 under the process's umask.
[[nodiscard]] std::uint32_t NewFilePermissions();

// Puts the finished, closed file `finished` (remembered by `temps`, lying in the directory of
// `fileName`) in place of `fileName` and keeps the replaced file as `backupName`, replacing an
// older backup. `fileName` never goes missing: the backup is made as a second name of the old
// file (a copy where the file system has no hard links) before the finished file is renamed
// over it. The finished file gets the permission bits of the old file, or NewFilePermissions()
// when there is none (then `backupName` is left alone). True on success; `temps` then no longer
// holds the names involved. On failure `fileName` and `backupName` are as they were, the
// temporary files stay with `temps`, and `*failure` receives the message lines to print.
[[nodiscard]] bool ReplaceFileKeepingBackup(std::string_view finished, std::string_view fileName,
                                            std::string_view backupName, TempFiles& temps,
                                            std::string* failure);
