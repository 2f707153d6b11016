// The working directory, where nuruka keeps its play logs, the scrambled log
// and memory files.  Every file name goes through here, so tests can run a
// whole session inside a temporary directory.
#ifndef NURUKA_LOOP_WORK_DIR_H_
#define NURUKA_LOOP_WORK_DIR_H_

#include <cstdio>
#include <memory>
#include <string>

namespace nuruka {

// Closes a stdio file when it goes out of scope.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class WorkDir {
 public:
  // `path` is the directory; empty means the process's current directory.
  explicit WorkDir(std::string path = "");

  // fopen of `name` inside the directory; null on failure.
  File Open(const std::string& name, const char* mode) const;

  // Creates `name` inside the directory as a new, empty file, exclusively:
  // false, with errno EEXIST, if the name is taken, even by another process
  // creating it at the same moment.  (fopen's "x" mode is missing from the
  // Windows C runtime.)
  bool CreateNew(const std::string& name) const;

  // The full path of `name` inside the directory.
  std::string PathOf(const std::string& name) const;

 private:
  std::string prefix_;  // "" or the directory with a trailing '/'
};

}  // namespace nuruka

#endif  // NURUKA_LOOP_WORK_DIR_H_
