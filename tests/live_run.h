// Test-only: the built nuruka binary run live, its standard input and output
// on pipes, so that a test can type each line only after the output that
// must come before it has arrived, as a player at a terminal does.  Every
// wait has a time-out: a regression fails the test instead of hanging it.
//
// The clock is the real one: use commands whose output does not depend on
// the dice, or on the play log's name.
#ifndef NURUKA_TESTS_LIVE_RUN_H_
#define NURUKA_TESTS_LIVE_RUN_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include "test_paths.h"  // NURUKA_BINARY (the build's own)

namespace nuruka {

class LiveRun {
 public:
  // Starts NURUKA_BINARY in `dir`.  With `nonblocking_input`, its standard
  // input is a pipe set not to block, as some programs hand it over.
  explicit LiveRun(const std::string& dir, bool nonblocking_input = false) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    if (nonblocking_input) fcntl(in[0], F_SETFL, O_NONBLOCK);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // As a player's terminal would have them, whatever the test runner
      // ignores: these end nuruka.
      for (int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
        signal(signal_number, SIG_DFL);
      }
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      close(in[1]);
      close(out[0]);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execl(NURUKA_BINARY, "nuruka", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~LiveRun() {
    CloseInput();
    if (from_ >= 0) close(from_);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  // Waits until `text` has been shown since the last text waited for.
  // False if it has not come within `timeout_ms`.
  bool Expect(const std::string& text, int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const std::size_t at = shown_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (!ReadSome(deadline)) return false;
    }
  }

  void Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(to_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  void CloseInput() {
    if (to_ >= 0) close(to_);
    to_ = -1;
  }

  // Waits for the end of the run (reading what it still shows) and returns
  // its exit status, or -1 if it did not exit within `timeout_ms`.
  int Wait(int timeout_ms = 5000) {
    const int status = WaitStatus(timeout_ms);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Like Wait(), but returns the whole wait status (as waitpid gives it,
  // telling a signal from an exit), or -1 after `timeout_ms`.
  int WaitStatus(int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(timeout_ms);
    while (ReadSome(deadline)) {
    }
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        return status;
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      usleep(10000);
    }
  }

  const std::string& shown() const { return shown_; }
  pid_t pid() const { return pid_; }

 private:
  // Reads what has arrived, waiting until the deadline; false at the end of
  // the output or at the deadline.
  bool ReadSome(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || from_ < 0) return false;
    pollfd ready = {from_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(from_, chunk, sizeof chunk);
    if (n <= 0) return false;
    shown_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool exited_ = false;
  std::string shown_;
  std::size_t seen_ = 0;
};

}  // namespace nuruka

#endif  // NURUKA_TESTS_LIVE_RUN_H_
