// The floor of start-up: a process that creates one file and exits, built
// with the same compiler, optimisation and C++ runtime as nuruka.  Set
// against a run of nuruka on the one line "e", which creates its play log,
// prints its banner and prompt, reads the line and exits.
// Usage: floor_startup (in an empty directory)
#include <cstdio>

int main() {
  // Exclusive creation, as nuruka creates its play log.
  std::FILE* file = std::fopen("floor.txt", "wx");
  if (file == nullptr) return 1;
  return std::fclose(file) == 0 ? 0 : 1;
}
