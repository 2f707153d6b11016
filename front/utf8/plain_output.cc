// Tested by the end-to-end tests in tests/utf8_companion_test.cc.
#include "front/utf8/plain_output.h"

#include <unistd.h>

#include <cerrno>

namespace nuruka {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void PlainOutput::Show(std::string_view utf8) {
  if (showing_) showing_ = WriteAll(STDOUT_FILENO, utf8);
}

}  // namespace nuruka
