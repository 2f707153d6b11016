// Tested end to end by the tests that run nuruka on a pipe
// (tests/binary_test.cc; lines cut at 255 bytes in
// tests/hostile_input_test.cc); LineLength also by engine/engine_test.cc,
// since the engine cuts what is typed into lines with it.
#include "platform/console.h"

#include <cerrno>

#if !defined(_WIN32)
#include <poll.h>
#endif

namespace nuruka {

std::size_t LineLength(std::string_view text, std::size_t max_bytes) {
  const std::string_view head = text.substr(0, max_bytes);
  const std::size_t newline = head.find('\n');
  return newline == std::string_view::npos ? head.size() : newline + 1;
}

bool StdConsole::ReadLine(std::string* line) {
  Flush();
  line->clear();
  while (line->size() < kMaxLineBytes) {
    const int c = std::getc(in_);
    if (c == EOF) {
      if (std::ferror(in_) && Retry()) continue;
      break;
    }
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line->empty();
}

bool StdConsole::Retry() {
  const int error = errno;
  if (error == EINTR) {
    std::clearerr(in_);
    return true;
  }
#if !defined(_WIN32)
  if (error == EAGAIN || error == EWOULDBLOCK) {
    pollfd ready = {};
    ready.fd = fileno(in_);
    ready.events = POLLIN;
    if (poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
    std::clearerr(in_);
    return true;
  }
#endif
  return false;
}

void StdConsole::Write(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
}

void StdConsole::Flush() { std::fflush(out_); }

}  // namespace nuruka
