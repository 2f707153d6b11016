// Control characters made visible, so that bytes nuruka shows from a file
// (lr of a Locked.dat someone else made, a replayed memory file) cannot
// drive the terminal: set its title, write the clipboard (OSC 52), clear
// the screen.
#ifndef NURUKA_FRONT_UTF8_VISIBLE_CONTROLS_H_
#define NURUKA_FRONT_UTF8_VISIBLE_CONTROLS_H_

#include <string>
#include <string_view>

namespace nuruka {

// `utf8` with every control character but the newline and the tab written
// visibly: C0 and DEL in caret notation (ESC is "^[", CR "^M", DEL "^?"),
// and the C1 controls U+0080 to U+009F as U+FFFD.
std::string VisibleControls(std::string_view utf8);

}  // namespace nuruka

#endif  // NURUKA_FRONT_UTF8_VISIBLE_CONTROLS_H_
