// The command-line arguments of nuruka and nuruka-utf8. Neither program
// takes any, but a Unix user tries --help and --version first, and a typo
// must not start a run (nuruka creates its play log at once).
//
// The texts are plain ASCII, so they read the same on any terminal, whatever
// its character set.
#ifndef NURUKA_FRONT_CLI_ARGUMENTS_H_
#define NURUKA_FRONT_CLI_ARGUMENTS_H_

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace nuruka {

struct ProgramInfo {
  const char* name;  // as the user types it: "nuruka"
  const char* help;  // the --help text after the usage line, ends in \n
  bool list_commands;  // --help ends with nuruka's commands, an example each
};

extern const ProgramInfo kNurukaInfo;
extern const ProgramInfo kNurukaUtf8Info;

// The version of the nuruka package, as in "nuruka 1.0.0".
const char* NurukaVersion();

// Answers `args` (the arguments after the program's name). Without any,
// returns nothing: the program runs. Otherwise prints the usage and help to
// `out` (--help) or the version (--version) and returns 0, or prints one
// line to `err` and returns 2 for anything else.
std::optional<int> AnswerArguments(const ProgramInfo& program,
                                   const std::vector<std::string>& args,
                                   std::FILE* out, std::FILE* err);

// The arguments after argv[0], as main() and wmain() receive them. A wide
// character beyond ASCII becomes '?': none of the answers depend on it.
std::vector<std::string> ArgumentsAfterName(int argc, char** argv);
std::vector<std::string> ArgumentsAfterName(int argc, wchar_t** argv);

}  // namespace nuruka

#endif  // NURUKA_FRONT_CLI_ARGUMENTS_H_
