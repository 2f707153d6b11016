#include "loop/work_dir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace nuruka {

WorkDir::WorkDir(std::string path) : prefix_(std::move(path)) {
  if (!prefix_.empty() && prefix_.back() != '/') prefix_ += '/';
}

File WorkDir::Open(const std::string& name, const char* mode) const {
  return File(std::fopen(PathOf(name).c_str(), mode));
}

bool WorkDir::CreateNew(const std::string& name) const {
#if defined(_WIN32)
  int fd = _open(PathOf(name).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY,
                 _S_IREAD | _S_IWRITE);
  if (fd < 0) return false;
  return _close(fd) == 0;
#else
  int fd = open(PathOf(name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                0666);
  if (fd < 0) return false;
  return close(fd) == 0;
#endif
}

std::string WorkDir::PathOf(const std::string& name) const {
  return prefix_ + name;
}

}  // namespace nuruka
