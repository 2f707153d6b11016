// Test-only: runs the built nuruka binary in a directory with a frozen clock
// (Debian's faketime), feeding it a script on standard input.
#ifndef NURUKA_TESTS_BINARY_RUNNER_H_
#define NURUKA_TESTS_BINARY_RUNNER_H_

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/temp_dir.h"
#include "test_paths.h"  // NURUKA_BINARY (the build's own)

namespace nuruka {

// 2026-01-02 03:04:05 UTC, the time every run here starts at.
constexpr const char kFrozenTime[] = "2026-01-02 03:04:05";
constexpr int64_t kFrozenSeconds = 1767323045;
constexpr const char kFrozenLogName[] = "20260102030405.txt";

struct BinaryRun {
  int status = -1;     // exit status, or -1 when it did not exit normally
  std::string shown;   // standard output
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Runs `shell` (a command line in which $NURUKA is the binary) in `dir`, in
// UTC, with `input` on standard input; with `frozen`, the clock is frozen
// at kFrozenTime.
inline BinaryRun RunShell(const std::string& dir, const std::string& input,
                          const std::string& shell, bool frozen = true) {
  TempDir io;
  { std::ofstream(io.path() + "/in", std::ios::binary) << input; }
  std::string command =
      "cd '" + dir + "' && NURUKA='" NURUKA_BINARY "' TZ=UTC ";
  if (frozen) {
    // faketime preloads a library; AddressSanitizer must be told to accept
    // that it does not come first.
    command += "ASAN_OPTIONS=verify_asan_link_order=0 faketime -f '" +
               std::string(kFrozenTime) + "' ";
  }
  command += "bash -c '" + shell + "' < '" + io.path() + "/in' > '" +
             io.path() + "/out' 2>/dev/null";
  BinaryRun run;
  int raw = std::system(command.c_str());
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  run.shown = Slurp(io.path() + "/out");
  return run;
}

inline BinaryRun RunNuruka(const std::string& dir, const std::string& input,
                           const std::string& env = "") {
  return RunShell(dir, input, env + " \"$NURUKA\"");
}

}  // namespace nuruka

#endif  // NURUKA_TESTS_BINARY_RUNNER_H_
