#include "front/table/serve.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fair/fair.h"
#include "fair/server_key.h"
#include "platform/clock.h"
#include "table/room_service.h"
#include "table/server.h"
#include "table/store/pg_listener.h"
#include "table/store/pg_store.h"
#include "table/store/sqlite_store.h"
#include "table/tokens.h"

namespace nuruka {
namespace {

// How long a run's lease outlives its holder's last renewal: how long the
// runs of a process that died wait before another process takes them.
// Renewed three times as often, a live process never loses one for a
// late renewal or two.
constexpr int64_t kLeaseMilliseconds = 3000;

// The server's options from the flags', or false once it has said why
// they do not go together.
bool ToServerOptions(const TableOptions& a, const std::string& built_page,
                     ServerOptions* options) {
  if (!SplitListen(a.listen, &options->host, &options->port)) {
    std::fprintf(stderr, "nuruka-table: --listen takes HOST:PORT, as 127.0.0.1:8018\n");
    return false;
  }
  if (!IsLoopback(options->host)) {
    if (!a.allow_insecure_remote) {
      std::fprintf(stderr,
                   "nuruka-table: %s is reachable beyond this machine, and "
                   "tokens would cross the network unencrypted; serve it "
                   "through a TLS proxy listening there (doc/table-api.md), "
                   "or pass --allow-insecure-remote\n",
                   options->host.c_str());
      return false;
    }
    std::fprintf(stderr,
                 "nuruka-table: warning: listening on %s without TLS; "
                 "anyone on the way can read tokens\n",
                 options->host.c_str());
  }
  options->page_dir = a.page;
  options->origin = a.origin;
  options->max_connections = static_cast<int>(a.max_connections);
  options->bench_broadcast_only = a.bench_broadcast_only;
  if (a.bench_broadcast_only) {
    std::fprintf(stderr,
                 "nuruka-table: --bench-broadcast-only: lines are neither "
                 "rolled nor stored (a benchmark, not a table)\n");
  }
  struct stat page_info;
  if (!options->page_dir.empty() &&
      (stat(options->page_dir.c_str(), &page_info) != 0 ||
       !S_ISDIR(page_info.st_mode))) {
    if (a.page != built_page) {
      std::fprintf(stderr, "nuruka-table: --page %s is no folder\n", a.page.c_str());
      return false;
    }
    options->page_dir.clear();  // the build's page was not built
  }
  return true;
}

// What the other processes on the database did, heard by `server`.
std::unique_ptr<PgListener> Listen(Server* server, const std::string& database,
                                   const std::string& process,
                                   std::string* error) {
  PgListener::Handlers heard;
  heard.event = [server](const std::string& room, int64_t seq,
                         EventRow::Kind kind) {
    server->Heard(room, seq, kind);
  };
  heard.release = [server](const std::string& member) {
    server->Release(member);
  };
  heard.presence = [server](const std::string& from, const std::string& room,
                            bool game_master,
                            std::vector<std::string> members) {
    server->HeardPresence(from, room, game_master, std::move(members));
  };
  heard.lost = [server] { server->Forget(); };
  return PgListener::Start(database, process, heard, error);
}

}  // namespace

int Serve(const TableOptions& a, const std::string& built_page) {
  ServerOptions options;
  if (!ToServerOptions(a, built_page, &options)) return 2;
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
    listener = Listen(&server, a.database, process, &error);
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

}  // namespace nuruka
