// The two commands of the scrambled log: co turns it on, lr shows an
// earlier one in plain form.
#ifndef NURUKA_ENGINE_SCRAMBLED_LOG_H_
#define NURUKA_ENGINE_SCRAMBLED_LOG_H_

namespace nuruka {

struct Session;
enum class Flow;

// co: scrambled-log mode on, "Locked.dat" created empty.
Flow StartScrambledLogCommand(Session& s, const char* line);

// lr (while the mode is off): prints "Locked.dat" unscrambled, piece by
// piece, each piece followed by a newline of its own.
Flow ShowScrambledLogCommand(Session& s, const char* line);

}  // namespace nuruka

#endif  // NURUKA_ENGINE_SCRAMBLED_LOG_H_
