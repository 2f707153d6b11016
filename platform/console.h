// The console: the one way nuruka reads typed lines and shows text.
//
// Abstract so that tests can type lines and capture the bytes shown
// (testing/fake_console.h); main.cc builds a StdConsole.
#ifndef NURUKA_PLATFORM_CONSOLE_H_
#define NURUKA_PLATFORM_CONSOLE_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace nuruka {

// A line is the bytes up to and including the next newline, but at most this
// many; the rest of a longer line arrives as the next line.
constexpr std::size_t kMaxLineBytes = 255;

// The length of the line at the start of `text`: up to and including the
// first newline, but at most `max_bytes`, and all of `text` if it holds
// neither.  For whatever cuts lines out of bytes it already has: the engine,
// which cuts what a front end hands it into command lines, and files kept
// in memory.
std::size_t LineLength(std::string_view text,
                       std::size_t max_bytes = kMaxLineBytes);

class Console {
 public:
  virtual ~Console() = default;

  // Shows everything written so far, then reads the next line into *line,
  // newline kept; a long line may come in pieces (StdConsole reads at most
  // kMaxLineBytes at a time), which the engine cuts as it would the whole.  Returns false, with *line empty, at the end of
  // input or when the read fails.  Every read of nuruka goes through here,
  // so no prompt or message can still be held back while nuruka waits.
  virtual bool ReadLine(std::string* line) = 0;

  // Shows bytes as they are.  Errors are not reported: a console that went
  // away must never stop nuruka or change its logs.
  virtual void Write(std::string_view bytes) = 0;

  // Pushes out what Write buffered.
  virtual void Flush() = 0;
};

// The process's standard input and output.  A read interrupted by a signal,
// or one that finds no byte yet on input set not to block, waits and tries
// again: only the end of input or a real error ends the input.
class StdConsole : public Console {
 public:
  StdConsole(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}
  StdConsole(const StdConsole&) = delete;
  StdConsole& operator=(const StdConsole&) = delete;

  bool ReadLine(std::string* line) override;
  void Write(std::string_view bytes) override;
  void Flush() override;

 private:
  // After getc failed: whether the failure passes (a signal, or no byte yet
  // on non-blocking input, which it waits for) and the read may go on.
  bool Retry();

  std::FILE* in_;
  std::FILE* out_;
};

}  // namespace nuruka

#endif  // NURUKA_PLATFORM_CONSOLE_H_
