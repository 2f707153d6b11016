// Tested by the end-to-end tests in tests/utf8_companion_test.cc and
// tests/utf8_terminal_test.cc.
#include "front/utf8/game_process.h"
#include "front/utf8/visible_controls.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace nuruka {
namespace {

// The status of a child that could not be started, as the shells use it.
constexpr int kCannotRun = 127;

pid_t forward_to = 0;

// A SIGTERM or SIGHUP meant for the companion is meant for the game: pass it
// on and let the game's end end the companion, with the rest of its output
// shown and its status reported.
void ForwardSignal(int signal_number) {
  if (forward_to > 0) kill(forward_to, signal_number);
}

[[noreturn]] void RunNuruka(const std::string& path, int in_fd, int out_fd) {
  dup2(in_fd, STDIN_FILENO);
  dup2(out_fd, STDOUT_FILENO);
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

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

std::unique_ptr<GameProcess> GameProcess::Start(const std::string& path,
                                                std::string* error) {
  std::unique_ptr<Cp932Stream> stream = Cp932Stream::Create();
  if (stream == nullptr) {
    *error = std::string("no CP932 converter: ") + std::strerror(errno);
    return nullptr;
  }
  int to_game[2];
  int from_game[2];
  if (pipe2(to_game, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  if (pipe2(from_game, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    close(to_game[0]);
    close(to_game[1]);
    return nullptr;
  }
  // The game gets the dispositions the companion was started with.
  const sighandler_t old_int = std::signal(SIGINT, SIG_IGN);
  const sighandler_t old_quit = std::signal(SIGQUIT, SIG_IGN);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGINT, old_int);
    std::signal(SIGQUIT, old_quit);
    RunNuruka(path, to_game[0], from_game[1]);
  }
  const int fork_error = errno;
  close(to_game[0]);
  close(from_game[1]);
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(fork_error);
    close(to_game[1]);
    close(from_game[0]);
    return nullptr;
  }
  // Writes to the game never block: what the pipe cannot take yet waits in
  // queued_ while the game's output is read.
  fcntl(to_game[1], F_SETFL, fcntl(to_game[1], F_GETFL) | O_NONBLOCK);
  forward_to = pid;
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction forward = {};
  forward.sa_handler = ForwardSignal;
  sigemptyset(&forward.sa_mask);
  sigaction(SIGTERM, &forward, nullptr);
  sigaction(SIGHUP, &forward, nullptr);
  return std::unique_ptr<GameProcess>(
      new GameProcess(pid, to_game[1], from_game[0], std::move(stream)));
}

GameProcess::GameProcess(pid_t pid, int to_game, int from_game,
                         std::unique_ptr<Cp932Stream> stream)
    : pid_(pid),
      to_game_(to_game),
      from_game_(from_game),
      stream_(std::move(stream)) {}

GameProcess::~GameProcess() {
  CloseFd(&to_game_);
  CloseFd(&from_game_);
}

void GameProcess::Send(std::string_view bytes) {
  if (to_game_ < 0 || input_ended_) return;
  // What the pipe took goes before the rest grows, so the queue is never
  // moved down more than once per byte.
  if (taken_ > 0) {
    queued_.erase(0, taken_);
    taken_ = 0;
  }
  queued_.append(bytes);
  WriteQueued();
}

void GameProcess::EndInput() {
  input_ended_ = true;
  CloseInputIfDone();
}

void GameProcess::WriteQueued() {
  while (to_game_ >= 0 && taken_ < queued_.size()) {
    const ssize_t n =
        write(to_game_, queued_.data() + taken_, queued_.size() - taken_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {  // the game closed its input: nothing more reaches it
      queued_.clear();
      taken_ = 0;
      CloseFd(&to_game_);
      return;
    }
    taken_ += static_cast<size_t>(n);
  }
  queued_.clear();
  taken_ = 0;
  CloseInputIfDone();
}

void GameProcess::CloseInputIfDone() {
  if (input_ended_ && taken_ == queued_.size()) CloseFd(&to_game_);
}

GameProcess::Wake GameProcess::WaitForInput(int input_fd, OutputSink* sink) {
  for (;;) {
    if (from_game_ < 0) return Wake::kGameEnded;
    pollfd fds[3] = {
        {from_game_, POLLIN, 0}, {to_game_, POLLOUT, 0}, {input_fd, POLLIN, 0}};
    const std::size_t waiting = queued_.size() - taken_;
    if (waiting == 0) fds[1].fd = -1;
    if (waiting > kMaxQueuedBytes) fds[2].fd = -1;
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) return Wake::kSignal;
      std::fprintf(stderr, "nuruka-utf8: poll: %s\n", std::strerror(errno));
      return Wake::kGameEnded;
    }
    if (fds[0].revents != 0) {
      char chunk[4096];
      const ssize_t n = read(from_game_, chunk, sizeof(chunk));
      if (n < 0 && errno == EINTR) continue;
      std::string text;
      if (n > 0) {
        stream_->Feed(chunk, static_cast<size_t>(n), &text);
        sink->Show(VisibleControls(text));
        continue;
      }
      stream_->Finish(&text);
      sink->Show(VisibleControls(text));
      CloseFd(&from_game_);
      CloseFd(&to_game_);
      queued_.clear();
      taken_ = 0;
      return Wake::kGameEnded;
    }
    if (fds[1].revents != 0) WriteQueued();
    if (fds[2].revents != 0) return Wake::kInput;
  }
}

int GameProcess::Wait() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  forward_to = 0;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace nuruka
