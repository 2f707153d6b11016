// nuruka-table: the room server (doc/table-api.md).  Reads its arguments,
// opens the rooms' database (under --data, or the PostgreSQL database that
// --database names), rebuilds every member's run from it, and serves until
// SIGINT or SIGTERM.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "front/cli/arguments.h"
#include "fair/fair.h"
#include "fair/server_key.h"
#include "table/store/pg_listener.h"
#include "table/store/pg_store.h"
#include "table/room_service.h"
#include "table/server.h"
#include "table/store/sqlite_store.h"
#include "table/tokens.h"
#include "platform/clock.h"

#ifndef NURUKA_TABLE_PAGE_DIR
#define NURUKA_TABLE_PAGE_DIR ""
#endif

namespace nuruka {
namespace {

// How long a run's lease outlives its holder's last renewal: how long the
// runs of a process that died wait before another process takes them.
// Renewed three times as often, a live process never loses one for a
// late renewal or two.
constexpr int64_t kLeaseMilliseconds = 3000;

constexpr char kUsage[] =
    "usage: nuruka-table [--data DIR] [--database postgresql://...]\n"
    "                    [--listen HOST:PORT] [--page DIR]\n"
    "                    [--origin URL] [--allow-insecure-remote]\n"
    "                    [--max-rooms N] [--max-members N] [--max-lines N]\n"
    "                    [--max-connections N] | --help | --version\n";

constexpr char kHelp[] =
    "Serves rooms where players roll with nuruka together: HTTP and WebSocket\n"
    "(see doc/table-api.md), rooms kept in DIR/table.db or in PostgreSQL.\n"
    "\n"
    "  --data DIR               where the rooms are kept (default ./table-data,\n"
    "                           created readable by its owner only); the\n"
    "                           server's key is kept there in any case\n"
    "  --database URI           keep the rooms in this PostgreSQL database\n"
    "                           (postgresql://USER@HOST/DB; the password\n"
    "                           best in PGPASSWORD or ~/.pgpass) instead\n"
    "                           of DIR/table.db; several servers may share\n"
    "                           it (each with the same DIR/server-key)\n"
    "  --listen HOST:PORT       the address to listen on (default\n"
    "                           127.0.0.1:8018; port 0 takes any free one)\n"
    "  --page DIR               serve the browser page from DIR\n"
    "  --origin URL             the only Origin that may open a room, as\n"
    "                           https://dice.example (default: the Host's)\n"
    "  --allow-insecure-remote  listen beyond loopback without TLS (put a\n"
    "                           TLS proxy in front: doc/table-api.md)\n"
    "  --max-rooms N            rooms in all (default 1000)\n"
    "  --max-members N          members of one room (default 50)\n"
    "  --max-lines N            lines one member may send in 10 seconds\n"
    "                           (default 20)\n"
    "  --max-connections N      connections open at once (default 2000)\n"
    "  --bench-broadcast-only   for the load benchmark only, never for play:\n"
    "                           lines are sent on as they came, neither\n"
    "                           rolled nor stored\n"
    "  --help                   show this text and exit\n"
    "  --version                show the version and exit\n";

struct Arguments {
  std::string data = "./table-data";
  std::string database;  // a postgresql:// URI, or "" for SQLite in `data`
  std::string listen = "127.0.0.1:8018";
  std::string page = NURUKA_TABLE_PAGE_DIR;
  std::string origin;
  bool allow_insecure_remote = false;
  int64_t max_rooms = 1000;
  int64_t max_members = 50;
  int64_t max_lines = 20;
  int64_t max_connections = 2000;
  bool bench_broadcast_only = false;
};

bool PositiveNumber(const std::string& text, int64_t max, int64_t* out) {
  if (text.empty() || text.size() > 9) return false;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > max) return false;
  *out = n;
  return true;
}

// Returns -1 to go on, or the exit status.
int ParseArguments(const std::vector<std::string>& args, Arguments* a) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      std::printf("%s\n%s", kUsage, kHelp);
      return 0;
    }
    if (arg == "--version") {
      std::printf("nuruka-table %s\n", NurukaVersion());
      return 0;
    }
    if (arg == "--allow-insecure-remote") {
      a->allow_insecure_remote = true;
      continue;
    }
    if (arg == "--bench-broadcast-only") {
      a->bench_broadcast_only = true;
      continue;
    }
    bool takes_value = arg == "--data" || arg == "--database" ||
                       arg == "--listen" ||
                       arg == "--page" || arg == "--origin" ||
                       arg == "--max-rooms" || arg == "--max-members" ||
                       arg == "--max-lines" || arg == "--max-connections";
    if (!takes_value) {
      std::fprintf(stderr,
                   "nuruka-table: unknown argument '%s' (try nuruka-table "
                   "--help)\n",
                   arg.c_str());
      return 2;
    }
    if (i + 1 == args.size()) {
      std::fprintf(stderr, "nuruka-table: %s needs a value\n", arg.c_str());
      return 2;
    }
    const std::string& value = args[++i];
    bool ok = true;
    if (arg == "--data") a->data = value;
    if (arg == "--database") {
      a->database = value;
      ok = IsPostgresUri(value);
    }
    if (arg == "--listen") a->listen = value;
    if (arg == "--page") a->page = value;
    if (arg == "--origin") a->origin = value;
    if (arg == "--max-rooms") ok = PositiveNumber(value, 1000000, &a->max_rooms);
    if (arg == "--max-members") ok = PositiveNumber(value, 10000, &a->max_members);
    if (arg == "--max-lines") ok = PositiveNumber(value, 1000000, &a->max_lines);
    if (arg == "--max-connections") {
      ok = PositiveNumber(value, 1000000, &a->max_connections);
    }
    if (!ok || value.empty()) {
      std::fprintf(stderr, "nuruka-table: bad value for %s\n", arg.c_str());
      return 2;
    }
  }
  return -1;
}

// "127.0.0.1:8018", "[::1]:8018".
bool SplitListen(const std::string& listen, std::string* host, uint16_t* port) {
  std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  *host = listen.substr(0, colon);
  if (host->size() > 2 && host->front() == '[' && host->back() == ']') {
    *host = host->substr(1, host->size() - 2);
  }
  if (*host == "localhost") *host = "127.0.0.1";
  int64_t n = 0;
  std::string digits = listen.substr(colon + 1);
  if (digits == "0") {
    *port = 0;
    return true;
  }
  if (!PositiveNumber(digits, 65535, &n)) return false;
  *port = static_cast<uint16_t>(n);
  return true;
}

bool IsLoopback(const std::string& host) {
  return host.rfind("127.", 0) == 0 || host == "::1";
}

int Main(int argc, char** argv) {
  Arguments a;
  int status = ParseArguments(ArgumentsAfterName(argc, argv), &a);
  if (status >= 0) return status;

  ServerOptions options;
  if (!SplitListen(a.listen, &options.host, &options.port)) {
    std::fprintf(stderr, "nuruka-table: --listen takes HOST:PORT, as 127.0.0.1:8018\n");
    return 2;
  }
  if (!IsLoopback(options.host)) {
    if (!a.allow_insecure_remote) {
      std::fprintf(stderr,
                   "nuruka-table: %s is reachable beyond this machine, and "
                   "tokens would cross the network unencrypted; serve it "
                   "through a TLS proxy listening there (doc/table-api.md), "
                   "or pass --allow-insecure-remote\n",
                   options.host.c_str());
      return 2;
    }
    std::fprintf(stderr,
                 "nuruka-table: warning: listening on %s without TLS; "
                 "anyone on the way can read tokens\n",
                 options.host.c_str());
  }
  options.page_dir = a.page;
  options.origin = a.origin;
  options.max_connections = static_cast<int>(a.max_connections);
  options.bench_broadcast_only = a.bench_broadcast_only;
  if (a.bench_broadcast_only) {
    std::fprintf(stderr,
                 "nuruka-table: --bench-broadcast-only: lines are neither "
                 "rolled nor stored (a benchmark, not a table)\n");
  }
  struct stat page_info;
  if (!options.page_dir.empty() &&
      (stat(options.page_dir.c_str(), &page_info) != 0 ||
       !S_ISDIR(page_info.st_mode))) {
    if (a.page != NURUKA_TABLE_PAGE_DIR) {
      std::fprintf(stderr, "nuruka-table: --page %s is no folder\n", a.page.c_str());
      return 2;
    }
    options.page_dir.clear();  // the build's page was not built
  }

  if (mkdir(a.data.c_str(), 0700) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "nuruka-table: cannot create %s: %s\n", a.data.c_str(),
                 std::strerror(errno));
    return 1;
  }
  if (!InitTokens() || !fair::Init()) {
    std::fprintf(stderr, "nuruka-table: libsodium failed to start\n");
    return 1;
  }
  std::string error;
  // The key that signs the rooms' exports: made at the first start, kept.
  fair::ServerKey key;
  if (!fair::ServerKey::LoadOrCreate(a.data, &key, &error)) {
    std::fprintf(stderr, "nuruka-table: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<TableStore> store;
  // With PostgreSQL, other processes may share the rooms: this one has a
  // name of its own among them, in the leases it holds and in what it
  // announces.
  std::string process;
  if (a.database.empty()) {
    store = SqliteStore::Open(a.data + "/table.db", &error);
  } else {
    std::unique_ptr<PgStore> pg = PgStore::Open(a.database, &error);
    if (pg) {
      process = NewId();
      pg->Announce(process);
      std::printf("nuruka-table: rooms in %s\n",
                  RedactConnectionString(a.database).c_str());
    }
    store = std::move(pg);
  }
  if (!store) {
    std::fprintf(stderr, "nuruka-table: %s\n", error.c_str());
    return 1;
  }
  TableLimits limits;
  limits.max_rooms = a.max_rooms;
  limits.max_members = static_cast<int>(a.max_members);
  limits.lines_per_window = static_cast<int>(a.max_lines);
  SystemClock clock;
  RoomService rooms(store.get(), &clock, limits, &key);
  if (!process.empty()) {
    rooms.ShareStore(process, kLeaseMilliseconds);
    options.lease_renewal = std::chrono::milliseconds(kLeaseMilliseconds / 3);
  }
  rooms.Restore();

  Server server(&rooms, options);
  std::unique_ptr<PgListener> listener;
  if (!process.empty()) {
    PgListener::Handlers heard;
    heard.event = [&server](const std::string& room, int64_t seq,
                            EventRow::Kind kind) {
      server.Heard(room, seq, kind);
    };
    heard.release = [&server](const std::string& member) {
      server.Release(member);
    };
    heard.presence = [&server](const std::string& from,
                               const std::string& room, bool game_master,
                               std::vector<std::string> members) {
      server.HeardPresence(from, room, game_master, std::move(members));
    };
    heard.lost = [&server] { server.Forget(); };
    listener = PgListener::Start(a.database, process, heard, &error);
    if (!listener) {
      std::fprintf(stderr, "nuruka-table: %s\n", error.c_str());
      return 1;
    }
  }
  if (!server.Listen(&error)) {
    std::fprintf(stderr, "nuruka-table: %s\n", error.c_str());
    return 1;
  }
  bool v6 = options.host.find(':') != std::string::npos;
  std::printf("nuruka-table: listening on http://%s%s%s:%u/\n", v6 ? "[" : "",
              options.host.c_str(), v6 ? "]" : "", unsigned{server.port()});
  std::printf("nuruka-table: server key %s\n",
              fair::Hex(key.public_key()).c_str());
  std::fflush(stdout);
  server.Run();
  listener.reset();  // before the server it calls
  std::printf("nuruka-table: stopped\n");
  return 0;
}

}  // namespace
}  // namespace nuruka

int main(int argc, char** argv) { return nuruka::Main(argc, argv); }
