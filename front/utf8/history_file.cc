// Tested by history_file_test.cc and tests/utf8_terminal_test.cc.
#include "front/utf8/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace nuruka {

std::string HistoryPath(const char* xdg_state_home, const char* home) {
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/') {
    return std::string(xdg_state_home) + "/nuruka/history";
  }
  if (home != nullptr && home[0] != '\0') {
    return std::string(home) + "/.local/state/nuruka/history";
  }
  return "";
}

HistoryFileKind InspectHistoryFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT ? HistoryFileKind::kMissing : HistoryFileKind::kOther;
  }
  struct stat info;
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular ? HistoryFileKind::kRegular : HistoryFileKind::kOther;
}

bool MakeParentDirectories(const std::string& path) {
  for (std::string::size_type slash = path.find('/', 1);
       slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    if (mkdir(directory.c_str(), 0700) == 0) continue;
    struct stat status;
    if (errno != EEXIST || stat(directory.c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode)) {
      return false;
    }
  }
  return true;
}

}  // namespace nuruka
