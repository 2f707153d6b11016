// Test-only: runs a program on a pseudo-terminal of its own (glibc's
// forkpty), types on it as a player would and keeps every byte it shows.
//
// The program starts with no locale variables (LANG, LC_ALL and LC_CTYPE
// unset, as over ssh and in containers) and TERM=xterm, in an 80-column
// terminal.
#ifndef NURUKA_TESTING_PSEUDO_TERMINAL_H_
#define NURUKA_TESTING_PSEUDO_TERMINAL_H_

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace nuruka {

class PseudoTerminal {
 public:
  static constexpr int kWidth = 80;

  // Starts `program` in `dir`, with `env` ("NAME=value") added to the
  // environment.
  PseudoTerminal(const std::string& program, const std::string& dir,
                 const std::vector<std::string>& env) {
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = kWidth;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE"}) unsetenv(name);
      setenv("TERM", "xterm", 1);
      for (const std::string& setting : env) {
        putenv(const_cast<char*>(setting.c_str()));
      }
      if (chdir(dir.c_str()) == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      }
      _exit(126);
    }
  }

  ~PseudoTerminal() {
    if (pid_ > 0 && status_ == kRunning) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool started() const { return pid_ > 0; }

  void Type(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t n = write(master_, keys.data(), keys.size());
      if (n <= 0) return;
      keys.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Reads until `text` has been shown `times` times in all, for at most ten
  // seconds. Returns false if it was not.
  bool WaitFor(std::string_view text, int times = 1) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (Count(text) < times) {
      if (!ReadSome(deadline)) return false;
    }
    return true;
  }

  // Reads to the end of the program and returns its exit status (128 plus
  // the signal if one ended it, -1 if it did not end in time).
  int Finish() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (ReadSome(deadline)) {
    }
    while (status_ == kRunning && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ =
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        usleep(10000);
      }
    }
    return status_ == kRunning ? -1 : status_;
  }

  const std::string& shown() const { return shown_; }

  // How many times `text` has been shown so far.
  int Count(std::string_view text) const {
    int count = 0;
    for (size_t at = shown_.find(text); at != std::string::npos;
         at = shown_.find(text, at + text.size())) {
      ++count;
    }
    return count;
  }

 private:
  static constexpr auto kPatience = std::chrono::seconds(10);
  static constexpr int kRunning = -2;

  // False at the end of the output (every holder of the terminal has closed
  // it: Linux reads EIO) or at the deadline.
  bool ReadSome(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready = {master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(master_, chunk, sizeof(chunk));
    if (n <= 0) return false;
    shown_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = kRunning;
  std::string shown_;
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_PSEUDO_TERMINAL_H_
