// The read-back: one short line in Japanese that says what nuruka will do
// with a typed line, shown before the line is sent (the page under its
// input, nuruka-utf8 under the line being typed, nuruka-odds above a line's
// odds).
//
// nuruka reads a line byte by byte and skips what it does not know, and
// goes by a command's first letters, so a line can do something quite
// other than it looks: 2d6>=7 rolls two 67-sided dice, exit ends the run.
// Such a line gets a warning: when its command skips a byte that is not a
// blank, when it holds an upper-case letter (only e has an upper-case
// twin), or when it ends the run without being e, end or E.
#ifndef NURUKA_READING_READ_BACK_H_
#define NURUKA_READING_READ_BACK_H_

#include <functional>
#include <string>
#include <string_view>

#include "rules/line/line_reading.h"

namespace nuruka {

// Turns bytes of a line (CP932) into UTF-8 to quote them.  Each front end
// has its own: nuruka-utf8 converts by glibc's CP932 as a table
// (text/cp932_table.h), the page with the browser's decoder,
// nuruka-odds has UTF-8 already.  Without one, ASCII is quoted as it is and
// every other byte as U+FFFD.
using QuoteText = std::function<std::string(std::string_view bytes)>;

struct ReadBack {
  bool warn = false;  // the line does something other than it looks
  bool ends_run = false;
  std::string text;   // UTF-8, one line, no newline
};

// Reads back `typed`, the bytes of one typed line without its newline, in
// `state`.  A line longer than one command line (kMaxLineBytes) is read
// back as the first command line it makes, with a warning that the rest
// runs as further lines.
ReadBack ReadLineBack(std::string_view typed, const LineState& state,
                      const QuoteText& quote = nullptr);

}  // namespace nuruka

#endif  // NURUKA_READING_READ_BACK_H_
