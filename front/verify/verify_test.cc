#include "front/verify/verify.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "front/fair/export.h"
#include "front/fair/server_key.h"
#include "front/fair/shown_output.h"
#include "front/table/member_run.h"
#include "front/table/room_service.h"
#include "front/table/tokens.h"
#include "testing/fake_clock.h"
#include "testing/memory_table_store.h"
#include "testing/room_export_builder.h"
#include "testing/temp_dir.h"

namespace nuruka {
namespace {

using fair::Export;

fair::ServerSeed Seed(uint8_t n) {
  fair::ServerSeed seed;
  seed.fill(n);
  return seed;
}

fair::ServerKey Key(uint8_t n) {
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
// Run 1 is all revealed; run 2's seed is still secret.
Export Room(std::optional<fair::ServerSeed> rolled_with = std::nullopt) {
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

// The report in a few words: "chain whole, signature good, run 1 verified,
// run 2 not yet revealed"; failures name their event.
std::string Summary(const VerifyReport& r) {
  std::string s = r.room.empty()
                      ? "chain whole"
                      : "chain failed at " + std::to_string(r.room[0].seq);
  s += r.signature_good ? ", signature good" : ", signature bad";
  if (!r.key_expected) s += ", key unexpected";
  for (const RunReport& run : r.runs) {
    s += ", run " + std::to_string(run.run) + " ";
    switch (run.verdict) {
      case RunVerdict::kVerified:
        s += "verified";
        break;
      case RunVerdict::kNotRevealed:
        s += "not yet revealed";
        break;
      case RunVerdict::kFailed:
        s += "failed at " + std::to_string(run.problem.seq);
        break;
    }
  }
  return s;
}

fair::ChainEvent& EventOf(Export* x, int64_t seq) {
  return x->events[static_cast<std::size_t>(seq - 1)].event;
}

// Changes the first face-like digit of `text`.
void ChangeAFace(std::string* text) {
  const std::size_t at = text->find_first_of("123456");
  ASSERT_NE(std::string::npos, at) << *text;
  (*text)[at] = (*text)[at] == '1' ? '2' : '1';
}

class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fair::Init()); }
};

TEST_F(VerifyTest, HonestRoomVerifiesAndWritesAndReadsBackAlike) {
  const Export x = Room();
  const VerifyReport report = Verify(x);
  EXPECT_EQ(
      "chain whole, signature good, run 1 verified, run 2 not yet revealed",
      Summary(report));
  EXPECT_TRUE(report.ok());
  EXPECT_EQ(5u, report.runs[0].lines_checked);

  Export back;
  std::string why;
  ASSERT_TRUE(fair::ParseExport(fair::WriteExport(x), &back, &why)) << why;
  EXPECT_EQ(fair::WriteExport(x), fair::WriteExport(back));
  EXPECT_EQ(Summary(report), Summary(Verify(back)));
}

// Each tampering is caught at the event it touched.  "Resealed" means the
// chain was hashed and signed again after the change, as the server itself
// could: then only the seeds and the replay can catch it.
TEST_F(VerifyTest, TamperingIsCaughtAtItsEvent) {
  const fair::ServerKey key = Key(1);
  auto reseal = [&](Export* x) { SealExport(x, key); };
  static const char kRun2[] = ", run 2 not yet revealed";
  const struct {
    const char* name;
    std::function<void(Export*)> tamper;
    std::string expected;
  } kCases[] = {
      {"one face changed in an event",
       [](Export* x) { ChangeAFace(&EventOf(x, 5).output); },
       std::string("chain failed at 5, signature good, run 1 failed at 5") +
           kRun2},
      {"one face changed, resealed",
       [&](Export* x) {
         ChangeAFace(&EventOf(x, 5).output);
         reseal(x);
       },
       std::string("chain whole, signature good, run 1 failed at 5") + kRun2},
      {"one face changed in the event and the run's output, resealed",
       [&](Export* x) {
         ChangeAFace(&EventOf(x, 10).output);
         ChangeAFace(&x->runs[0].lines[2].output);
         reseal(x);
       },
       std::string("chain whole, signature good, run 1 failed at 10") + kRun2},
      {"a face changed in a run not yet revealed",
       [&](Export* x) {
         ChangeAFace(&EventOf(x, 9).output);
         reseal(x);
       },
       "chain whole, signature good, run 1 verified, run 2 not yet revealed"},
      {"one line changed", [](Export* x) { EventOf(x, 13).line = "4d6"; },
       std::string("chain failed at 13, signature good, run 1 failed at 13") +
           kRun2},
      {"one line changed in the event and as fed, resealed",
       [&](Export* x) {
         EventOf(x, 5).line = "3d6";
         x->runs[0].lines[0].line = "3d6\n";
         reseal(x);
       },
       std::string("chain whole, signature good, run 1 failed at 5") + kRun2},
      {"an event dropped",
       [](Export* x) { x->events.erase(x->events.begin() + 8); },
       "chain failed at 9, signature good, run 1 verified, run 2 not yet "
       "revealed"},
      {"a line event dropped, resealed",
       [&](Export* x) {
         x->events.erase(x->events.begin() + 4);
         reseal(x);
       },
       std::string("chain failed at 5, signature good, run 1 failed at 5") +
           kRun2},
      {"two events swapped",
       [](Export* x) { std::swap(x->events[4], x->events[5]); },
       std::string("chain failed at 5, signature good, run 1 verified") +
           kRun2},
      {"an output cut", [](Export* x) { EventOf(x, 10).output.resize(100); },
       std::string("chain failed at 10, signature good, run 1 failed at 10") +
           kRun2},
      {"an output cut and marked so, resealed",
       [&](Export* x) {
         EventOf(x, 10).output.resize(100);
         EventOf(x, 10).output_cut = true;
         reseal(x);
       },
       std::string("chain whole, signature good, run 1 failed at 10") + kRun2},
      {"a wrong seed revealed",
       [&](Export* x) {
         EventOf(x, 11).server_seed = fair::Hex(Seed(9));
         x->runs[0].seeds[0].server_seed = fair::Hex(Seed(9));
         reseal(x);
       },
       std::string("chain whole, signature good, run 1 failed at 11") + kRun2},
      {"a reveal that differs from the run's seed",
       [&](Export* x) {
         EventOf(x, 15).server_seed = fair::Hex(Seed(9));
         reseal(x);
       },
       std::string("chain whole, signature good, run 1 failed at 15") + kRun2},
      {"a line rolled before its seed was committed",
       [&](Export* x) {
         std::swap(EventOf(x, 4), EventOf(x, 5));
         EventOf(x, 4).seq = 4;
         EventOf(x, 5).seq = 5;
         x->runs[0].lines[0].seq = 4;
         x->runs[0].seeds[0].commit_seq = 5;
         reseal(x);
       },
       std::string("chain whole, signature good, run 1 failed at 4") + kRun2},
      {"a line event that no run holds",
       [&](Export* x) {
         x->runs[1].lines.clear();
         reseal(x);
       },
       "chain failed at 9, signature good, run 1 verified, run 2 not yet "
       "revealed"},
      {"signed by another key",
       [](Export* x) {
         x->head_signature =
             Key(2).Sign(fair::HeadMessage(x->room, x->head_seq, x->head_hash));
       },
       std::string("chain whole, signature bad, run 1 verified") + kRun2},
      {"a secret line revealed as another",
       [&](Export* x) {
         ChangeAFace(&EventOf(x, 16).output);
         reseal(x);
       },
       "chain failed at 16, signature good, run 1 verified, run 2 not yet "
       "revealed"},
      {"the export's key replaced and signed with",
       [](Export* x) { SealExport(x, Key(2)); },
       std::string("chain whole, signature good, key unexpected, run 1 "
                   "verified") +
           kRun2},
      {"a head that is not the last event",
       [&](Export* x) {
         x->head_seq = 14;
         x->head_hash = x->events[13].hash;
         x->head_signature =
             key.Sign(fair::HeadMessage(x->room, x->head_seq, x->head_hash));
       },
       std::string("chain failed at 14, signature good, run 1 verified") +
           kRun2},
  };
  for (const auto& c : kCases) {
    Export x = Room();
    c.tamper(&x);
    const VerifyReport report = Verify(x, &key.public_key());
    EXPECT_EQ(c.expected, Summary(report)) << c.name << "\n"
                                           << FormatReport(report);
    // A change in a run not yet revealed cannot be caught yet, and is not
    // held against the export.
    const bool caught = c.expected.find("failed") != std::string::npos ||
                        c.expected.find("bad") != std::string::npos ||
                        c.expected.find("unexpected") != std::string::npos;
    EXPECT_EQ(!caught, report.ok()) << c.name;
  }
}

// The server commits to one seed and rolls with another: the commitment
// and the reveal agree, the replay does not, from the first roll on.
TEST_F(VerifyTest, RunRolledWithAnotherSeedThanCommittedFails) {
  const VerifyReport report = Verify(Room(Seed(7)));
  EXPECT_EQ(
      "chain whole, signature good, run 1 failed at 5, run 2 not yet revealed",
      Summary(report));
  EXPECT_EQ(0u, report.runs[0].lines_checked);
}

// A seed revealed while it still rolls lets everyone foresee the faces
// that follow: the reveal is at fault, even though every face replays.
TEST_F(VerifyTest, SeedRevealedBeforeItsLastRollFails) {
  const fair::ServerKey key = Key(1);
  RoomExportBuilder room(key);
  room.Join("m1", "Alice");
  const int a = room.StartRun("m1", Seed(1), "alice");
  room.Line(a, "2d6");  // 4
  room.Reveal(a);       // 5
  room.Line(a, "2d6");  // 6
  const VerifyReport report = Verify(room.Finish());
  EXPECT_EQ("chain whole, signature good, run 1 failed at 5", Summary(report));
  EXPECT_EQ("revealed the seed before its last roll (event 6)",
            report.runs[0].problem.why);
}

TEST_F(VerifyTest, ReportShowsTheDifferingBytes) {
  Export x = Room();
  std::string& output = x.runs[0].lines[0].output;
  const std::string honest = output;
  ChangeAFace(&output);
  SealExport(&x, Key(1));
  const std::string text = FormatReport(Verify(x));
  EXPECT_NE(std::string::npos,
            text.find("run 1 (member m1): FAILED at event 5: the output "
                      "differs at byte "))
      << text;
  // The export's bytes, then the replay's, each on its own line.
  const std::size_t shown = text.find("    export: ");
  const std::size_t replayed = text.find("    check:  ");
  ASSERT_NE(std::string::npos, shown) << text;
  ASSERT_NE(std::string::npos, replayed) << text;
  const std::string first = honest.substr(0, honest.find('\n'));
  EXPECT_NE(std::string::npos, text.find(first, replayed)) << text;
  EXPECT_NE(std::string::npos, text.find("verification FAILED\n")) << text;
}

TEST_F(VerifyTest, ShownOutputIsCutAtACharactersEnd) {
  // あい in CP932; in UTF-8 each takes three bytes.
  const std::string aiu = "\x82\xa0\x82\xa2";
  static const struct {
    std::string cp932;
    std::size_t cap;
    std::string utf8;
    bool cut;
  } kCases[] = {
      {aiu, 100, "\xe3\x81\x82\xe3\x81\x84", false},
      {aiu, 6, "\xe3\x81\x82\xe3\x81\x84", false},
      {aiu, 5, "\xe3\x81\x82", true},
      {aiu, 2, "", true},
      {"abc", 2, "ab", true},
      {"ab\x82", 100, "ab\xef\xbf\xbd", false},  // a lone lead byte
  };
  for (const auto& c : kCases) {
    bool cut = !c.cut;
    EXPECT_EQ(c.utf8, fair::ShownOutput(c.cp932, c.cap, &cut)) << c.cap;
    EXPECT_EQ(c.cut, cut) << c.cap;
  }
}

// The room server cuts a line's output for its event on its own
// (front/table/room_service.cc); the verifier must cut alike, at every
// cap, within a two-byte character or not.
TEST_F(VerifyTest, ShownOutputCutsAsTheRoomServerDoes) {
  ASSERT_TRUE(InitTokens());
  FakeClock clock;
  for (std::size_t cap = 1; cap < 60; ++cap) {
    MemoryTableStore store;
    TableLimits limits;
    limits.max_output_bytes = cap;
    RoomService service(&store, &clock, limits);
    RoomService::NewRoom room;
    ASSERT_EQ(Refusal::kOk, service.CreateRoom("table", &room));
    RoomService::NewMember member;
    ASSERT_EQ(Refusal::kOk,
              service.Join(room.room, room.invite_token, "alice", "", &member));
    std::vector<EventRow> events;
    ASSERT_EQ(Refusal::kOk,
              service.Line(Caller{room.room, member.member, false}, "2d6",
                           false, &events));
    // The same run again, to learn the CP932 bytes the line showed.
    RunRow row = *store.LatestRun(member.member);
    const std::string line = row.lines.back();
    row.lines.pop_back();
    MemberRun run(row, &clock);
    const std::string cp932 = run.Feed(line).output;

    bool cut = false;
    EXPECT_EQ(events.back().output, fair::ShownOutput(cp932, cap, &cut)) << cap;
    EXPECT_EQ(events.back().output_cut, cut) << cap;
  }
}

TEST_F(VerifyTest, BadExportsAreRefusedWithWhereAndWhy) {
  const std::string good = fair::WriteExport(Room());
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const struct {
    std::string text;
    std::string why;
  } kCases[] = {
      {"", "not JSON: "},
      {"[1]", "is not an object"},
      {replace("\"nuruka-room-export\"", "\"other\""),
       "not a nuruka room export (format \"other\")"},
      {replace("\"version\":1", "\"version\":2"),
       "export version 2 is not one this verifier reads (1)"},
      {replace("\"seq\":1,", "\"seq\":\"1\","),
       "events[0].seq is not an integer"},
      {replace("\"prev\":\"", "\"prev\":\"x"),
       "events[0].prev is not 64 hex digits"},
      {replace("\"lines\":[{\"seq\":5,\"line\":\"",
               "\"lines\":[{\"seq\":5,\"line\":\"!"),
       "runs[0].lines[0].line is not base64"},
      {replace("\"head\":{", "\"heads\":{"), "head is missing"},
  };
  for (const auto& c : kCases) {
    Export x;
    std::string why;
    EXPECT_FALSE(fair::ParseExport(c.text, &x, &why)) << c.why;
    EXPECT_NE(std::string::npos, why.find(c.why)) << why;
  }
}

// A small room's export, kept for the page's chain check
// (front/web/test/fair_chain.test.mjs): this build must write it byte for
// byte.  Run with NURUKA_UPDATE_FIXTURES=1 to write it anew.
TEST_F(VerifyTest, SmallRoomFixtureIsThisBuildsExport) {
  const fair::ServerKey key = Key(1);
  RoomExportBuilder room(key);
  room.Join("m1", "Alice");
  const int a = room.StartRun("m1", Seed(1), "alice");
  room.Line(a, "2d6");
  room.Line(a, "1d6+3", true);
  room.Line(a, "e");
  room.Reveal(a);
  const std::string written = fair::WriteExport(room.Finish()) + "\n";
  const std::string path =
      std::string(NURUKA_SOURCE_DIR) + "/front/fair/testdata/small_room.json";
  if (std::getenv("NURUKA_UPDATE_FIXTURES") != nullptr) {
    std::ofstream(path, std::ios::binary) << written;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), written) << path;
  Export x;
  std::string why;
  ASSERT_TRUE(fair::ParseExport(kept.str(), &x, &why)) << why;
  EXPECT_EQ("chain whole, signature good, run 1 verified", Summary(Verify(x)));
}

// nuruka-verify itself: 0 when everything revealed verifies, 1 on a
// failure, 2 on a bad file or usage.
TEST_F(VerifyTest, CommandExitStatus) {
  TempDir dir;
  auto run = [&](const std::string& content, const std::string& args = "") {
    const std::string path = dir.path() + "/export.json";
    std::ofstream(path, std::ios::binary) << content;
    const std::string command = std::string(NURUKA_VERIFY_BINARY) + " " +
                                (args.empty() ? path : args) +
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  Export tampered = Room();
  ChangeAFace(&EventOf(&tampered, 5).output);
  const std::string path = dir.path() + "/export.json";
  const std::string key = fair::Hex(Key(1).public_key());
  const std::string other = fair::Hex(Key(2).public_key());
  EXPECT_EQ(0, run(fair::WriteExport(Room())));
  EXPECT_EQ(0, run(fair::WriteExport(Room()), "--key " + key + " " + path));
  EXPECT_EQ(1, run(fair::WriteExport(Room()), "--key " + other + " " + path));
  EXPECT_EQ(2, run(fair::WriteExport(Room()), "--key 12 " + path));
  EXPECT_EQ(1, run(fair::WriteExport(tampered)));
  EXPECT_EQ(2, run("{\"format\":"));
  EXPECT_EQ(2, run("", dir.path() + "/missing.json"));
  EXPECT_EQ(2, run("", " "));
}

}  // namespace
}  // namespace nuruka
