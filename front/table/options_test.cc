/*
 * Checks nuruka-table's command line case by case. Each flag must set only its own field, and each
 * fault must give one exact refusal line naming it. --help and --version must answer whatever
 * follows them, and the help text must list every flag in lines under 80 characters. SplitListen
 * and IsLoopback are checked on --listen values. Each table-driven test runs its cases through the
 * real parser over Defaults() and tags every failure with the case's arguments.
 */
#include "front/table/options.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "front/cli/arguments.h"

namespace nuruka {
namespace {

using Ask = TableArguments::Ask;
using Fields = std::map<std::string, std::string>;

// Every option as text by field name, so a case names only the fields it changes and a failed
// comparison shows which field differs.
Fields FieldsOf(const TableOptions& o) {
  return {{"data", o.data},
          {"database", o.database},
          {"listen", o.listen},
          {"page", o.page},
          {"origin", o.origin},
          {"allow_insecure_remote", o.allow_insecure_remote ? "yes" : "no"},
          {"max_rooms", std::to_string(o.max_rooms)},
          {"max_members", std::to_string(o.max_members)},
          {"max_lines", std::to_string(o.max_lines)},
          {"max_connections", std::to_string(o.max_connections)},
          {"bench_broadcast_only", o.bench_broadcast_only ? "yes" : "no"}};
}

// Brackets each argument so that empty or spaced ones show in a failure message: {""} prints as
// "[]".
std::string Joined(const std::vector<std::string>& args) {
  std::string name;
  for (const std::string& arg : args) name += "[" + arg + "]";
  return name;
}

// The defaults a caller would pass, with a page set as the build would give it; parsing must leave
// it unchanged unless --page is given.
TableOptions Defaults() {
  TableOptions defaults;
  defaults.page = "/built/page";
  return defaults;
}

// Each flag sets its own field and nothing else.
TEST(TableOptionsTest, EachFlagSetsItsField) {
  // Each case lists only the fields its arguments should change from Defaults(); the first, with
  // no arguments, expects none changed.
  static const struct {
    std::vector<std::string> args;
    Fields changed;
  } kCases[] = {
      {{}, {}},
      {{"--data", "/srv/rooms"}, {{"data", "/srv/rooms"}}},
      {{"--database", "postgresql://table@db/rooms"},
       {{"database", "postgresql://table@db/rooms"}}},
      {{"--database", "postgres://db/rooms"}, {{"database", "postgres://db/rooms"}}},
      {{"--listen", "[::1]:9000"}, {{"listen", "[::1]:9000"}}},
      {{"--page", "page"}, {{"page", "page"}}},
      {{"--origin", "https://dice.example"}, {{"origin", "https://dice.example"}}},
      {{"--allow-insecure-remote"}, {{"allow_insecure_remote", "yes"}}},
      {{"--max-rooms", "1000000"}, {{"max_rooms", "1000000"}}},
      {{"--max-members", "10000"}, {{"max_members", "10000"}}},
      {{"--max-lines", "1"}, {{"max_lines", "1"}}},
      {{"--max-connections", "007"}, {{"max_connections", "7"}}},
      {{"--bench-broadcast-only"}, {{"bench_broadcast_only", "yes"}}},
      // The last of a flag given twice holds; a value is the next argument,
      // whatever it looks like.
      {{"--max-rooms", "5", "--max-lines", "6", "--max-rooms", "7"},
       {{"max_rooms", "7"}, {"max_lines", "6"}}},
      {{"--data", "--help"}, {{"data", "--help"}}},
  };
  for (const auto& c : kCases) {
    const TableArguments parsed = ParseTableArguments(c.args, Defaults());
    // On failure the refusal text, if any, is printed after the arguments to show why the parse
    // did not serve.
    EXPECT_EQ(Ask::kServe, parsed.ask) << Joined(c.args) << parsed.text;
    Fields expected = FieldsOf(Defaults());
    // Overlays the expected changes on the defaults; map::at throws for a misspelled field name,
    // so a typo in a case cannot pass silently.
    for (const auto& [field, value] : c.changed) expected.at(field) = value;
    EXPECT_EQ(expected, FieldsOf(parsed.options)) << Joined(c.args);
  }
}

// One line on standard error, naming what was wrong, and no server.
TEST(TableOptionsTest, RefusalsNameTheFlag) {
  // Each case gives the refusal's words without the program prefix and newline, which the loop
  // adds.
  static const struct {
    std::vector<std::string> args;
    const char* error;
  } kCases[] = {
      {{"--bogus"}, "unknown argument '--bogus' (try nuruka-table --help)"},
      {{"-h"}, "unknown argument '-h' (try nuruka-table --help)"},
      {{""}, "unknown argument '' (try nuruka-table --help)"},
      {{"--data=rooms"}, "unknown argument '--data=rooms' (try nuruka-table --help)"},
      {{"--max-rooms", "5", "5"}, "unknown argument '5' (try nuruka-table --help)"},
      // The first fault is the one told.
      {{"--bogus", "--help"}, "unknown argument '--bogus' (try nuruka-table --help)"},
      {{"--max-rooms", "x", "--bogus"}, "bad value for --max-rooms"},
      {{"--data"}, "--data needs a value"},
      {{"--database"}, "--database needs a value"},
      {{"--listen"}, "--listen needs a value"},
      {{"--page"}, "--page needs a value"},
      {{"--origin"}, "--origin needs a value"},
      {{"--max-rooms"}, "--max-rooms needs a value"},
      {{"--max-members"}, "--max-members needs a value"},
      {{"--max-lines"}, "--max-lines needs a value"},
      {{"--max-connections"}, "--max-connections needs a value"},
      {{"--data", ""}, "bad value for --data"},
      {{"--listen", ""}, "bad value for --listen"},
      {{"--page", ""}, "bad value for --page"},
      {{"--origin", ""}, "bad value for --origin"},
      {{"--database", ""}, "bad value for --database"},
      {{"--database", "table.db"}, "bad value for --database"},
      {{"--database", "host=db dbname=rooms"}, "bad value for --database"},
      // Numbers: 1 up to the flag's bound, in digits only.
      {{"--max-rooms", "0"}, "bad value for --max-rooms"},
      {{"--max-rooms", "1000001"}, "bad value for --max-rooms"},
      {{"--max-members", "10001"}, "bad value for --max-members"},
      {{"--max-lines", "-1"}, "bad value for --max-lines"},
      {{"--max-lines", "+5"}, "bad value for --max-lines"},
      {{"--max-lines", " 5"}, "bad value for --max-lines"},
      {{"--max-lines", "1e3"}, "bad value for --max-lines"},
      {{"--max-lines", ""}, "bad value for --max-lines"},
      {{"--max-connections", "99999999999999999999"},
       "bad value for --max-connections"},
  };
  for (const auto& c : kCases) {
    const TableArguments parsed = ParseTableArguments(c.args, Defaults());
    EXPECT_EQ(Ask::kRefuse, parsed.ask) << Joined(c.args);
    // The whole text is compared, so a refusal must be exactly this one line.
    EXPECT_EQ(std::string("nuruka-table: ") + c.error + "\n", parsed.text)
        << Joined(c.args);
  }
}

// --help and --version answer at once, whatever follows them.
TEST(TableOptionsTest, HelpAndVersionAnswer) {
  // `help` tells which answer is expected: true for the help text, false for the version line; the
  // first such flag in the arguments decides.
  static const struct {
    std::vector<std::string> args;
    bool help;
  } kCases[] = {
      {{"--help"}, true},
      {{"--max-rooms", "5", "--help", "--bogus"}, true},
      {{"--version"}, false},
      {{"--version", "--help"}, false},
  };
  for (const auto& c : kCases) {
    const TableArguments parsed = ParseTableArguments(c.args, Defaults());
    EXPECT_EQ(Ask::kAnswer, parsed.ask) << Joined(c.args);
    EXPECT_EQ(c.help ? TableHelp()
                     : std::string("nuruka-table ") + NurukaVersion() + "\n",
              parsed.text)
        << Joined(c.args);
  }
}

TEST(TableOptionsTest, HelpNamesEveryFlagInLinesOfAnyTerminal) {
  const std::string help = TableHelp();
  // The usage, from the same table; the benchmark's flag is not offered.
  EXPECT_EQ(0u, help.find(
      "usage: nuruka-table [--data DIR] [--database URI] [--listen HOST:PORT]\n"
      "                    [--page DIR] [--origin URL] [--allow-insecure-remote]\n"
      "                    [--max-rooms N] [--max-members N] [--max-lines N]\n"
      "                    [--max-connections N] | --help | --version\n"
      "\n"
      "Serves rooms where players roll with nuruka together"))
      << help;
  // Each flag's words start in one column, continued under themselves.
  EXPECT_NE(std::string::npos,
            help.find("\n  --data DIR               where the rooms are kept "
                      "(default ./table-data,\n"
                      "                           created readable by its "
                      "owner only); the\n"))
      << help;
  // Every flag appears in the flag list, including the benchmark flag left out of the usage; the
  // leading newline and two blanks tie each match to the start of a flag line.
  for (const char* flag :
       {"--data DIR ", "--database URI ", "--listen HOST:PORT ", "--page DIR ",
        "--origin URL ", "--allow-insecure-remote ", "--max-rooms N ",
        "--max-members N ", "--max-lines N ", "--max-connections N ",
        "--bench-broadcast-only ", "--help ", "--version "}) {
    EXPECT_NE(std::string::npos, help.find("\n  " + std::string(flag)))
        << flag;
  }
  // Both the usage and the flag lines must stay under 80 characters, so the help fits a terminal
  // 80 columns wide.
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LT(line.size(), 80u) << line;
  }
}

TEST(TableOptionsTest, ListenAddresses) {
  // For a refused value only `ok` is checked; host, port and loopback matter only when `ok` is
  // true.
  static const struct {
    const char* listen;
    bool ok;
    const char* host;
    uint16_t port;
    bool loopback;
  } kCases[] = {
      {"127.0.0.1:8018", true, "127.0.0.1", 8018, true},
      {"127.1.2.3:1", true, "127.1.2.3", 1, true},
      {"localhost:65535", true, "127.0.0.1", 65535, true},
      {"[::1]:0", true, "::1", 0, true},
      {"0.0.0.0:80", true, "0.0.0.0", 80, false},
      {"[::]:80", true, "::", 80, false},
      {"192.168.1.2:80", true, "192.168.1.2", 80, false},
      {"127.0.0.1", false, "", 0, false},
      {":8018", false, "", 0, false},
      {"127.0.0.1:", false, "", 0, false},
      {"127.0.0.1:65536", false, "", 0, false},
      {"127.0.0.1:-1", false, "", 0, false},
      {"127.0.0.1:80x", false, "", 0, false},
  };
  for (const auto& c : kCases) {
    std::string host;
    // Starts at a port no case expects, so a case expecting 0, such as "[::1]:0", proves
    // SplitListen wrote the port.
    uint16_t port = 1234;
    ASSERT_EQ(c.ok, SplitListen(c.listen, &host, &port)) << c.listen;
    // A refused value's host and port are not compared, so what SplitListen leaves in them then is
    // not fixed here.
    if (!c.ok) continue;
    EXPECT_EQ(c.host, host) << c.listen;
    EXPECT_EQ(c.port, port) << c.listen;
    EXPECT_EQ(c.loopback, IsLoopback(host)) << c.listen;
  }
}

}  // namespace
}  // namespace nuruka
