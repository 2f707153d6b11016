// Where nuruka-utf8 keeps the lines typed in earlier runs, so that the Up
// arrow reaches them after a restart. The place follows the XDG base
// directory rules for state that is worth keeping but is no document.
#ifndef NURUKA_FRONT_UTF8_HISTORY_FILE_H_
#define NURUKA_FRONT_UTF8_HISTORY_FILE_H_

#include <string>

namespace nuruka {

// $XDG_STATE_HOME/nuruka/history when XDG_STATE_HOME is an absolute path
// (the rules say to ignore a relative one), else
// $HOME/.local/state/nuruka/history; "" when neither gives a place. Either
// argument may be null (the variable is unset).
std::string HistoryPath(const char* xdg_state_home, const char* home);

// What is at `path`, for using it as the history file: nothing yet (it is
// created at the first line), a regular file, or something else: a device
// (a link to /dev/zero would be read without end), a FIFO (opening it to
// read waits for a writer that never comes), a directory.  Looked at through
// a descriptor opened without blocking, so a FIFO does not hold this up.
enum class HistoryFileKind { kMissing, kRegular, kOther };
HistoryFileKind InspectHistoryFile(const std::string& path);

// Creates the missing directories above the file `path`, readable by the
// user alone, as the XDG rules ask. Returns false when one cannot be made.
bool MakeParentDirectories(const std::string& path);

}  // namespace nuruka

#endif  // NURUKA_FRONT_UTF8_HISTORY_FILE_H_
