// The generator's progress display: one line on standard error, rewritten in place, with the
// share of the database file read and the number of people written so far.
//
// A large database takes a while, so a user at a terminal sees that the run goes on. When
// standard error is not a terminal (a script, a log file, the tests) nothing at all is written.
#pragma once

#include <chrono>
#include <cstdint>

#include "foundation/output_sink.h"

class ProgressLine {
 public:
  // Shows progress on `err` when `enabled`; otherwise every call does nothing. `err` must outlive
  // the object.
  ProgressLine(OutputSink& err, bool enabled) : err_(err), enabled_(enabled) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // True when standard error is a terminal.
  [[nodiscard]] static bool StandardErrorIsTerminal();

  // Reports `people` written and `done` of `total` bytes read. The line is rewritten at most a
  // few times per second, so that calling this for every person costs nearly nothing.
  void Update(std::uint64_t done, std::uint64_t total, std::uint64_t people);
  // Writes the final state and ends the line.
  void Finish(std::uint64_t total, std::uint64_t people);

 private:
  static constexpr std::chrono::milliseconds kInterval{200};

  void Show(std::uint64_t done, std::uint64_t total, std::uint64_t people);

  OutputSink& err_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};
