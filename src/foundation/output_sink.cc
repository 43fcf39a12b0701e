#include "foundation/output_sink.h"

// The buffer is taken at the first write: a sink kept for messages that never come (standard
// error of a CGI run) costs no memory.
OutputSink::OutputSink(FileHandle handle) : handle_(handle) {}

OutputSink::OutputSink(std::string* target) : target_(target) {}

OutputSink::~OutputSink() { Flush(); }

void OutputSink::Write(std::string_view text) {
  if (target_ != nullptr) {
    target_->append(text);
    return;
  }
  if (failed_) return;
  if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
  if (buffer_.size() + text.size() > kBufferSize) {
    Spill();
    if (text.size() >= kBufferSize) {
      // A large piece goes straight to the system without passing through the buffer.
      if (const int error = WriteFileBytes(handle_, text.data(), text.size()); error != 0) {
        failed_ = true;
        firstError_ = error;
      }
      return;
    }
  }
  buffer_.append(text);
}

void OutputSink::WriteChar(char c) { Write(std::string_view(&c, 1)); }

void OutputSink::EndLine() { Write("\r\n"); }

void OutputSink::WriteLine(std::string_view text) {
  Write(text);
  EndLine();
}

void OutputSink::WriteCard(std::uint64_t n) { Write(CardToText(n)); }

bool OutputSink::Flush() {
  Spill();
  return !failed_;
}

void OutputSink::Spill() {
  if (target_ != nullptr || buffer_.empty()) return;
  if (!failed_) {
    if (const int error = WriteFileBytes(handle_, buffer_.data(), buffer_.size()); error != 0) {
      failed_ = true;
      firstError_ = error;
    }
  }
  buffer_.clear();
}
