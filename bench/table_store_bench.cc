// The room server's storage under load, without the network: lines per
// second through RoomService on a SQLite file (WAL, synchronous=FULL), with
// batches of 1, 10 and 100 lines per commit; what serving a client that is
// up to date costs (the room's tail in memory) against one that is behind
// (the store); and what one member's run holds in memory.
//
// Usage: table_store_bench [folder [batch [rooms]]]
//   folder: where the databases go (default: a new folder under /tmp);
//   batch: measure only lines with this batch size (for a profiler);
//   rooms: of 5 members each, 200 unless given (fewer rooms, longer logs).
// Not a test: it prints figures and passes or fails nothing.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "table/member_run.h"
#include "table/room_service.h"
#include "table/store/sqlite_store.h"
#include "table/tokens.h"
#include "platform/clock.h"

namespace nuruka {
namespace {

using Seconds = std::chrono::duration<double>;

class BenchClock : public Clock {
 public:
  int64_t Now() override { return 1767323045; }
  std::string LocalStamp(int64_t seconds) override {
    return std::to_string(seconds);
  }
};

// Processor time of this process so far (user and system), in seconds: on
// a machine shared with other work, lines per processor second say more
// than lines per second of the wall clock.
double CpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident set size of this process, in bytes.
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

struct Table {
  std::unique_ptr<SqliteStore> store;
  std::unique_ptr<RoomService> service;
  std::vector<Caller> members;
  std::vector<Caller> gms;
};

Table Open(const std::string& path, int rooms, int per_room,
           BenchClock* clock) {
  Table t;
  std::string error;
  t.store = SqliteStore::Open(path, &error);
  if (t.store == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  TableLimits limits;
  limits.lines_per_window = 1 << 30;
  limits.max_rooms = rooms;
  t.service = std::make_unique<RoomService>(t.store.get(), clock, limits);
  t.service->BeginBatch();
  for (int r = 0; r < rooms; ++r) {
    RoomService::NewRoom room;
    t.service->CreateRoom("room", &room);
    t.gms.push_back(Caller{room.room, "", true});
    for (int m = 0; m < per_room; ++m) {
      RoomService::NewMember joined;
      t.service->Join(room.room, room.invite_token, "p" + std::to_string(m),
                      "", &joined);
      t.members.push_back(Caller{room.room, joined.member, false});
    }
  }
  t.service->EndBatch();
  return t;
}

// Lines per second, `batch` lines per commit, every member in turn; also
// sets *per_cpu_second, if not null.
double LinesPerSecond(Table& t, int lines, int batch,
                      double* per_cpu_second = nullptr) {
  std::vector<EventRow> events;
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < lines; i += batch) {
    t.service->BeginBatch();
    for (int j = i; j < i + batch && j < lines; ++j) {
      events.clear();
      const Caller& who = t.members[j % t.members.size()];
      t.service->Line(who, "2d6+1", false, &events);
    }
    if (!t.service->EndBatch()) std::fprintf(stderr, "batch failed\n");
  }
  if (per_cpu_second != nullptr) *per_cpu_second = lines / (CpuSeconds() - cpu);
  return lines / Seconds(std::chrono::steady_clock::now() - start).count();
}

// EventsAfter calls per second for a client `behind` events back.
double PumpsPerSecond(Table& t, int behind) {
  int64_t last = t.service->EventsAfter(t.gms[0], 0, 1 << 20).back().seq;
  const int kCalls = 20000;
  const auto start = std::chrono::steady_clock::now();
  std::size_t got = 0;
  for (int i = 0; i < kCalls; ++i) {
    got += t.service->EventsAfter(t.members[0], last - behind, 64).size();
  }
  const double s = Seconds(std::chrono::steady_clock::now() - start).count();
  if (got == 0 && behind > 0) std::fprintf(stderr, "no events\n");
  return kCalls / s;
}

int Main(int argc, char** argv) {
  if (!InitTokens()) return 1;
  std::string folder = argc > 1 ? argv[1] : "";
  if (folder.empty()) {
    char templ[] = "/tmp/table-bench-XXXXXX";
    if (mkdtemp(templ) == nullptr) return 1;
    folder = templ;
  }
  BenchClock clock;
  if (argc > 2) {
    const int batch = std::atoi(argv[2]);
    const int rooms = argc > 3 ? std::atoi(argv[3]) : 200;
    Table t = Open(folder + "/only.db", rooms, 5, &clock);
    LinesPerSecond(t, 1000, batch);
    double cpu = 0;
    const double wall = LinesPerSecond(t, 20000, batch, &cpu);
    std::printf("batch %3d: %8.0f lines/s, %8.0f lines per CPU second\n", batch,
                wall, cpu);
    return 0;
  }
  // Memory first, while the heap is fresh: 1000 members with a run each,
  // after a few lines.
  {
    const long before = ResidentBytes();
    Table t = Open(folder + "/mem.db", 200, 5, &clock);
    LinesPerSecond(t, 5000, 100);
    const long after = ResidentBytes();
    std::printf(
        "%zu runs in memory (5 lines each): %ld MB resident in all, "
        "%ld KB per member; a MemberRun is %zu bytes besides its files\n",
        t.service->runs_in_memory(), (after - before) >> 20,
        (after - before) / 1000 / 1024,
        sizeof(MemberRun) + fair::KeyedRun::engine_bytes());
  }
  // What a dropped run costs when next used: its lines replayed.
  for (int lines : {100, 1000, 10000}) {
    RunRow row;
    row.id = 1;
    row.seeds.emplace_back();
    row.seeds.back().server_seed.fill(7);
    row.start_time = clock.Now();
    row.lines.assign(lines, "2d6+1\n");
    const auto start = std::chrono::steady_clock::now();
    MemberRun run(row, &clock);
    const double ms =
        Seconds(std::chrono::steady_clock::now() - start).count() * 1000;
    std::printf(
        "rebuilding a run of %5d lines: %7.2f ms (%zu bytes of "
        "files)\n",
        lines, ms, run.files_bytes());
  }
  std::printf("200 rooms x 5 members, SQLite file in %s\n", folder.c_str());
  for (int batch : {1, 10, 100}) {
    const std::string path = folder + "/b" + std::to_string(batch) + ".db";
    Table t = Open(path, 200, 5, &clock);
    LinesPerSecond(t, 1000, batch);  // every run started
    const int lines = batch == 1 ? 2000 : 20000;
    double cpu = 0;
    const double wall = LinesPerSecond(t, lines, batch, &cpu);
    std::printf("batch %3d: %8.0f lines/s, %8.0f lines per CPU second\n", batch,
                wall, cpu);
    if (batch == 100) {
      std::printf("EventsAfter, up to date: %9.0f calls/s\n",
                  PumpsPerSecond(t, 0));
      std::printf("EventsAfter, 1 behind:   %9.0f calls/s\n",
                  PumpsPerSecond(t, 1));
      std::printf("EventsAfter, 300 behind: %9.0f calls/s (store)\n",
                  PumpsPerSecond(t, 300));
    }
  }

  return 0;
}

}  // namespace
}  // namespace nuruka

int main(int argc, char** argv) { return nuruka::Main(argc, argv); }
