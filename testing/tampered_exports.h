// Test-only: one room's export, honest, and the ways it can be tampered
// with, each with what the verifier must say of it.  Shared by the
// verifier's tests (verify/verify_test.cc) and by
// nuruka_export_fixtures (front/verify/export_fixtures_main.cc), which
// writes them out for the page's tests to give the page's verifier and
// nuruka-verify alike (front/web/test/verify.test.mjs).
#ifndef NURUKA_TESTING_TAMPERED_EXPORTS_H_
#define NURUKA_TESTING_TAMPERED_EXPORTS_H_

#include <cassert>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fair/export.h"
#include "fair/fair.h"
#include "fair/server_key.h"
#include "testing/room_export_builder.h"

namespace nuruka {
namespace tampered {

inline fair::ServerSeed Seed(uint8_t n) {
  fair::ServerSeed seed;
  seed.fill(n);
  return seed;
}

// The room's server key is Key(1); Key(2) is another server's.
inline fair::ServerKey Key(uint8_t n) {
  fair::Bytes32 seed;
  seed.fill(n);
  return fair::ServerKey::FromSeed(seed);
}

// The play log that run 2 starts with, of an earlier run of its member.
inline constexpr const char kEarlierLog[] = "20251224190000.txt";

// The room every case starts from.  Seqs:
//   1 m1 joins, 2 its next seed committed (Seed(1)), 3 its client seed;
//   4, 5, 6 the same for m2 (Seed(2));  7 run 1 of m1 starts on Seed(1),
//   8, 9 m1's next seed (Seed(3));  10 "2d6";  11 secret "1d6+3", on
//   Seed(3) for that line alone, 12, 13 m1's next seed (Seed(4));  14 run 2
//   of m2 starts on Seed(2), with an earlier play log, 15, 16 m2's next;
//   17 m2's "2d6";  18 "300d6" (more outputs than one key gives: the next
//   key takes over within the line);  19 run 1's seed revealed (rotation),
//   run 1 goes on with Seed(4), 20, 21 m1's next;  22 "3d6";  23 "e";
//   24 Seed(4) revealed;  25 the GM reveals the secret line 11, and 26 its
//   seed.
// Run 1 is all revealed; run 2's seed is still secret.  With
// `rolled_with`, run 1 starts rolling with that seed instead of Seed(1).
inline fair::Export Room(
    std::optional<fair::ServerSeed> rolled_with = std::nullopt) {
  const fair::ServerKey key = Key(1);
  RoomExportBuilder room(key);
  room.Join("m1", "Alice");
  room.Join("m2", "Bob");
  const int a = room.StartRun("m1", {}, rolled_with);
  room.Line(a, "2d6");
  room.Line(a, "1d6+3", true);
  const int b = room.StartRun("m2", {{kEarlierLog, "(3,4)=7\r\n"}});
  room.Line(b, "2d6");
  room.Line(a, "300d6");
  room.Rotate(a);
  room.Line(a, "3d6");
  room.Line(a, "e");
  room.Reveal(a);
  room.RevealLine(11);
  return room.Finish();
}

// Gives every seq the export holds the number `to` says (0: gone), as a
// server that rewrote its history would.
inline void Renumber(fair::Export* x,
                     const std::function<int64_t(int64_t)>& to) {
  auto map = [&](int64_t* seq) {
    if (*seq != 0) *seq = to(*seq);
  };
  for (fair::ExportEvent& e : x->events) {
    map(&e.event.seq);
    map(&e.event.ref);
  }
  for (fair::ExportRun& run : x->runs) {
    for (fair::ExportLine& line : run.lines) map(&line.seq);
    for (fair::ExportSeed& seed : run.seeds) {
      map(&seed.commit_seq);
      map(&seed.client_seq);
      map(&seed.reveal_seq);
    }
  }
}

// Takes event `seq` out of the room's history.
inline void DropEvent(fair::Export* x, int64_t seq) {
  x->events.erase(x->events.begin() + (seq - 1));
  Renumber(x, [=](int64_t s) { return s == seq ? 0 : s > seq ? s - 1 : s; });
}

// Puts `event` into the room's history as event `seq`.
inline void InsertEvent(fair::Export* x, int64_t seq, fair::ExportEvent event) {
  Renumber(x, [=](int64_t s) { return s >= seq ? s + 1 : s; });
  event.event.seq = seq;
  x->events.insert(x->events.begin() + (seq - 1), std::move(event));
}

// Moves event `from` to stand as event `to` in the room's history.
inline void MoveEvent(fair::Export* x, int64_t from, int64_t to) {
  Renumber(x, [=](int64_t s) {
    if (s == from) return to;
    if (from < to && s > from && s <= to) return s - 1;
    if (to < from && s >= to && s < from) return s + 1;
    return s;
  });
  fair::ExportEvent moved = x->events[static_cast<std::size_t>(from - 1)];
  x->events.erase(x->events.begin() + (from - 1));
  x->events.insert(x->events.begin() + (to - 1), std::move(moved));
}

inline fair::ChainEvent& EventOf(fair::Export* x, int64_t seq) {
  return x->events[static_cast<std::size_t>(seq - 1)].event;
}

// Changes the first face-like digit of `text`.  REQUIRES: it has one.
inline void ChangeAFace(std::string* text) {
  const std::size_t at = text->find_first_of("123456");
  assert(at != std::string::npos);
  (*text)[at] = (*text)[at] == '1' ? '2' : '1';
}

// A tampering of Room(), and what the verifier, given Key(1) as the key
// expected, must say: "chain whole, signature good, run 1 verified, run 2
// not yet revealed", failures naming their event.  "Resealed" means the
// chain was hashed and signed again after the change, as the server itself
// could: then only the seeds and the replay can catch it.
struct Case {
  const char* name;
  const char* file;  // the fixture's name, without ".json"
  std::function<void(fair::Export*)> tamper;
  std::string expected;
};

inline std::vector<Case> Cases() {
  using fair::Export;
  auto reseal = [](Export* x) { SealExport(x, Key(1)); };
  const std::string ok = "chain whole, signature good";
  const std::string run1 = ", run 1 verified";
  const std::string run2 = ", run 2 not yet revealed";
  return {
      // Faces and lines.
      {"one face changed in an event", "face-changed",
       [](Export* x) { ChangeAFace(&EventOf(x, 10).output); },
       "chain failed at 10, signature good, run 1 failed at 10" + run2},
      {"one face changed, resealed", "face-changed-resealed",
       [=](Export* x) {
         ChangeAFace(&EventOf(x, 10).output);
         reseal(x);
       },
       ok + ", run 1 failed at 10" + run2},
      {"one face changed in the event and the run's output, resealed",
       "face-changed-everywhere",
       [=](Export* x) {
         ChangeAFace(&EventOf(x, 18).output);
         ChangeAFace(&x->runs[0].lines[2].output);
         reseal(x);
       },
       ok + ", run 1 failed at 18" + run2},
      {"a face changed in a run not yet revealed", "face-changed-unrevealed",
       [=](Export* x) {
         ChangeAFace(&EventOf(x, 17).output);
         reseal(x);
       },
       ok + run1 + run2},
      {"one line changed", "line-changed",
       [](Export* x) { EventOf(x, 22).line = "4d6"; },
       "chain failed at 22, signature good, run 1 failed at 22" + run2},
      {"one line changed in the event and as fed, resealed",
       "line-changed-resealed",
       [=](Export* x) {
         EventOf(x, 10).line = "3d6";
         x->runs[0].lines[0].line = "3d6\n";
         reseal(x);
       },
       ok + ", run 1 failed at 10" + run2},
      {"an output cut", "output-cut",
       [](Export* x) { EventOf(x, 18).output.resize(100); },
       "chain failed at 18, signature good, run 1 failed at 18" + run2},
      {"an output cut and marked so, resealed", "output-cut-resealed",
       [=](Export* x) {
         EventOf(x, 18).output.resize(100);
         EventOf(x, 18).output_cut = true;
         reseal(x);
       },
       ok + ", run 1 failed at 18" + run2},
      {"a run rolled with another seed than committed",
       "rolled-with-another-seed", [](Export* x) { *x = Room(Seed(99)); },
       ok + ", run 1 failed at 10" + run2},

      // The chain and its signature.
      {"an event dropped", "event-dropped",
       [](Export* x) { x->events.erase(x->events.begin() + 16); },
       "chain failed at 17, signature good" + run1 + ", run 2 failed at 17"},
      {"a line event dropped, resealed", "line-event-dropped-resealed",
       [=](Export* x) {
         x->events.erase(x->events.begin() + 9);
         reseal(x);
       },
       "chain failed at 10, signature good, run 1 failed at 10" + run2},
      {"two events swapped", "events-swapped",
       [](Export* x) { std::swap(x->events[9], x->events[10]); },
       "chain failed at 10, signature good" + run1 + run2},
      {"signed by another key", "signed-by-another-key",
       [](Export* x) {
         x->head_signature = Key(2).Sign(fair::HeadMessage(
             x->room, x->room_name, x->head_seq, x->head_hash));
       },
       "chain whole, signature bad" + run1 + run2},
      {"the export's key replaced and signed with", "key-replaced",
       [](Export* x) { SealExport(x, Key(2)); },
       "chain whole, signature good, key unexpected" + run1 + run2},
      {"a head that is not the last event", "head-not-last",
       [](Export* x) {
         x->head_seq = 23;
         x->head_hash = x->events[22].hash;
         x->head_signature = Key(1).Sign(fair::HeadMessage(
             x->room, x->room_name, x->head_seq, x->head_hash));
       },
       "chain failed at 23, signature good" + run1 + run2},

      // What the export says besides the events, which the chain or the
      // head's signature must cover.
      {"the room's name edited", "room-name-edited",
       [](Export* x) { x->room_name = "Another table"; },
       "chain whole, signature bad" + run1 + run2},
      {"a member's display name edited", "display-name-edited",
       [](Export* x) { x->events[9].name = "Mallory"; },
       "chain failed at 10, signature good" + run1 + run2},
      {"a run's start moved an hour later", "start-time-hour-later",
       [](Export* x) { x->runs[0].start_time += 3600; },
       ok + ", run 1 failed at 7" + run2},
      {"a run's start moved ten years back", "start-time-years-back",
       [](Export* x) { x->runs[0].start_time -= 10 * 365 * 86400; },
       ok + ", run 1 failed at 7" + run2},
      {"a run's play log renamed", "play-log-renamed",
       [](Export* x) { x->runs[0].play_log = "20250102030405.txt"; },
       ok + ", run 1 failed at 7" + run2},
      {"a file added to a run's files at start", "file-added-at-start",
       [](Export* x) { x->runs[0].files_at_start["Locked.dat"] = "1"; },
       ok + ", run 1 failed at 7" + run2},
      {"an earlier play log rewritten in a run's files at start",
       "earlier-play-log-rewritten",
       [](Export* x) {
         x->runs[1].files_at_start[kEarlierLog] = "(6,6)=12\r\n";
       },
       ok + run1 + ", run 2 failed at 14"},

      // Runs and their lines.
      {"a line event that its run does not list", "line-left-out",
       [=](Export* x) {
         x->runs[1].lines.clear();
         reseal(x);
       },
       ok + run1 + ", run 2 failed at 17"},
      {"a run listed twice", "run-listed-twice",
       [](Export* x) { x->runs.push_back(x->runs[0]); },
       ok + ", run 1 failed" + run2 + ", run 1 failed"},
      {"a line listed twice", "line-listed-twice",
       [](Export* x) {
         std::vector<fair::ExportLine>& lines = x->runs[0].lines;
         lines.insert(lines.begin() + 1, lines[0]);
       },
       ok + ", run 1 failed at 10" + run2},
      {"a run's lines claimed by a fake run not yet revealed",
       "lines-claimed-by-fake-run",
       [](Export* x) {
         fair::ExportRun fake = x->runs[0];
         fake.id = 3;
         fake.lines.assign(x->runs[0].lines.begin() + 3,
                           x->runs[0].lines.end());
         fake.seeds = {x->runs[0].seeds[2]};
         fake.seeds[0].from_line = 0;
         fake.seeds[0].reveal_seq = 0;
         fake.seeds[0].server_seed.clear();
         x->runs[0].lines.resize(3);
         x->runs.push_back(std::move(fake));
       },
       ok + ", run 1 failed at 22" + run2 + ", run 3 failed"},

      // Seeds and their reveals.
      {"a wrong seed revealed", "wrong-seed-revealed",
       [=](Export* x) {
         EventOf(x, 19).server_seed = fair::Hex(Seed(99));
         x->runs[0].seeds[0].server_seed = fair::Hex(Seed(99));
         reseal(x);
       },
       ok + ", run 1 failed at 19" + run2},
      {"a reveal that differs from the run's seed", "reveal-differs",
       [=](Export* x) {
         EventOf(x, 24).server_seed = fair::Hex(Seed(99));
         reseal(x);
       },
       ok + ", run 1 failed at 24" + run2},
      {"a line rolled before its seed was committed", "rolled-before-commit",
       [=](Export* x) {
         MoveEvent(x, 12, 22);  // Seed(4), first rolled by "3d6" (now 21)
         reseal(x);
       },
       ok + ", run 1 failed at 21" + run2},
      {"a revealed seed shown as not yet revealed", "revealed-seed-hidden",
       [](Export* x) {
         x->runs[0].seeds[2].reveal_seq = 0;
         x->runs[0].seeds[2].server_seed.clear();
       },
       ok + ", run 1 failed at 24" + run2},
      {"an unrevealed second seed added", "unrevealed-seed-added",
       [](Export* x) {
         // m1's next seed, committed at 20 and answered at 21, shown as
         // keying the run's last lines so that they go unreplayed.
         fair::ExportSeed next = x->runs[0].seeds[2];
         next.commit_seq = 20;
         next.commitment = fair::Commitment(Seed(6));
         next.client_seed = "m1 4";
         next.client_seq = 21;
         next.reveal_seq = 0;
         next.server_seed.clear();
         x->runs[0].seeds.push_back(next);
       },
       ok + ", run 1 failed at 22" + run2},

      // Secret lines: a seal holds only what was sealed.
      {"a secret line revealed as another", "secret-revealed-as-another",
       [=](Export* x) {
         ChangeAFace(&EventOf(x, 25).output);
         reseal(x);
       },
       "chain failed at 25, signature good" + run1 + run2},
      {"a reveal with another salt", "reveal-salt-changed",
       [=](Export* x) {
         EventOf(x, 25).salt = fair::HexOf(std::string(16, '\x01'));
         reseal(x);
       },
       "chain failed at 25, signature good" + run1 + run2},
      {"a reveal of another line", "reveal-line-changed",
       [=](Export* x) {
         EventOf(x, 25).line = "2d6";
         reseal(x);
       },
       "chain failed at 25, signature good" + run1 + run2},
      {"a secret line changed under its seal, resealed",
       "secret-changed-under-seal",
       [=](Export* x) {
         EventOf(x, 11).line = "1d6+4";
         x->runs[0].lines[1].line = "1d6+4\n";
         reseal(x);
       },
       "chain failed at 11, signature good, run 1 failed at 11" + run2},

      // Ground seeds: the server commits to a seed when it already knows
      // the client seed that will go with it, and may have tried server
      // seeds against it until the dice fell its way.  Every roll replays;
      // what gives it away is where the client seed stands.
      {"a seed committed with no client seed after it, resealed",
       "ground-seed-no-client-seed",
       [=](Export* x) {
         DropEvent(x, 3);  // m1's answer to the commitment of Seed(1)
         reseal(x);
       },
       ok + ", run 1 not protected at 6" + run2},
      {"a seed committed after its client seed was given, resealed",
       "ground-seed-client-seed-before",
       [=](Export* x) {
         // The client seed (3) answered an earlier commitment (2); the
         // run's seed is committed after it (4).
         InsertEvent(x, 4, x->events[1]);
         EventOf(x, 2).commitment = fair::Commitment(Seed(77));
         x->runs[0].seeds[0].commit_seq = 4;
         reseal(x);
       },
       ok + ", run 1 not protected at 8" + run2},
  };
}

}  // namespace tampered
}  // namespace nuruka

#endif  // NURUKA_TESTING_TAMPERED_EXPORTS_H_
