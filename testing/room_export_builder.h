// Test-only: builds the export of a room played on the engine, as the room
// server makes it (fair/export.h, doc/fair-dice.md), without the server:
// each run is the engine on its files in memory with a clock fixed at the
// run's start, its dice on a KeyedRandom, and every event goes into the
// chain.  Written apart from the keyed run that the server and the
// verifier share (fair/keyed_run.h), so that a fault in it shows.
//
// The seeds go as the server takes them: each member always has a next
// seed, committed (a seed_commit without client seed) when the member
// joins and again whenever the last one is taken; the member's page
// answers each commitment at once with a fresh client seed (seed_client),
// unless the member was made with `answers` false, a bot that sends none.
// A run takes the member's next seed at its start and at a rotation; a
// secret line takes it as a seed of that line only.  The n-th seed
// committed in the room is Seed(n) (every byte n), the member's k-th
// client seed "<member> k".
//
//   RoomExportBuilder room(key);
//   room.Join("m1", "Alice");
//   int run = room.StartRun("m1");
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
  x->head_signature = key.Sign(
      fair::HeadMessage(x->room, x->room_name, x->head_seq, x->head_hash));
}

class RoomExportBuilder {
 public:
  static constexpr int64_t kStart = 1767323045;
  static constexpr const char* kStamp = "20260102030405";

  // The n-th server seed the builder commits.
  static fair::ServerSeed NthSeed(int n) {
    fair::ServerSeed seed;
    seed.fill(static_cast<uint8_t>(n));
    return seed;
  }

  // The export is signed with `key`.
  explicit RoomExportBuilder(const fair::ServerKey& key) : key_(key) {
    x_.room = "room1";
    x_.room_name = "Table";
  }

  // `member` joins as `name`: its next seed is committed, and answered with
  // a client seed if `answers`.  Returns the join's seq.
  int64_t Join(const std::string& member, const std::string& name,
               bool answers = true) {
    fair::ChainEvent e = New("join", member);
    e.text = name;
    names_[member] = name;
    members_[member].answers = answers;
    const int64_t seq = Add(std::move(e));
    CommitNext(member);
    return seq;
  }

  // A client seed from `member` for its next seed, as a bot sends one
  // whenever it likes.  Returns the seq.
  int64_t ClientSeed(const std::string& member, const std::string& client) {
    Member& m = members_[member];
    fair::ChainEvent e = New(fair::kSeedClient, member);
    e.ref = m.next.commit_seq;
    e.client_seed = client;
    m.next.client_seed = client;
    m.next.client_seq = Add(std::move(e));
    return m.next.client_seq;
  }

  // A new run of `member` on `files`, on the member's next seed; its dice
  // roll from `rolled_with` if given (a server that cheats), else from
  // that seed.  Returns the run's index.
  int StartRun(const std::string& member,
               std::map<std::string, std::string> files = {},
               std::optional<fair::ServerSeed> rolled_with = std::nullopt) {
    auto live = std::make_unique<Live>(std::move(files));
    fair::ExportRun run;
    run.id = static_cast<int64_t>(x_.runs.size()) + 1;
    run.member = member;
    run.start_time = kStart;
    run.play_log = std::string(kStamp) + ".txt";
    run.files_at_start = live->files.contents();
    const Taken first = Take(member, 0, false, &run);
    live->outcome =
        StartKeyed(live->session,
                   fair::KeyFromSeeds(rolled_with.value_or(first.server_seed),
                                      first.client_seed));
    run.start_output = live->console.shown();
    live->console.ClearShown();
    fair::ChainEvent start = New("run_start", member);
    start.run = run.id;
    start.text = run.play_log;
    start.time = run.start_time;
    start.commitment = run.seeds[0].commitment;
    start.client_seed = run.seeds[0].client_seed;
    start.files = fair::FilesDigest(run.files_at_start);
    Add(std::move(start));
    x_.runs.push_back(std::move(run));
    lives_.push_back(std::move(live));
    CommitNext(member);
    return static_cast<int>(x_.runs.size()) - 1;
  }

  // Feeds `line` (ASCII here, so its UTF-8 is its CP932) to run `run` and
  // adds its line event.  A secret line rolls on the member's next seed,
  // for that line only, and a new next seed is committed after it.
  // Returns the line's seq.
  int64_t Line(int run, const std::string& line, bool secret = false) {
    fair::ExportRun& r = x_.runs[run];
    Live& live = *lives_[run];
    const std::size_t index = r.lines.size();
    std::optional<fair::KeyedRandom> run_stream;
    if (secret) {
      const Taken own = Take(r.member, index, true, &r);
      run_stream.emplace();
      run_stream->CopyFrom(live.rng);
      live.rng.Rekey(fair::KeyFromSeeds(own.server_seed, own.client_seed));
    }
    const std::string fed = line + "\n";
    if (!live.outcome.ended) live.outcome = nuruka::Feed(live.session, fed);
    if (run_stream) live.rng.CopyFrom(*run_stream);
    const std::string output = live.console.shown();
    live.console.ClearShown();
    const fair::ExportSeed& keying = KeyingSeed(r, index);
    fair::ChainEvent e = New("line", r.member);
    e.secret = secret;
    e.line = line;
    e.output = fair::ShownOutput(
        output, static_cast<std::size_t>(x_.output_cap), &e.output_cut);
    e.run = r.id;
    e.commitment = keying.commitment;
    e.client_seed = keying.client_seed;
    if (secret) {
      e.salt = fair::HexOf(std::string(16, static_cast<char>(e.seq)));
      e.sealed = fair::SealedDigest(e.salt, e.line, e.output, e.output_cut);
    }
    const int64_t seq = Add(std::move(e));
    r.lines.push_back({seq, fed, output});
    if (secret) CommitNext(r.member);
    return seq;
  }

  // The GM shows the secret line `seq` to everyone (the line, its output
  // and the salt that open its seal), and the seed it rolled on is
  // published.  Returns the reveal's seq.
  int64_t RevealLine(int64_t seq) {
    fair::ChainEvent e = x_.events[static_cast<std::size_t>(seq - 1)].event;
    e.seq = static_cast<int64_t>(x_.events.size()) + 1;
    e.kind = "reveal";
    e.secret = false;
    e.sealed.clear();
    e.ref = seq;
    e.time = kStart + e.seq;
    const int64_t reveal = Add(std::move(e));
    for (std::size_t run = 0; run < x_.runs.size(); ++run) {
      fair::ExportRun& r = x_.runs[run];
      for (std::size_t k = 0; k < r.seeds.size(); ++k) {
        const fair::ExportSeed& s = r.seeds[k];
        if (s.one_line && r.lines[s.from_line].seq == seq) {
          RevealSeed(static_cast<int>(run), k);
        }
      }
    }
    return reveal;
  }

  // Reveals the run's seed now in use.  Returns the seq.
  int64_t Reveal(int run) {
    const fair::ExportRun& r = x_.runs[run];
    std::size_t k = r.seeds.size() - 1;
    while (r.seeds[k].one_line) --k;
    return RevealSeed(run, k);
  }

  // The seed's rotation: the old seed revealed, the member's next seed
  // takes over from the next line, and a new next seed is committed.
  void Rotate(int run) {
    Reveal(run);
    fair::ExportRun& r = x_.runs[run];
    const Taken taken = Take(r.member, r.lines.size(), false, &r);
    lives_[run]->rng.Rekey(
        fair::KeyFromSeeds(taken.server_seed, taken.client_seed));
    CommitNext(r.member);
  }

  // The export, sealed and signed.
  fair::Export Finish() const {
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

  // A member's next seed, committed, and the client seed given for it.
  struct Next {
    fair::ServerSeed server_seed{};
    int64_t commit_seq = 0;
    std::string client_seed;  // "" until given
    int64_t client_seq = 0;
  };
  struct Member {
    bool answers = true;
    int client_seeds = 0;  // given so far
    Next next;
  };
  struct Taken {
    fair::ServerSeed server_seed;
    std::string client_seed;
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
    exported.name = e.member.empty() ? "" : names_[e.member];
    exported.event = std::move(e);
    x_.events.push_back(std::move(exported));
    return x_.events.back().event.seq;
  }

  // Commits the member's next seed, with no client seed, and answers it as
  // the page does.
  void CommitNext(const std::string& member) {
    Member& m = members_[member];
    m.next = Next();
    m.next.server_seed = NthSeed(++seeds_committed_);
    fair::ChainEvent e = New(fair::kSeedCommit, member);
    e.commitment = fair::Commitment(m.next.server_seed);
    m.next.commit_seq = Add(std::move(e));
    if (m.answers) {
      ClientSeed(member, member + " " + std::to_string(++m.client_seeds));
    }
  }

  // The member's next seed becomes a seed of `run`, from line `from_line`.
  Taken Take(const std::string& member, std::size_t from_line, bool one_line,
             fair::ExportRun* run) {
    const Next& next = members_[member].next;
    fair::ExportSeed seed;
    seed.from_line = from_line;
    seed.one_line = one_line;
    seed.commit_seq = next.commit_seq;
    seed.commitment = fair::Commitment(next.server_seed);
    seed.client_seed = next.client_seed;
    seed.client_seq = next.client_seq;
    // The GM's export holds a secret line's seed once its line has rolled.
    if (one_line) seed.server_seed = fair::Hex(next.server_seed);
    run->seeds.push_back(std::move(seed));
    server_seeds_[run->id].push_back(next.server_seed);
    return {next.server_seed, next.client_seed};
  }

  static const fair::ExportSeed& KeyingSeed(const fair::ExportRun& run,
                                            std::size_t line) {
    const fair::ExportSeed* keying = &run.seeds[0];
    for (const fair::ExportSeed& s : run.seeds) {
      if (s.from_line == line && s.one_line) return s;
      if (s.from_line <= line && !s.one_line) keying = &s;
    }
    return *keying;
  }

  int64_t RevealSeed(int run, std::size_t k) {
    fair::ExportRun& r = x_.runs[run];
    fair::ExportSeed& seed = r.seeds[k];
    seed.server_seed = fair::Hex(server_seeds_[r.id][k]);
    fair::ChainEvent e = New(fair::kSeedReveal, r.member);
    e.run = r.id;
    e.commitment = seed.commitment;
    e.server_seed = seed.server_seed;
    seed.reveal_seq = Add(std::move(e));
    return seed.reveal_seq;
  }

  const fair::ServerKey key_;
  fair::Export x_;
  std::map<std::string, std::string> names_;
  std::map<std::string, Member> members_;
  int seeds_committed_ = 0;
  // Per run id, its seeds' server seeds, in the order of its seeds.
  std::map<int64_t, std::vector<fair::ServerSeed>> server_seeds_;
  std::vector<std::unique_ptr<Live>> lives_;
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_ROOM_EXPORT_BUILDER_H_
