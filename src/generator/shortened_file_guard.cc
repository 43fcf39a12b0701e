/*
 * Turns SIGBUS into an orderly exit. The constructor fills the file-level buffers and then
 * installs the handler, which works from them alone; the destructor puts the earlier action back.
 * This state is shared by the whole process, so guards must not overlap: a second would overwrite
 * the first one's message and saved action.
 */
#include "generator/shortened_file_guard.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "foundation/bounded_text.h"

namespace {

// The signal handler may only use what was prepared before: the message and the name to remove
// are laid out here, NUL-terminated, when the guard is made.
std::array<char, 2 * kLineCapacity + 128> message{};
std::size_t messageLength = 0;
std::array<char, kLineCapacity + 1> temporaryName{};
struct sigaction previous {};

void Append(std::string_view text) {
  const std::size_t room = message.size() - 1 - messageLength;
  const std::size_t n = std::min(room, text.size());
  std::copy_n(text.data(), n, message.data() + messageLength);
  messageLength += n;
}

extern "C" void OnShortenedFile(int /*signal*/) {
  std::size_t written = 0;
  // One write may take only part of the message; an error ends the loop, and the file is still
  // removed.
  while (written < messageLength) {
    const ssize_t n = write(STDOUT_FILENO, message.data() + written, messageLength - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (temporaryName[0] != '\0') unlink(temporaryName.data());
  // Unlike exit, _exit may be called in a signal handler: it runs no destructors or exit handlers.
  _exit(1);
}

}  // namespace

ShortenedFileGuard::ShortenedFileGuard(std::string_view databaseFile,
                                       std::string_view temporaryFile) {
  messageLength = 0;
  Append("Could not read ");
  Append(CutToCapacity(databaseFile, kLineCapacity));
  Append(kShortenedWhileWritten);
  Append("\r\n");
  const std::string_view name = CutToCapacity(temporaryFile, kLineCapacity);
  std::copy_n(name.data(), name.size(), temporaryName.data());
  temporaryName[name.size()] = '\0';
  struct sigaction action {};
  action.sa_handler = OnShortenedFile;
  sigemptyset(&action.sa_mask);
  // Installed last, so the handler cannot find the message or name half written.
  sigaction(SIGBUS, &action, &previous);
}

ShortenedFileGuard::~ShortenedFileGuard() {
  sigaction(SIGBUS, &previous, nullptr);
  temporaryName[0] = '\0';
}
