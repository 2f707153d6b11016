// GameProcess: nuruka running as the companion's child, its standard input
// and output each a pipe to the companion.
//
// The companion has two things to wait for at once: the player's input and
// nuruka's output, which keeps coming while the player types (a replayed
// memory file prints many lines). WaitForInput waits for both in one place:
// it shows nuruka's output, converted to UTF-8, as it arrives, and feeds
// nuruka the lines sent to it as its pipe takes them, so that neither side
// can block the other however much either writes.
#ifndef NURUKA_FRONT_UTF8_GAME_PROCESS_H_
#define NURUKA_FRONT_UTF8_GAME_PROCESS_H_

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "text/cp932_stream.h"

namespace nuruka {

// Where nuruka's output goes once converted; the line editor has its own.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Shows `utf8`, a piece of nuruka's output, which may end inside a line.
  virtual void Show(std::string_view utf8) = 0;
};

class GameProcess {
 public:
  static constexpr std::size_t kMaxQueuedBytes = 64 * 1024;

  // Starts the nuruka at `path` (a name without a slash is looked for on
  // the PATH) in the current directory. While the game runs, Ctrl+C and
  // Ctrl+\ (which reach the whole foreground group) no longer end the
  // companion, which must outlive the game to show its last output and
  // status; SIGTERM and SIGHUP are passed on to the game. Returns nullptr,
  // with a message in *error, when the pipes or the process cannot be made.
  static std::unique_ptr<GameProcess> Start(const std::string& path,
                                            std::string* error);

  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;
  ~GameProcess();

  // Queues bytes for nuruka's standard input. Bytes for a game that has
  // gone are dropped.
  void Send(std::string_view bytes);

  // Ends nuruka's input once what was sent has gone out.
  void EndInput();

  enum class Wake {
    kInput,      // `input_fd` has something to read (or its end)
    kGameEnded,  // nuruka's output ended: all of it has been shown
    kSignal,     // a signal arrived; the caller may want to look at it
  };
  // Waits until `input_fd` is readable, showing output through `sink` and
  // sending queued input meanwhile. While more than kMaxQueuedBytes wait
  // for nuruka, `input_fd` is not looked at: input is read no faster than
  // nuruka takes it, so a long script is never held whole in memory. With
  // `input_fd` -1, waits for the end of the output.
  Wake WaitForInput(int input_fd, OutputSink* sink);

  // Waits for nuruka to end and returns the status the companion exits
  // with: nuruka's own, or 128 plus the signal that ended it.
  int Wait();

 private:
  GameProcess(pid_t pid, int to_game, int from_game,
              std::unique_ptr<Cp932Stream> stream);

  void WriteQueued();
  void CloseInputIfDone();

  pid_t pid_;
  int to_game_;    // write end of nuruka's standard input; -1 once closed
  int from_game_;  // read end of nuruka's standard output; -1 at its end
  std::unique_ptr<Cp932Stream> stream_;
  std::string queued_;        // sent; from queued_[taken_] on not yet taken
  std::size_t taken_ = 0;     // by the pipe
  bool input_ended_ = false;  // EndInput was called
};

}  // namespace nuruka

#endif  // NURUKA_FRONT_UTF8_GAME_PROCESS_H_
