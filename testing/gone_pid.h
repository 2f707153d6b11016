// Test-only: the id of a process that no longer exists.
#ifndef NURUKA_TESTING_GONE_PID_H_
#define NURUKA_TESTING_GONE_PID_H_

#include <sys/wait.h>
#include <unistd.h>

namespace nuruka {

// The id of a child that has ended and been reaped: no process has it
// until the ids wrap around, which no test waits for.
inline long GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

}  // namespace nuruka

#endif  // NURUKA_TESTING_GONE_PID_H_
