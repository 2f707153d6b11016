// The two ways nuruka-utf8 takes the player's lines to nuruka: edited on a
// terminal, or passed through from a pipe or a file. Either way each line
// is converted by TypedLineEncoder, and a line it refuses is not sent: one
// line on standard error says why, and the next line is read.
#ifndef NURUKA_FRONT_UTF8_INPUT_LOOPS_H_
#define NURUKA_FRONT_UTF8_INPUT_LOOPS_H_

#include <string>

#include "front/utf8/game_process.h"
#include "text/typed_line.h"

namespace nuruka {

// Reads the terminal with line editing and the history in `history_path`
// until the end of input or of the game, then shows the rest of the game's
// output. Returns false, having read nothing, when libedit cannot take the
// terminal.
bool EditLines(GameProcess* game, TypedLineEncoder* encoder,
               const std::string& history_path);

// Passes standard input through line by line, a last line without its
// newline included, until its end or the game's, then shows the rest of the
// game's output.
void PassLines(GameProcess* game, TypedLineEncoder* encoder);

}  // namespace nuruka

#endif  // NURUKA_FRONT_UTF8_INPUT_LOOPS_H_
