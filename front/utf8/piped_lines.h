// PipedLines: lines from a pipe or a file on their way to nuruka, converted
// as typed lines are (TypedLineEncoder), in time linear in their length and
// memory bounded whatever their length.
//
// A line is held until its newline and sent whole, so that a line with a
// character CP932 cannot hold is refused whole, as on a terminal.  nuruka
// reads a long line as many command lines anyway (255 bytes each), so a
// line longer than kHeldLineBytes is passed on in pieces as it comes; if a
// refused character turns up after a piece has gone, the rest of that line
// is dropped and a newline ends what was sent.
#ifndef NURUKA_FRONT_UTF8_PIPED_LINES_H_
#define NURUKA_FRONT_UTF8_PIPED_LINES_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "text/typed_line.h"

namespace nuruka {

constexpr std::size_t kHeldLineBytes = 64 * 1024;

class PipedLines {
 public:
  using Send = std::function<void(std::string_view cp932)>;
  using Refuse = std::function<void(const std::string& why)>;

  // `encoder` must outlive this.  `send` gets the bytes for nuruka; `refuse`
  // one line saying why bytes were not sent (without the program's name or
  // a newline).
  PipedLines(TypedLineEncoder* encoder, Send send, Refuse refuse);

  // Takes the next bytes of input, of any size.
  void Take(std::string_view bytes);
  // The end of input: a last line without its newline is sent as it is.
  void Finish();

 private:
  void SendPiece();
  void EndLine(bool newline);
  // The line, or the rest of it, cannot go: says why, and ends with a
  // newline what went before.
  void Decline(const std::string& why);

  TypedLineEncoder* encoder_;
  Send send_;
  Refuse refuse_;
  std::string held_;       // the line so far, UTF-8, not sent yet
  bool started_ = false;   // a piece of this line has gone to nuruka
  bool dropping_ = false;  // the rest of this line goes nowhere
};

}  // namespace nuruka

#endif  // NURUKA_FRONT_UTF8_PIPED_LINES_H_
