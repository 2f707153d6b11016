// nuruka-utf8: runs nuruka for a UTF-8 terminal. nuruka reads the terminal
// directly (standard input is inherited); its CP932 output comes through a
// pipe and is shown converted to UTF-8 chunk by chunk, as it arrives, so
// prompts appear while nuruka waits for a line (iconv(1) would wait for the
// end of the whole run). The exit status is nuruka's own, or 128 plus the
// signal that ended it.
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "front/utf8/cp932_stream.h"

namespace nuruka {
namespace {

// The status of a child that could not be started, as the shells use it.
constexpr int kCannotRun = 127;

pid_t child_pid = 0;

// A SIGTERM or SIGHUP meant for the companion is meant for the game: pass it
// on and let the game's end end the companion, with the rest of its output
// shown and its status reported.
void ForwardSignal(int signal_number) {
  if (child_pid > 0) kill(child_pid, signal_number);
}

// The nuruka installed beside this program (the pair is installed and built
// into one directory), or else the name to find on the PATH.
std::string NurukaPath() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length > 0) {
    std::string path(self, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      path.resize(slash + 1);
      path += "nuruka";
      if (access(path.c_str(), X_OK) == 0) return path;
    }
  }
  return "nuruka";
}

// Writes all of `text` to standard output. Returns false once the reader is
// gone; the caller then stops showing output but keeps draining the pipe, so
// that the game, which ignores a lost console, runs on to its own end.
bool WriteAll(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void RunNuruka(const std::string& path, int out_fd) {
  dup2(out_fd, STDOUT_FILENO);
  close(out_fd);
  char* const argv[] = {const_cast<char*>("nuruka"), nullptr};
  if (path.find('/') != std::string::npos) {
    execv(path.c_str(), argv);
  } else {
    execvp(path.c_str(), argv);
  }
  std::fprintf(stderr, "nuruka-utf8: cannot run %s: %s\n", path.c_str(),
               std::strerror(errno));
  _exit(kCannotRun);
}

int Main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr,
                 "usage: %s\n"
                 "Runs nuruka in the current directory and shows its CP932 "
                 "output as UTF-8.\n",
                 argv[0]);
    return 2;
  }
  std::unique_ptr<Cp932Stream> stream = Cp932Stream::Create();
  if (stream == nullptr) {
    std::fprintf(stderr, "nuruka-utf8: no CP932 converter: %s\n",
                 std::strerror(errno));
    return 1;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "nuruka-utf8: pipe: %s\n", std::strerror(errno));
    return 1;
  }
  const std::string path = NurukaPath();
  // Ctrl-C and Ctrl-\ reach the whole foreground group, the game included:
  // the companion outlives them to show the game's last output and status.
  // The game gets the dispositions the companion was started with.
  const sighandler_t old_int = std::signal(SIGINT, SIG_IGN);
  const sighandler_t old_quit = std::signal(SIGQUIT, SIG_IGN);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "nuruka-utf8: fork: %s\n", std::strerror(errno));
    return 1;
  }
  if (pid == 0) {
    std::signal(SIGINT, old_int);
    std::signal(SIGQUIT, old_quit);
    close(fds[0]);
    RunNuruka(path, fds[1]);
  }
  close(fds[1]);
  child_pid = pid;
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction forward = {};
  forward.sa_handler = ForwardSignal;
  sigemptyset(&forward.sa_mask);
  sigaction(SIGTERM, &forward, nullptr);
  sigaction(SIGHUP, &forward, nullptr);

  bool showing = true;
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fds[0], chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.clear();
    stream->Feed(chunk, static_cast<size_t>(n), &text);
    if (showing) showing = WriteAll(text);
  }
  text.clear();
  stream->Finish(&text);
  if (showing) WriteAll(text);
  close(fds[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace
}  // namespace nuruka

int main(int argc, char** argv) { return nuruka::Main(argc, argv); }
