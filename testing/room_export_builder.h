// Test-only: builds the export of a room played on the engine, as the room
// server will (fair/export.h), without the server: each run is the
// engine on its files in memory with a clock fixed at the run's start, its
// dice on a KeyedRandom, and every event goes into the chain.  Written
// apart from the keyed run that the server and the verifier share
// (fair/keyed_run.h), so that a fault in it shows.
//
//   RoomExportBuilder room(key);
//   room.Join("m1", "Alice");
//   int run = room.StartRun("m1", seed, "client");
//   room.Line(run, "2d6");
//   room.Reveal(run);
//   fair::Export x = room.Finish();
#ifndef NURUKA_TESTING_ROOM_EXPORT_BUILDER_H_
#define NURUKA_TESTING_ROOM_EXPORT_BUILDER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "channels/scramble.h"
#include "engine/engine.h"
#include "engine/session.h"
#include "fair/chain.h"
#include "fair/export.h"
#include "fair/fair.h"
#include "fair/keyed_random.h"
#include "fair/server_key.h"
#include "fair/shown_output.h"
#include "platform/memory_files.h"
#include "testing/fake_clock.h"
#include "testing/fake_console.h"

namespace nuruka {

// Hashes the export's events in the order they stand, and signs the last
// as the head: what an honest server does, and what a lying one would do
// after changing something.
inline void SealExport(fair::Export* x, const fair::ServerKey& key) {
  fair::Bytes32 prev = fair::kChainStart;
  for (fair::ExportEvent& e : x->events) {
    e.prev = prev;
    e.hash = fair::ChainHash(prev, e.event);
    prev = e.hash;
  }
  x->server_key = key.public_key();
  x->head_seq = x->events.empty() ? 0 : x->events.back().event.seq;
  x->head_hash = prev;
  x->head_signature =
      key.Sign(fair::HeadMessage(x->room, x->room_name, x->head_seq, x->head_hash));
}

class RoomExportBuilder {
 public:
  static constexpr int64_t kStart = 1767323045;
  static constexpr const char* kStamp = "20260102030405";

  explicit RoomExportBuilder(const fair::ServerKey& key) : key_(key) {
    x_.room = "room1";
    x_.room_name = "Table";
  }

  int64_t Join(const std::string& member, const std::string& name) {
    fair::ChainEvent e = New("join", member);
    e.text = name;
    names_[member] = name;
    return Add(std::move(e));
  }

  // A new run of `member` on `files`, committed to `server_seed` and
  // `client_seed`; its dice roll from `rolled_with` if given (a server that
  // cheats), else from the committed seed.  Returns the run's index.
  int StartRun(const std::string& member, const fair::ServerSeed& server_seed,
               const std::string& client_seed,
               std::map<std::string, std::string> files = {},
               std::optional<fair::ServerSeed> rolled_with = std::nullopt) {
    auto live = std::make_unique<Live>(std::move(files));
    fair::ExportRun run;
    run.id = static_cast<int64_t>(x_.runs.size()) + 1;
    run.member = member;
    run.start_time = kStart;
    run.play_log = std::string(kStamp) + ".txt";
    run.files_at_start = live->files.contents();
    Commit(&run, server_seed, client_seed);
    live->outcome = StartKeyed(
        live->session,
        fair::KeyFromSeeds(rolled_with.value_or(server_seed), client_seed));
    run.start_output = live->console.shown();
    live->console.ClearShown();
    fair::ChainEvent start = New("run_start", member);
    start.text = run.play_log;
    Add(std::move(start));
    x_.runs.push_back(std::move(run));
    seeds_.push_back(std::vector<fair::ServerSeed>{server_seed});
    lives_.push_back(std::move(live));
    // The commitment comes after run_start in the room, and before any roll.
    x_.runs.back().seeds.back().commit_seq = Add(CommitEvent(x_.runs.back()));
    return static_cast<int>(x_.runs.size()) - 1;
  }

  // Feeds `line` (ASCII here, so its UTF-8 is its CP932) to run `run` and
  // adds its line event.  Returns the seq.
  int64_t Line(int run, const std::string& line, bool secret = false) {
    Live& live = *lives_[run];
    const std::string fed = line + "\n";
    if (!live.outcome.ended) live.outcome = nuruka::Feed(live.session, fed);
    const std::string output = live.console.shown();
    live.console.ClearShown();
    fair::ChainEvent e = New("line", x_.runs[run].member);
    e.secret = secret;
    e.line = line;
    e.output = fair::ShownOutput(
        output, static_cast<std::size_t>(x_.output_cap), &e.output_cut);
    const int64_t seq = Add(std::move(e));
    x_.runs[run].lines.push_back({seq, fed, output});
    return seq;
  }

  // The GM shows the secret line `seq` to everyone.  Returns the seq.
  int64_t RevealLine(int64_t seq) {
    const fair::ChainEvent& secret = x_.events[seq - 1].event;
    fair::ChainEvent e = New("reveal", secret.member);
    e.ref = seq;
    e.line = secret.line;
    e.output = secret.output;
    e.output_cut = secret.output_cut;
    return Add(std::move(e));
  }

  // Reveals the run's seed now in use.  Returns the seq.
  int64_t Reveal(int run) {
    fair::ExportSeed& seed = x_.runs[run].seeds.back();
    seed.server_seed = fair::Hex(seeds_[run].back());
    fair::ChainEvent e = New(fair::kSeedReveal, x_.runs[run].member);
    e.run = x_.runs[run].id;
    e.server_seed = seed.server_seed;
    seed.reveal_seq = Add(std::move(e));
    return seed.reveal_seq;
  }

  // The seed's rotation: the old seed revealed, a new one committed, and
  // the dice keyed from it for the lines that follow.
  void Rotate(int run, const fair::ServerSeed& server_seed,
              const std::string& client_seed) {
    Reveal(run);
    fair::ExportRun& r = x_.runs[run];
    Commit(&r, server_seed, client_seed);
    r.seeds.back().commit_seq = Add(CommitEvent(r));
    seeds_[run].push_back(server_seed);
    lives_[run]->rng.Rekey(fair::KeyFromSeeds(server_seed, client_seed));
  }

  // The export, sealed and signed.
  fair::Export Finish() {
    fair::Export x = x_;
    SealExport(&x, key_);
    return x;
  }

 private:
  struct Live {
    explicit Live(std::map<std::string, std::string> files_in)
        : files(std::move(files_in)),
          session(console, clock, rng, files, kDefaultScrambleKey) {}
    FakeConsole console;
    FakeClock clock{kStart, kStamp};
    fair::KeyedRandom rng;
    MemoryFiles files;
    Session session;
    Outcome outcome;
  };

  fair::ChainEvent New(const std::string& kind, const std::string& member) {
    fair::ChainEvent e;
    e.seq = static_cast<int64_t>(x_.events.size()) + 1;
    e.kind = kind;
    e.member = member;
    e.time = kStart + e.seq;
    return e;
  }

  int64_t Add(fair::ChainEvent e) {
    fair::ExportEvent exported;
    exported.name = names_[e.member];
    exported.event = std::move(e);
    x_.events.push_back(std::move(exported));
    return x_.events.back().event.seq;
  }

  static void Commit(fair::ExportRun* run, const fair::ServerSeed& server_seed,
                     const std::string& client_seed) {
    fair::ExportSeed seed;
    seed.from_line = run->lines.size();
    seed.commitment = fair::Commitment(server_seed);
    seed.client_seed = client_seed;
    run->seeds.push_back(std::move(seed));
  }

  fair::ChainEvent CommitEvent(const fair::ExportRun& run) {
    fair::ChainEvent e = New(fair::kSeedCommit, run.member);
    e.run = run.id;
    e.commitment = run.seeds.back().commitment;
    e.client_seed = run.seeds.back().client_seed;
    return e;
  }

  const fair::ServerKey& key_;
  fair::Export x_;
  std::map<std::string, std::string> names_;
  std::vector<std::vector<fair::ServerSeed>> seeds_;  // per run, in order
  std::vector<std::unique_ptr<Live>> lives_;
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_ROOM_EXPORT_BUILDER_H_
