// Dispatch of a command line, by its first one to three bytes, to exactly
// one handler.
#ifndef NURUKA_ENGINE_DISPATCH_H_
#define NURUKA_ENGINE_DISPATCH_H_

namespace nuruka {

struct Session;
enum class Flow;

// Runs the command in s.buff: logs the line first when its command is a
// logged one, then runs the handler.
Flow Dispatch(Session& s);

}  // namespace nuruka

#endif  // NURUKA_ENGINE_DISPATCH_H_
