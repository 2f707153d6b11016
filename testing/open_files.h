// Test-only: how many file descriptors this process has open.
#ifndef NURUKA_TESTING_OPEN_FILES_H_
#define NURUKA_TESTING_OPEN_FILES_H_

#include <dirent.h>

namespace nuruka {

inline int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

}  // namespace nuruka

#endif  // NURUKA_TESTING_OPEN_FILES_H_
