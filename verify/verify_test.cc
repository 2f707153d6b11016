#include "verify/verify.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "fair/export.h"
#include "fair/server_key.h"
#include "fair/shown_output.h"
#include "table/member_run.h"
#include "table/room_service.h"
#include "table/tokens.h"
#include "testing/fake_clock.h"
#include "testing/memory_store.h"
#include "testing/room_export_builder.h"
#include "testing/tampered_exports.h"
#include "testing/temp_dir.h"
#include "test_paths.h"  // NURUKA_VERIFY_BINARY, NURUKA_SOURCE_DIR (the build's own)

namespace nuruka {
namespace {

using fair::Export;

using tampered::ChangeAFace;
using tampered::EventOf;
using tampered::Key;
using tampered::Room;
using tampered::Seed;

// " at 12", or nothing for a problem at no event.
std::string AtEvent(const Problem& p) {
  return p.seq == 0 ? "" : " at " + std::to_string(p.seq);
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
      case RunVerdict::kNotProtected:
        s += "not protected" + AtEvent(run.problem);
        break;
      case RunVerdict::kFailed:
        s += "failed" + AtEvent(run.problem);
        break;
    }
  }
  return s;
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

// Each tampering is caught at the event it touched
// (testing/tampered_exports.h has the cases).
TEST_F(VerifyTest, TamperingIsCaughtAtItsEvent) {
  const fair::ServerKey key = Key(1);
  for (const tampered::Case& c : tampered::Cases()) {
    Export x = Room();
    c.tamper(&x);
    const VerifyReport report = Verify(x, &key.public_key());
    EXPECT_EQ(c.expected, Summary(report)) << c.name << "\n"
                                           << FormatReport(report);
    // A change in a run not yet revealed cannot be caught yet, and is not
    // held against the export.
    const bool caught = c.expected.find("failed") != std::string::npos ||
                        c.expected.find("bad") != std::string::npos ||
                        c.expected.find("unexpected") != std::string::npos ||
                        c.expected.find("not protected") != std::string::npos;
    EXPECT_EQ(!caught, report.ok()) << c.name;
  }
}

// The server commits to one seed and rolls with another: the commitment
// and the reveal agree, the replay does not, from the first roll on.
TEST_F(VerifyTest, RunRolledWithAnotherSeedThanCommittedFails) {
  const VerifyReport report = Verify(Room(Seed(99)));
  EXPECT_EQ(
      "chain whole, signature good, run 1 failed at 10, run 2 not yet revealed",
      Summary(report));
  EXPECT_EQ(0u, report.runs[0].lines_checked);
}

// A seed revealed while it still rolls lets everyone foresee the faces
// that follow: the reveal is at fault, even though every face replays.
TEST_F(VerifyTest, SeedRevealedBeforeItsLastRollFails) {
  const fair::ServerKey key = Key(1);
  RoomExportBuilder room(key);
  room.Join("m1", "Alice");           // 1, its next seed 2, 3
  const int a = room.StartRun("m1");  // 4, the next 5, 6
  room.Line(a, "2d6");                // 7
  room.Reveal(a);                     // 8
  room.Line(a, "2d6");                // 9
  const VerifyReport report = Verify(room.Finish());
  EXPECT_EQ("chain whole, signature good, run 1 failed at 8", Summary(report));
  EXPECT_EQ("revealed the seed before its last roll (event 9)",
            report.runs[0].problem.why);
}

// A member's page answers each commitment with a fresh client seed.  A bot
// that never does rolls on seeds whose client seed the server knew when it
// committed them ("" here), and one that sends the same client seed every
// time rolls on seeds whose client seed the server could foresee: either
// way the server could have ground its seeds.  The dice replay, but the
// run is not protected and the export does not pass.  A fresh client seed
// sent later, before the seed is taken, protects it.
TEST_F(VerifyTest, SeedsWithoutAFreshClientSeedAfterTheirCommitmentAreNotProtected) {
  const fair::ServerKey key = Key(1);
  const struct {
    const char* name;
    bool answers;
    std::vector<std::string> client_seeds;  // the bot's, after each commit
    std::string expected;
  } kCases[] = {
      {"a page", true, {}, "run 1 verified"},
      {"a bot that never answers", false, {}, "run 1 not protected at 3"},
      {"a bot that answers with fresh seeds", false, {"one", "two"},
       "run 1 verified"},
      // Seqs: 1 join, 2 commit, 3 "same", 4 run_start, 5 commit, 6 "same",
      // 7 "2d6", 8 reveal, 9 commit, 10 "3d6" on the second seed.
      {"a bot that answers with the same seed", false, {"same", "same"},
       "run 1 not protected at 10"},
  };
  for (const auto& c : kCases) {
    RoomExportBuilder room(key);
    room.Join("m1", "Alice", c.answers);
    if (c.client_seeds.size() > 0) room.ClientSeed("m1", c.client_seeds[0]);
    const int a = room.StartRun("m1");
    if (c.client_seeds.size() > 1) room.ClientSeed("m1", c.client_seeds[1]);
    room.Line(a, "2d6");
    room.Rotate(a);
    room.Line(a, "3d6");
    room.Line(a, "e");
    room.Reveal(a);
    const VerifyReport report = Verify(room.Finish());
    EXPECT_EQ("chain whole, signature good, " + c.expected, Summary(report))
        << c.name << "\n"
        << FormatReport(report);
    EXPECT_EQ(3u, report.runs[0].lines_checked) << c.name;
    EXPECT_EQ(c.expected.find("not protected") == std::string::npos,
              report.ok())
        << c.name;
  }
  RoomExportBuilder bot(key);
  bot.Join("m1", "Alice", false);
  const int run = bot.StartRun("m1");
  bot.Line(run, "2d6");
  bot.Reveal(run);
  const std::string text = FormatReport(Verify(bot.Finish()));
  EXPECT_NE(std::string::npos,
            text.find("run 1 (member m1): not protected at event 3: the "
                      "run's seed 1 has no client seed given after its "
                      "commitment (event 2): the server could have chosen "
                      "it knowing the client seed\n    1 lines replayed\n"))
      << text;
  EXPECT_NE(std::string::npos,
            text.find("verification FAILED: a run is not protected"))
      << text;
}

// A secret line rolls on a seed of its own, which the game master's export
// holds before any reveal (the builder rolls the lines after it on the
// run's seed as if it had rolled nothing, apart from the keyed run):
// without it the run replays up to that line and no further.
TEST_F(VerifyTest, SecretLineRollsOnItsOwnSeed) {
  const fair::ServerKey key = Key(1);
  RoomExportBuilder room(key);
  room.Join("m1", "Alice");
  const int a = room.StartRun("m1");
  room.Line(a, "2d6");
  room.Line(a, "2d6", true);
  room.Line(a, "3d6");
  room.Line(a, "e");
  room.Reveal(a);
  Export x = room.Finish();
  ASSERT_EQ(2u, x.runs[0].seeds.size());
  ASSERT_TRUE(x.runs[0].seeds[1].one_line);
  EXPECT_EQ("chain whole, signature good, run 1 verified", Summary(Verify(x)));

  x.runs[0].seeds[1].server_seed.clear();
  VerifyReport report = Verify(x);
  EXPECT_EQ("chain whole, signature good, run 1 not yet revealed",
            Summary(report));
  EXPECT_EQ(1u, report.runs[0].lines_checked);
}

// A member who may not see a secret line holds its seal and the chain's
// hashes, but not its salt: even a right guess of the line and its output
// matches neither, so the seal tells nothing of what was rolled.
TEST_F(VerifyTest, GuessOfASecretLineMatchesNeitherItsSealNorItsHash) {
  const fair::ServerKey key = Key(1);
  RoomExportBuilder room(key);
  room.Join("m1", "Alice");
  const int a = room.StartRun("m1");
  const int64_t seq = room.Line(a, "2d6", true);
  const Export x = room.Finish();
  const fair::ExportEvent& gm = x.events[static_cast<std::size_t>(seq - 1)];
  // What a member who may not see the line is sent: it still chains.
  fair::ChainEvent seen = gm.event;
  seen.line.clear();
  seen.output.clear();
  seen.salt.clear();
  ASSERT_EQ(gm.hash, fair::ChainHash(gm.prev, seen));
  for (const std::string& output :
       {gm.event.output, std::string("(4,2)=6"), std::string("(4,2)=6\n")}) {
    fair::ChainEvent guess = seen;
    guess.sealed.clear();
    guess.line = "2d6";
    guess.output = output;
    EXPECT_NE(gm.hash, fair::ChainHash(gm.prev, guess)) << output;
    EXPECT_NE(seen.sealed, fair::SealedDigest("", "2d6", output, false))
        << output;
  }
}

TEST_F(VerifyTest, ReportShowsTheDifferingBytes) {
  Export x = Room();
  std::string& output = x.runs[0].lines[0].output;
  const std::string honest = output;
  ChangeAFace(&output);
  SealExport(&x, Key(1));
  const std::string text = FormatReport(Verify(x));
  EXPECT_NE(std::string::npos,
            text.find("run 1 (member m1): FAILED at event 10: the output "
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
// (table/room_service.cc); the verifier must cut alike, at every
// cap, within a two-byte character or not.
TEST_F(VerifyTest, ShownOutputCutsAsTheRoomServerDoes) {
  ASSERT_TRUE(InitTokens());
  FakeClock clock;
  for (std::size_t cap = 1; cap < 60; ++cap) {
    std::unique_ptr<SqliteStore> store = MemoryStore();
    TableLimits limits;
    limits.max_output_bytes = cap;
    RoomService service(store.get(), &clock, limits);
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
    RunRow row = *store->LatestRun(member.member);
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
      {replace("\"version\":2", "\"version\":3"),
       "export version 3 is not one this verifier reads (2)"},
      {replace("\"seq\":1,", "\"seq\":\"1\","),
       "events[0].seq is not an integer"},
      {replace("\"prev\":\"", "\"prev\":\"x"),
       "events[0].prev is not 64 hex digits"},
      {replace("\"lines\":[{\"seq\":10,\"line\":\"",
               "\"lines\":[{\"seq\":10,\"line\":\"!"),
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

// A small room's export, kept from an earlier build: this build must write
// it byte for byte, and read and verify it, so that a change of the
// export's format never goes unnoticed.  Run with NURUKA_UPDATE_FIXTURES=1 to write it anew.
TEST_F(VerifyTest, SmallRoomFixtureIsThisBuildsExport) {
  const fair::ServerKey key = Key(1);
  RoomExportBuilder room(key);
  room.Join("m1", "Alice");
  const int a = room.StartRun("m1");
  room.Line(a, "2d6");
  room.Line(a, "1d6+3", true);
  room.Line(a, "e");
  room.Reveal(a);
  const std::string written = fair::WriteExport(room.Finish()) + "\n";
  const std::string path =
      std::string(NURUKA_SOURCE_DIR) + "/fair/testdata/small_room.json";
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

// The same room as an earlier nuruka-table exported it (version 1): its
// secret lines were hashed with nothing unguessable and much of what it
// says of a run is unsigned, so it is refused whole, with what to do.
TEST_F(VerifyTest, VersionOneExportIsRefusedWithWhatToDo) {
  std::ifstream in(
      std::string(NURUKA_SOURCE_DIR) + "/fair/testdata/small_room_v1.json",
      std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  ASSERT_NE(std::string::npos, kept.str().find("\"version\":1,"));
  Export x;
  std::string why;
  EXPECT_FALSE(fair::ParseExport(kept.str(), &x, &why));
  EXPECT_EQ(
      "export version 1, made by an earlier nuruka-table: this verifier "
      "checks version 2 only (its secret lines are sealed and everything it "
      "says of a run is signed); ask the game master for a new export",
      why);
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
  ChangeAFace(&EventOf(&tampered, 10).output);
  const std::string path = dir.path() + "/export.json";
  const std::string key = fair::Hex(Key(1).public_key());
  const std::string other = fair::Hex(Key(2).public_key());
  EXPECT_EQ(0, run(fair::WriteExport(Room())));
  EXPECT_EQ(0, run(fair::WriteExport(Room()), "--key " + key + " " + path));
  EXPECT_EQ(1, run(fair::WriteExport(Room()), "--key " + other + " " + path));
  EXPECT_EQ(2, run(fair::WriteExport(Room()), "--key 12 " + path));
  EXPECT_EQ(1, run(fair::WriteExport(tampered)));
  RoomExportBuilder bot(Key(1));
  bot.Join("m1", "Alice", false);
  bot.Line(bot.StartRun("m1"), "2d6");
  EXPECT_EQ(1, run(fair::WriteExport(bot.Finish())));  // not protected
  EXPECT_EQ(2, run("{\"format\":"));
  EXPECT_EQ(2, run("", dir.path() + "/missing.json"));
  EXPECT_EQ(2, run("", " "));
}

}  // namespace
}  // namespace nuruka
