// The command line of nuruka-table: what each flag sets, read from one
// table of flags that also writes the --help text, so that the two never
// disagree about which flags there are.
//
// Flags are read left to right; --help and --version answer at once,
// whatever follows them.  A refusal is one line naming the flag (or the
// argument) that was wrong, and the program exits with status 2.
//
// Tested by options_test.cc.
#ifndef NURUKA_FRONT_TABLE_OPTIONS_H_
#define NURUKA_FRONT_TABLE_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace nuruka {

// What the flags set.  The defaults are the server's without flags, but
// for `page`, which the caller gives (where the build put the page).
struct TableOptions {
  std::string data = "./table-data";
  std::string database;  // a postgresql:// URI, or "" for SQLite in `data`
  std::string listen = "127.0.0.1:8018";
  std::string page;
  std::string origin;
  bool allow_insecure_remote = false;
  int64_t max_rooms = 1000;
  int64_t max_members = 50;
  int64_t max_lines = 20;
  int64_t max_connections = 2000;
  bool bench_broadcast_only = false;
};

// What the arguments ask for.
struct TableArguments {
  enum class Ask {
    kServe,    // serve with `options`
    kAnswer,   // print `text` to standard output and exit 0
    kRefuse,   // print `text` to standard error and exit 2
  };
  Ask ask = Ask::kServe;
  TableOptions options;
  std::string text;  // the answer or the refusal, each ending in \n
};

// Reads `args` (the arguments after the program's name) over `defaults`.
TableArguments ParseTableArguments(const std::vector<std::string>& args,
                                   const TableOptions& defaults);

// The text --help prints: the usage lines, a blank line, then each flag
// with its help words.
std::string TableHelp();

// Splits a --listen value, "127.0.0.1:8018" or "[::1]:8018", into an
// address and a port (0: any free one); "localhost" is 127.0.0.1.  False
// for anything else.
bool SplitListen(const std::string& listen, std::string* host, uint16_t* port);

// Whether `host` (as SplitListen gives it) is reachable from this machine
// only.
bool IsLoopback(const std::string& host);

}  // namespace nuruka

#endif  // NURUKA_FRONT_TABLE_OPTIONS_H_
