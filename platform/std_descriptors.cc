// Tested end to end by tests/file_faults_test.cc.
#include "platform/std_descriptors.h"

#include <csignal>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nuruka {

void OpenClosedStdDescriptors() {
#if !defined(_WIN32)
  // One poll tells all three apart: a closed descriptor answers POLLNVAL.
  pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (poll(fds, 3, 0) < 0) return;
  for (const pollfd& fd : fds) {
    if ((fd.revents & POLLNVAL) == 0) continue;
    // The lowest free number is the closed one.
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd.fd) close(opened);
  }
#endif
}

void IgnoreSignalsOfFailedWrites() {
#if defined(SIGPIPE)
  std::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(SIGXFSZ)
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool NamesStandardOutput(const std::string& path) {
#if defined(_WIN32)
  (void)path;
  return false;
#else
  struct stat named;
  struct stat out;
  return stat(path.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
         named.st_dev == out.st_dev && named.st_ino == out.st_ino;
#endif
}

}  // namespace nuruka
