// The console: the one way nuruka reads typed lines and shows text.
//
// Abstract so that tests can type lines and capture the bytes shown
// (testing/fake_console.h); main.cc builds a StdConsole.
#ifndef NURUKA_LOOP_CONSOLE_H_
#define NURUKA_LOOP_CONSOLE_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace nuruka {

// A line is the bytes up to and including the next newline, but at most this
// many; the rest of a longer line arrives as the next line.
constexpr std::size_t kMaxLineBytes = 255;

class Console {
 public:
  virtual ~Console() = default;

  // Reads the next line into *line (see kMaxLineBytes).  Returns false, with
  // *line empty, at the end of input or when the read fails.
  virtual bool ReadLine(std::string* line) = 0;

  // Shows bytes as they are.  Errors are not reported: a console that went
  // away must never stop nuruka or change its logs.
  virtual void Write(std::string_view bytes) = 0;

  // Pushes out what Write buffered, so that prompts show before a read.
  virtual void Flush() = 0;
};

// Reads one line from a stdio stream by the rule of kMaxLineBytes, keeping
// every byte (NUL included).  Returns false if no byte could be read.
bool ReadLineFrom(std::FILE* in, std::string* line);

// The process's standard input and output.
class StdConsole : public Console {
 public:
  StdConsole(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}
  StdConsole(const StdConsole&) = delete;
  StdConsole& operator=(const StdConsole&) = delete;

  bool ReadLine(std::string* line) override;
  void Write(std::string_view bytes) override;
  void Flush() override;

 private:
  std::FILE* in_;
  std::FILE* out_;
};

}  // namespace nuruka

#endif  // NURUKA_LOOP_CONSOLE_H_
