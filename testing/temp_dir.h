// Test-only temporary directory, removed with everything in it.
#ifndef NURUKA_TESTING_TEMP_DIR_H_
#define NURUKA_TESTING_TEMP_DIR_H_

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace nuruka {

class TempDir {
 public:
  // Aborts the test program when the directory cannot be made: the
  // destructor removes everything under path(), so carrying on with an empty
  // or made-up path would let a fixture's cleanup reach files that are not
  // its own.
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "nuruka-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      perror(("TempDir: mkdtemp " + pattern).c_str());
      abort();
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, an absolute path; never empty.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_TEMP_DIR_H_
