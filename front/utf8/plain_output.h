// PlainOutput: shows nuruka's converted output on standard output as it is,
// for a companion that is not editing a line (input from a pipe or a file,
// or after the end of input).
#ifndef NURUKA_FRONT_UTF8_PLAIN_OUTPUT_H_
#define NURUKA_FRONT_UTF8_PLAIN_OUTPUT_H_

#include <string_view>

#include "front/utf8/game_process.h"

namespace nuruka {

// Writes all of `bytes` to `fd`. Returns false once the reader is gone.
bool WriteAll(int fd, std::string_view bytes);

class PlainOutput : public OutputSink {
 public:
  // Once the reader is gone the output is dropped, but the caller keeps
  // draining it, so that the game, which ignores a lost console, runs on to
  // its own end.
  void Show(std::string_view utf8) override;

 private:
  bool showing_ = true;
};

}  // namespace nuruka

#endif  // NURUKA_FRONT_UTF8_PLAIN_OUTPUT_H_
