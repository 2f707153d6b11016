/*
 * Turns nuruka-table's arguments into TableOptions and writes its --help text, both from one table
 * of flags, kFlags, whose order is the help's order. ParseTableArguments walks the arguments left
 * to right and finds each one in the table. It then either answers at once, hands the flag's
 * setter its value, or returns the first fault as a refusal naming it. Usage and TableHelp walk
 * the same rows, so a new row appears in both. SplitListen and IsLoopback read a --listen value,
 * reusing PositiveNumber for the port.
 */
#include "front/table/options.h"

#include <cstddef>

#include "front/cli/arguments.h"
#include "table/store/pg_store.h"

namespace nuruka {
namespace {

constexpr char kName[] = "nuruka-table";

// A number of 1 to `max`, in decimal digits only: no sign, no blank, and
// at most nine digits, so that it cannot overflow on its way.
bool PositiveNumber(const std::string& text, int64_t max, int64_t* out) {
  // Nine digits reach at most 999,999,999, far inside int64_t, so the loop needs no overflow
  // check; a twenty-digit number is refused by its length alone, and a sign, blank or exponent by
  // the digit test below.
  if (text.empty() || text.size() > 9) return false;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  // Zero is refused here, while leading zeros are plain digits: "007" gives 7.
  if (n < 1 || n > max) return false;
  *out = n;
  return true;
}

bool Text(const std::string& value, std::string* out) {
  *out = value;
  return !value.empty();
}

// What a flag does with its value (the empty string for a flag that takes
// none); false when the value is bad.
using Setter = bool (*)(const std::string& value, TableOptions* o);

// One row of the table that both the parser and the help text are built from; Find knows a flag
// only by its row in kFlags.
struct Flag {
  const char* name;
  const char* value;  // what it takes, as the help names it; null: nothing
  Setter set;         // null: answers at once (--help, --version)
  bool in_usage;      // offered in the usage lines
  const char* help;   // its help words, in lines
};

// In the order of the help.
const Flag kFlags[] = {
    {"--data", "DIR",
     [](const std::string& v, TableOptions* o) { return Text(v, &o->data); },
     true,
     "where the rooms are kept (default ./table-data,\n"
     "created readable by its owner only); the\n"
     "server's key is kept there in any case"},
    {"--database", "URI",
     [](const std::string& v, TableOptions* o) {
       o->database = v;
       return IsPostgresUri(v);
     },
     true,
     "keep the rooms in this PostgreSQL database\n"
     "(postgresql://USER@HOST/DB; the password\n"
     "best in PGPASSWORD or ~/.pgpass) instead\n"
     "of DIR/table.db; several servers may share\n"
     "it (each with the same DIR/server-key)"},
    {"--listen", "HOST:PORT",
     [](const std::string& v, TableOptions* o) { return Text(v, &o->listen); },
     true,
     "the address to listen on (default\n"
     "127.0.0.1:8018; port 0 takes any free one)"},
    {"--page", "DIR",
     [](const std::string& v, TableOptions* o) { return Text(v, &o->page); },
     true, "serve the browser page from DIR"},
    {"--origin", "URL",
     [](const std::string& v, TableOptions* o) { return Text(v, &o->origin); },
     true,
     "the only Origin that may open a room, as\n"
     "https://dice.example (default: the Host's)"},
    {"--allow-insecure-remote", nullptr,
     [](const std::string&, TableOptions* o) {
       o->allow_insecure_remote = true;
       return true;
     },
     true,
     "listen beyond loopback without TLS (put a\n"
     "TLS proxy in front: doc/table-api.md)"},
    {"--max-rooms", "N",
     [](const std::string& v, TableOptions* o) {
       return PositiveNumber(v, 1000000, &o->max_rooms);
     },
     true, "rooms in all (default 1000)"},
    {"--max-members", "N",
     [](const std::string& v, TableOptions* o) {
       return PositiveNumber(v, 10000, &o->max_members);
     },
     true, "members of one room (default 50)"},
    {"--max-lines", "N",
     [](const std::string& v, TableOptions* o) {
       return PositiveNumber(v, 1000000, &o->max_lines);
     },
     true,
     "lines one member may send in 10 seconds\n"
     "(default 20)"},
    {"--max-connections", "N",
     [](const std::string& v, TableOptions* o) {
       return PositiveNumber(v, 1000000, &o->max_connections);
     },
     true, "connections open at once (default 2000)"},
    // Not offered in the usage: nobody should come upon it when looking
    // for a way to play.
    {"--bench-broadcast-only", nullptr,
     [](const std::string&, TableOptions* o) {
       o->bench_broadcast_only = true;
       return true;
     },
     false,
     "for the load benchmark only, never for play:\n"
     "lines are sent on as they came, neither\n"
     "rolled nor stored"},
    {"--help", nullptr, nullptr, true, "show this text and exit"},
    {"--version", nullptr, nullptr, true, "show the version and exit"},
};

// An exact, whole-argument match, so "--data=rooms" or "-h" is unknown and gives null.
const Flag* Find(const std::string& name) {
  for (const Flag& flag : kFlags) {
    if (name == flag.name) return &flag;
  }
  return nullptr;
}

std::string Usage() {
  // Wrapped before column 80, each further line under the first flag.
  const std::string head = std::string("usage: ") + kName;
  std::string usage;
  std::string line = head;
  for (const Flag& flag : kFlags) {
    if (!flag.in_usage) continue;
    // "[--data DIR]", "[--allow-insecure-remote]", "| --help".
    std::string item = flag.name;
    if (flag.value != nullptr) item += std::string(" ") + flag.value;
    // Flags with no setter (--help, --version) are alternatives shown after a bar; every other
    // flag is optional and shown in brackets.
    item = flag.set == nullptr ? "| " + item : "[" + item + "]";
    // Wraps before a line would reach 80 characters. The first line is 70 long after "[--listen
    // HOST:PORT]", and 70 + 1 + 12 for "[--page DIR]" is 83, so that item opens a new line,
    // indented by the 19 characters of "usage: nuruka-table".
    if (line.size() + 1 + item.size() >= 80) {
      usage += line + "\n";
      line.assign(head.size(), ' ');
    }
    line += " " + item;
  }
  return usage + line + "\n";
}

}  // namespace

TableArguments ParseTableArguments(const std::vector<std::string>& args,
                                   const TableOptions& defaults) {
  TableArguments parsed;
  parsed.options = defaults;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Flag* flag = Find(args[i]);
    if (flag == nullptr) {
      parsed.ask = TableArguments::Ask::kRefuse;
      parsed.text = std::string(kName) + ": unknown argument '" + args[i] +
                    "' (try " + kName + " --help)\n";
      return parsed;
    }
    // A flag without a setter answers and returns at once, so anything after it, even an unknown
    // argument, is never read.
    if (flag->set == nullptr) {
      parsed.ask = TableArguments::Ask::kAnswer;
      parsed.text = args[i] == "--help"
                        ? TableHelp()
                        : std::string(kName) + " " + NurukaVersion() + "\n";
      return parsed;
    }
    std::string value;
    if (flag->value != nullptr) {
      if (i + 1 == args.size()) {
        parsed.ask = TableArguments::Ask::kRefuse;
        parsed.text = std::string(kName) + ": " + flag->name + " needs a value\n";
        return parsed;
      }
      // The next argument is the value whatever it looks like, and the loop skips it: "--data
      // --help" sets data to "--help".
      value = args[++i];
    }
    // Flags that take no value get the empty string; a repeated flag's setter just overwrites, so
    // the last one given holds.
    if (!flag->set(value, &parsed.options)) {
      parsed.ask = TableArguments::Ask::kRefuse;
      parsed.text = std::string(kName) + ": bad value for " + flag->name + "\n";
      return parsed;
    }
  }
  return parsed;
}

std::string TableHelp() {
  std::string help =
      Usage() +
      "\n"
      "Serves rooms where players roll with nuruka together: HTTP and WebSocket\n"
      "(see doc/table-api.md), rooms kept in DIR/table.db or in PostgreSQL.\n"
      "\n";
  // Each flag's words from column 27 on.
  constexpr std::size_t kWords = 27;
  for (const Flag& flag : kFlags) {
    std::string line = std::string("  ") + flag.name;
    if (flag.value != nullptr) line += std::string(" ") + flag.value;
    // Pads the flag and its value out to column 27; each name with its value in kFlags is shorter
    // than that, since resize would cut a longer one.
    line.resize(kWords, ' ');
    // Copies the help words and adds 27 spaces after each newline within them, so continuation
    // lines start under the first line's words.
    for (const char* c = flag.help; *c != '\0'; ++c) {
      line += *c;
      if (*c == '\n') line += std::string(kWords, ' ');
    }
    help += line + "\n";
  }
  return help;
}

// "127.0.0.1:8018", "[::1]:8018".
bool SplitListen(const std::string& listen, std::string* host, uint16_t* port) {
  // The last colon splits, so the colons inside "[::1]" stay in the host; a missing colon, or a
  // colon with no host before it as in ":8018", is refused.
  const std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  *host = listen.substr(0, colon);
  if (host->size() > 2 && host->front() == '[' && host->back() == ']') {
    *host = host->substr(1, host->size() - 2);
  }
  if (*host == "localhost") *host = "127.0.0.1";
  const std::string digits = listen.substr(colon + 1);
  // Only the exact text "0" means any free port, since PositiveNumber refuses zero; "00" is
  // refused.
  if (digits == "0") {
    *port = 0;
    return true;
  }
  int64_t n = 0;
  if (!PositiveNumber(digits, 65535, &n)) return false;
  *port = static_cast<uint16_t>(n);
  return true;
}

bool IsLoopback(const std::string& host) {
  return host.rfind("127.", 0) == 0 || host == "::1";
}

}  // namespace nuruka
