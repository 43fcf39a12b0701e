/*
 * Draws the progress line through Show: Update drops reports that come too soon after the last
 * one, while Finish skips that test so the final count appears.
 */
#include "generator/progress_line.h"

#include <unistd.h>

bool ProgressLine::StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void ProgressLine::Update(std::uint64_t done, std::uint64_t total, std::uint64_t people) {
  if (!enabled_) return;
  // The clock is read once per 256 people only: a person takes microseconds.
  if (shown_ && people % 256 != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < kInterval) return;
  last_ = now;
  Show(done, total, people);
}

void ProgressLine::Finish(std::uint64_t total, std::uint64_t people) {
  if (!enabled_) return;
  Show(total, total, people);
  err_.Write("\n");
  err_.Flush();
}

void ProgressLine::Show(std::uint64_t done, std::uint64_t total, std::uint64_t people) {
  shown_ = true;
  // An empty file counts as fully read and a position past the end is held at 100; 50 of 200 bytes
  // gives 5000 / 200 = 25.
  const std::uint64_t percent = total == 0 ? 100 : (done >= total ? 100 : done * 100 / total);
  err_.Write("\r");
  err_.WriteCard(percent);
  err_.Write("% of the file read, ");
  err_.WriteCard(people);
  err_.Write(people == 1 ? " person written " : " people written ");
  err_.Flush();
}
