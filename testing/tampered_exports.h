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

// The room every case starts from.  Seqs:
//   1, 2 join m1 and m2;  3, 4 run 1 of m1 starts and is committed;
//   5 "2d6";  6 secret "1d6+3";  7, 8 run 2 of m2;  9 m2's "2d6";
//   10 "300d6" (more outputs than one key gives: the next key takes over
//   within the line);  11 run 1's seed revealed, 12 the next committed
//   (rotation);  13 "3d6";  14 "e";  15 the second seed revealed;  16 the
//   GM reveals the secret line 6.
// Run 1 is all revealed; run 2's seed is still secret.  With
// `rolled_with`, run 1 rolls with that seed while it commits to Seed(1).
inline fair::Export Room(
    std::optional<fair::ServerSeed> rolled_with = std::nullopt) {
  const fair::ServerKey key = Key(1);
  RoomExportBuilder room(key);
  room.Join("m1", "Alice");
  room.Join("m2", "Bob");
  const int a = room.StartRun("m1", Seed(1), "alice", {}, rolled_with);
  room.Line(a, "2d6");
  room.Line(a, "1d6+3", true);
  const int b = room.StartRun("m2", Seed(2), "bob");
  room.Line(b, "2d6");
  room.Line(a, "300d6");
  room.Rotate(a, Seed(3), "alice 2");
  room.Line(a, "3d6");
  room.Line(a, "e");
  room.Reveal(a);
  room.RevealLine(6);
  return room.Finish();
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
  const std::string run2 = ", run 2 not yet revealed";
  return {
      {"one face changed in an event", "face-changed",
       [](Export* x) { ChangeAFace(&EventOf(x, 5).output); },
       "chain failed at 5, signature good, run 1 failed at 5" + run2},
      {"one face changed, resealed", "face-changed-resealed",
       [=](Export* x) {
         ChangeAFace(&EventOf(x, 5).output);
         reseal(x);
       },
       "chain whole, signature good, run 1 failed at 5" + run2},
      {"one face changed in the event and the run's output, resealed",
       "face-changed-everywhere",
       [=](Export* x) {
         ChangeAFace(&EventOf(x, 10).output);
         ChangeAFace(&x->runs[0].lines[2].output);
         reseal(x);
       },
       "chain whole, signature good, run 1 failed at 10" + run2},
      {"a face changed in a run not yet revealed", "face-changed-unrevealed",
       [=](Export* x) {
         ChangeAFace(&EventOf(x, 9).output);
         reseal(x);
       },
       "chain whole, signature good, run 1 verified" + run2},
      {"one line changed", "line-changed",
       [](Export* x) { EventOf(x, 13).line = "4d6"; },
       "chain failed at 13, signature good, run 1 failed at 13" + run2},
      {"one line changed in the event and as fed, resealed",
       "line-changed-resealed",
       [=](Export* x) {
         EventOf(x, 5).line = "3d6";
         x->runs[0].lines[0].line = "3d6\n";
         reseal(x);
       },
       "chain whole, signature good, run 1 failed at 5" + run2},
      {"an event dropped", "event-dropped",
       [](Export* x) { x->events.erase(x->events.begin() + 8); },
       "chain failed at 9, signature good, run 1 verified" + run2},
      {"a line event dropped, resealed", "line-event-dropped-resealed",
       [=](Export* x) {
         x->events.erase(x->events.begin() + 4);
         reseal(x);
       },
       "chain failed at 5, signature good, run 1 failed at 5" + run2},
      {"two events swapped", "events-swapped",
       [](Export* x) { std::swap(x->events[4], x->events[5]); },
       "chain failed at 5, signature good, run 1 verified" + run2},
      {"an output cut", "output-cut",
       [](Export* x) { EventOf(x, 10).output.resize(100); },
       "chain failed at 10, signature good, run 1 failed at 10" + run2},
      {"an output cut and marked so, resealed", "output-cut-resealed",
       [=](Export* x) {
         EventOf(x, 10).output.resize(100);
         EventOf(x, 10).output_cut = true;
         reseal(x);
       },
       "chain whole, signature good, run 1 failed at 10" + run2},
      {"a wrong seed revealed", "wrong-seed-revealed",
       [=](Export* x) {
         EventOf(x, 11).server_seed = fair::Hex(Seed(9));
         x->runs[0].seeds[0].server_seed = fair::Hex(Seed(9));
         reseal(x);
       },
       "chain whole, signature good, run 1 failed at 11" + run2},
      {"a reveal that differs from the run's seed", "reveal-differs",
       [=](Export* x) {
         EventOf(x, 15).server_seed = fair::Hex(Seed(9));
         reseal(x);
       },
       "chain whole, signature good, run 1 failed at 15" + run2},
      {"a line rolled before its seed was committed", "rolled-before-commit",
       [=](Export* x) {
         std::swap(EventOf(x, 4), EventOf(x, 5));
         EventOf(x, 4).seq = 4;
         EventOf(x, 5).seq = 5;
         x->runs[0].lines[0].seq = 4;
         x->runs[0].seeds[0].commit_seq = 5;
         reseal(x);
       },
       "chain whole, signature good, run 1 failed at 4" + run2},
      {"a run rolled with another seed than committed",
       "rolled-with-another-seed", [](Export* x) { *x = Room(Seed(7)); },
       "chain whole, signature good, run 1 failed at 5" + run2},
      {"a line event that no run holds", "line-event-of-no-run",
       [=](Export* x) {
         x->runs[1].lines.clear();
         reseal(x);
       },
       "chain failed at 9, signature good, run 1 verified" + run2},
      {"signed by another key", "signed-by-another-key",
       [](Export* x) {
         x->head_signature =
             Key(2).Sign(fair::HeadMessage(x->room, x->room_name, x->head_seq, x->head_hash));
       },
       "chain whole, signature bad, run 1 verified" + run2},
      {"a secret line revealed as another", "secret-revealed-as-another",
       [=](Export* x) {
         ChangeAFace(&EventOf(x, 16).output);
         reseal(x);
       },
       "chain failed at 16, signature good, run 1 verified" + run2},
      {"the export's key replaced and signed with", "key-replaced",
       [](Export* x) { SealExport(x, Key(2)); },
       "chain whole, signature good, key unexpected, run 1 verified" + run2},
      {"a head that is not the last event", "head-not-last",
       [](Export* x) {
         x->head_seq = 14;
         x->head_hash = x->events[13].hash;
         x->head_signature =
             Key(1).Sign(fair::HeadMessage(x->room, x->room_name, x->head_seq, x->head_hash));
       },
       "chain failed at 14, signature good, run 1 verified" + run2},
  };
}

}  // namespace tampered
}  // namespace nuruka

#endif  // NURUKA_TESTING_TAMPERED_EXPORTS_H_
