#include "table/room_service.h"

#include "fair/keyed_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "channels/scramble.h"
#include "engine/engine.h"
#include "engine/session.h"
#include "table/store/sqlite_store.h"
#include "table/tokens.h"
#include "text/cp932_stream.h"
#include "platform/memory_files.h"
#include "testing/fake_console.h"
#include "testing/faulty_table_store.h"
#include "testing/memory_store.h"
#include "testing/temp_dir.h"

namespace nuruka {
namespace {

// A clock the test moves on; the play log of a run started at second s is
// "<s>.txt".
class TestClock : public Clock {
 public:
  int64_t Now() override { return now_; }
  std::string LocalStamp(int64_t seconds) override {
    return std::to_string(seconds);
  }
  void Advance(int64_t seconds) { now_ += seconds; }

 private:
  int64_t now_ = 1767323045;
};

class RoomServiceTest : public ::testing::Test {
 protected:
  RoomServiceTest() { Restart(TableLimits{}); }

  // A new service on the same store and clock, as after a restart.
  void Restart(TableLimits limits) {
    ASSERT_TRUE(InitTokens());
    service_ = std::make_unique<RoomService>(&store_, &clock_, limits);
    service_->Restore();
  }

  // A room with the game master and members alice and bob.
  void Open() {
    ASSERT_EQ(Refusal::kOk, service_->CreateRoom("table", &room_));
    gm_ = Caller{room_.room, "", true};
    alice_ = Join("alice");
    bob_ = Join("bob");
  }
  Caller Join(const std::string& name) {
    RoomService::NewMember joined;
    EXPECT_EQ(Refusal::kOk,
              service_->Join(room_.room, room_.invite_token, name, "", &joined));
    tokens_[name] = joined.token;
    return Caller{room_.room, joined.member, false};
  }

  // The events of a line that must run.
  std::vector<EventRow> Line(const Caller& who, const std::string& utf8,
                             bool secret = false) {
    std::vector<EventRow> events;
    EXPECT_EQ(Refusal::kOk, service_->Line(who, utf8, secret, &events))
        << utf8;
    return events;
  }
  // The output of a line that must run.
  std::string Output(const Caller& who, const std::string& utf8) {
    const std::vector<EventRow> events = Line(who, utf8);
    return events.empty() ? "" : events.back().output;
  }
  int64_t LastSeq() {
    const std::vector<EventRow> all = service_->EventsAfter(gm_, 0, 1000);
    return all.empty() ? 0 : all.back().seq;
  }

  std::unique_ptr<SqliteStore> db_ = MemoryStore();
  FaultyTableStore store_{*db_};
  TestClock clock_;
  std::unique_ptr<RoomService> service_;
  RoomService::NewRoom room_;
  Caller gm_, alice_, bob_;
  std::map<std::string, std::string> tokens_;
};

TEST_F(RoomServiceTest, WhoGetsIn) {
  Open();
  RoomService::NewRoom other;
  ASSERT_EQ(Refusal::kOk, service_->CreateRoom("other", &other));
  static const struct {
    const char* what;
    bool other_room;
    Refusal want;
    const char* member;  // "" for the game master
  } kCases[] = {
      {"gm", false, Refusal::kOk, ""},
      {"alice", false, Refusal::kOk, "alice"},
      {"invite", false, Refusal::kBadToken, nullptr},
      {"wrong", false, Refusal::kBadToken, nullptr},
      {"alice", true, Refusal::kBadToken, nullptr},
      {"gm", true, Refusal::kBadToken, nullptr},
  };
  tokens_["gm"] = room_.gm_token;
  tokens_["invite"] = room_.invite_token;
  tokens_["wrong"] = room_.gm_token + "x";
  for (const auto& c : kCases) {
    Caller caller;
    const std::string room = c.other_room ? other.room : room_.room;
    EXPECT_EQ(c.want, service_->Authenticate(room, tokens_[c.what], &caller))
        << c.what << (c.other_room ? " in another room" : "");
    if (c.want != Refusal::kOk) continue;
    EXPECT_EQ(std::string(c.member).empty(), caller.game_master) << c.what;
    EXPECT_EQ(c.member[0] == 'a' ? alice_.member : "", caller.member);
  }
  Caller caller;
  EXPECT_EQ(Refusal::kNoSuchRoom,
            service_->Authenticate("nope", room_.gm_token, &caller));

  // A removed member is out at once: token, lines and events.
  EventRow removed;
  EXPECT_EQ(Refusal::kNotGameMaster,
            service_->Remove(bob_, alice_.member, &removed));
  ASSERT_EQ(Refusal::kOk, service_->Remove(gm_, alice_.member, &removed));
  EXPECT_EQ(EventRow::Kind::kRemove, removed.kind);
  EXPECT_EQ(Refusal::kBadToken,
            service_->Authenticate(room_.room, tokens_["alice"], &caller));
  std::vector<EventRow> events;
  EXPECT_EQ(Refusal::kBadToken, service_->Line(alice_, "2d6", false, &events));
  EXPECT_TRUE(service_->EventsAfter(alice_, 0, 100).empty());
  EXPECT_EQ(Refusal::kNoSuchMember,
            service_->Remove(gm_, alice_.member, &removed));
  // The store holds no token, only hashes.
  for (const MemberRow& m : store_.Members(room_.room)) {
    EXPECT_EQ(HashToken(tokens_[m.name]), m.token_hash);
  }
  for (const MemberRow& m : service_->Members(gm_)) {
    EXPECT_EQ("", m.token_hash) << m.name;
  }
}

TEST_F(RoomServiceTest, JoinRefusals) {
  TableLimits limits;
  limits.max_members = 3;
  Restart(limits);
  Open();
  static const struct {
    const char* name;
    Refusal want;
  } kCases[] = {
      {"", Refusal::kBadName},
      {"alice", Refusal::kBadName},  // taken
      {"a\nb", Refusal::kBadName},
      {"a\x7f", Refusal::kBadName},
      {"\xff", Refusal::kBadName},
      {"\xe3\x81", Refusal::kBadName},  // a character cut short
      {"\xe3\x81\x82", Refusal::kOk},   // "あ"
      {"carol", Refusal::kTooManyMembers},
  };
  for (const auto& c : kCases) {
    RoomService::NewMember joined;
    EXPECT_EQ(c.want, service_->Join(room_.room, room_.invite_token, c.name,
                                     "", &joined))
        << c.name;
  }
  RoomService::NewMember joined;
  EXPECT_EQ(Refusal::kBadName, service_->Join(room_.room, room_.invite_token,
                                              std::string(65, 'a'), "", &joined));
  EXPECT_EQ(Refusal::kBadToken,
            service_->Join(room_.room, room_.gm_token, "dave", "", &joined));
  EXPECT_EQ(Refusal::kNoSuchRoom,
            service_->Join("nope", room_.invite_token, "dave", "", &joined));
}

TEST_F(RoomServiceTest, SecretLineAndReveal) {
  Open();
  // The run takes Alice's next seed, which the secret line that starts it
  // rolls on alone (doc/fair-dice.md, "Secret lines"), and a new one is
  // committed in its place.
  const std::vector<EventRow> events = Line(alice_, "2d6+3", true);
  ASSERT_EQ(3u, events.size());
  EXPECT_EQ(EventRow::Kind::kRunStart, events[0].kind);
  EXPECT_EQ(EventRow::Kind::kSeedCommit, events[1].kind);
  const EventRow& secret = events[2];
  EXPECT_EQ(events[0].commitment, secret.commitment);
  ASSERT_NE("", secret.output);
  static const struct {
    const char* who;
    bool sees;
  } kViewers[] = {{"alice", true}, {"bob", false}, {"gm", true}};
  for (const auto& v : kViewers) {
    const Caller& viewer =
        v.who[0] == 'a' ? alice_ : v.who[0] == 'b' ? bob_ : gm_;
    for (const EventRow& seen :
         {RoomService::VisibleTo(viewer, secret),
          service_->EventsAfter(viewer, secret.seq - 1, 1).at(0)}) {
      EXPECT_TRUE(seen.secret) << v.who;
      EXPECT_EQ(alice_.member, seen.member) << v.who;
      EXPECT_EQ(v.sees ? "2d6+3" : "", seen.line) << v.who;
      EXPECT_EQ(v.sees ? secret.output : "", seen.output) << v.who;
    }
  }

  EventRow reveal;
  EXPECT_EQ(Refusal::kNotGameMaster,
            service_->Reveal(alice_, secret.seq, &reveal));
  EXPECT_EQ(Refusal::kNoSuchEvent,
            service_->Reveal(gm_, events[0].seq, &reveal));  // a run start
  EXPECT_EQ(Refusal::kNoSuchEvent, service_->Reveal(gm_, 999, &reveal));
  ASSERT_EQ(Refusal::kOk, service_->Reveal(gm_, secret.seq, &reveal));
  EXPECT_EQ(EventRow::Kind::kReveal, reveal.kind);
  EXPECT_EQ(secret.seq, reveal.ref);
  EXPECT_EQ(secret.seq + 1, reveal.seq);
  EXPECT_EQ(secret.salt, reveal.salt);
  const EventRow seen = service_->EventsAfter(bob_, secret.seq, 1).at(0);
  EXPECT_EQ("2d6+3", seen.line);
  EXPECT_EQ(secret.output, seen.output);
  EXPECT_EQ(alice_.member, seen.member);

  // A plain line is no secret to reveal.
  const int64_t plain = Line(bob_, "1d6").back().seq;
  EXPECT_EQ(Refusal::kNoSuchEvent, service_->Reveal(gm_, plain, &reveal));
}

// One order per room, with no gap, read from any point.
TEST_F(RoomServiceTest, EventsInOneOrder) {
  Open();
  Line(alice_, "2d6");
  Line(bob_, "3d6");
  Line(alice_, "1d6");
  const std::vector<EventRow> all = service_->EventsAfter(bob_, 0, 100);
  // Each join commits the member's first seed ahead; each run takes it,
  // and the next is committed in its place.
  const EventRow::Kind kWant[] = {
      EventRow::Kind::kJoin,       EventRow::Kind::kSeedCommit,
      EventRow::Kind::kJoin,       EventRow::Kind::kSeedCommit,
      EventRow::Kind::kRunStart,   EventRow::Kind::kSeedCommit,
      EventRow::Kind::kLine,       EventRow::Kind::kRunStart,
      EventRow::Kind::kSeedCommit, EventRow::Kind::kLine,
      EventRow::Kind::kLine,
  };
  ASSERT_EQ(std::size(kWant), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(static_cast<int64_t>(i + 1), all[i].seq);
    EXPECT_EQ(kWant[i], all[i].kind) << all[i].seq;
  }
  EXPECT_EQ("2d6", all[6].line);
  EXPECT_EQ(alice_.member, all[6].member);
  EXPECT_EQ(bob_.member, all[7].member);
  const std::vector<EventRow> rest = service_->EventsAfter(bob_, 4, 2);
  ASSERT_EQ(2u, rest.size());
  EXPECT_EQ(5, rest[0].seq);
  EXPECT_EQ(6, rest[1].seq);
}

TEST_F(RoomServiceTest, LineRefusals) {
  TableLimits limits;
  limits.lines_per_window = 100;
  Restart(limits);
  Open();
  static const struct {
    std::string text;
    Refusal want;
  } kCases[] = {
      {"1000000000d6", Refusal::kTooMuchWork},
      {"g1000001", Refusal::kTooMuchWork},
      {"1000000d6", Refusal::kTooMuchWork},  // 1 + 1000000
      {"999999d6", Refusal::kOk},            // at the bound
      {"\xf0\x9f\x8e\xb2", Refusal::kBadLine},  // U+1F3B2, a die: no CP932
      {"\xc3\xa9", Refusal::kBadLine},          // U+00E9: no CP932
      {"2d6\n3d6", Refusal::kBadLine},
      {"\xff", Refusal::kBadLine},
      {std::string(1025, '1'), Refusal::kBadLine},
      {"\xef\xbc\x92\xef\xbd\x84\xef\xbc\x96", Refusal::kOk},  // "２ｄ６"
  };
  for (const auto& c : kCases) {
    const int64_t before = LastSeq();
    std::vector<EventRow> events;
    EXPECT_EQ(c.want, service_->Line(alice_, c.text, false, &events))
        << c.text;
    // A refused line commits nothing and reaches no run.
    if (c.want != Refusal::kOk) {
      EXPECT_EQ(before, LastSeq()) << c.text;
      EXPECT_TRUE(events.empty()) << c.text;
    }
  }
  std::vector<EventRow> events;
  EXPECT_EQ(Refusal::kNoSuchMember, service_->Line(gm_, "2d6", false, &events));
  // A replay that may chain counts every pass.
  Line(bob_, "set m1");
  Line(bob_, "100000d6");
  Line(bob_, "m1");
  Line(bob_, "end");
  EXPECT_EQ(Refusal::kTooMuchWork, service_->Line(bob_, "m1", false, &events));
}

TEST_F(RoomServiceTest, RateLimit) {
  TableLimits limits;
  limits.lines_per_window = 3;
  limits.window_seconds = 10;
  Restart(limits);
  Open();
  std::vector<EventRow> events;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Refusal::kOk, service_->Line(alice_, "d", false, &events)) << i;
  }
  EXPECT_EQ(Refusal::kRateLimited, service_->Line(alice_, "d", false, &events));
  // The refusal tells the bound and when to try again.
  RefusalBound bound = service_->Bound(Refusal::kRateLimited, alice_);
  EXPECT_EQ(3, bound.limit.value_or(-1));
  EXPECT_EQ(10, bound.window_seconds.value_or(-1));
  EXPECT_EQ(10, bound.retry_after.value_or(-1));
  EXPECT_EQ(Refusal::kOk, service_->Line(bob_, "d", false, &events));
  clock_.Advance(9);
  EXPECT_EQ(Refusal::kRateLimited, service_->Line(alice_, "d", false, &events));
  bound = service_->Bound(Refusal::kRateLimited, alice_);
  EXPECT_EQ(1, bound.retry_after.value_or(-1));
  clock_.Advance(1);
  EXPECT_EQ(Refusal::kOk, service_->Line(alice_, "d", false, &events));
}

TEST_F(RoomServiceTest, OutputCapKeepsAllInThePlayLog) {
  TableLimits limits;
  limits.max_output_bytes = 100;
  Restart(limits);
  Open();
  const std::vector<EventRow> events = Line(alice_, "300d6");
  const EventRow& line = events.back();
  EXPECT_TRUE(line.output_cut);
  EXPECT_LE(line.output.size(), 100u);
  EXPECT_GE(line.output.size(), 90u);
  std::map<std::string, std::string> files;
  ASSERT_EQ(Refusal::kOk, service_->MemberFiles(gm_, alice_.member, &files));
  EXPECT_GT(files.at(events[0].text).size(), 600u) << "300 faces and commas";
  EXPECT_FALSE(Line(alice_, "d").back().output_cut);
}

TEST_F(RoomServiceTest, FilesFull) {
  TableLimits limits;
  limits.max_files_bytes = 1000;
  Restart(limits);
  Open();
  Line(alice_, "500d6");  // takes the files past the bound, whole
  std::vector<EventRow> events;
  EXPECT_EQ(Refusal::kFilesFull, service_->Line(alice_, "d", false, &events));
  EXPECT_EQ(Refusal::kOk, service_->Line(bob_, "d", false, &events));
}

TEST_F(RoomServiceTest, ExitStartsANewRunWithANewPlayLog) {
  Open();
  const std::string first_log = Line(alice_, "2d6").front().text;
  EXPECT_EQ("1767323045.txt", first_log);
  // The line that ends the run, then its seed shown.
  const std::vector<EventRow> exit = Line(alice_, "e");
  ASSERT_EQ(2u, exit.size());
  EXPECT_EQ(EventRow::Kind::kSeedReveal, exit[1].kind);
  clock_.Advance(5);
  const std::vector<EventRow> events = Line(alice_, "2d6");
  ASSERT_EQ(3u, events.size());
  EXPECT_EQ(EventRow::Kind::kRunStart, events[0].kind);
  EXPECT_EQ("1767323050.txt", events[0].text);
  std::map<std::string, std::string> files;
  ASSERT_EQ(Refusal::kOk, service_->MemberFiles(gm_, alice_.member, &files));
  EXPECT_EQ(1u, files.count(first_log));
  EXPECT_EQ(1u, files.count("1767323050.txt"));
  // Each log holds its own run's one roll (the two may show the same faces:
  // each run's seed is drawn afresh).
  const std::regex one_roll("2d6\n\\([1-6],[1-6]\\)=[0-9]+\n");
  EXPECT_TRUE(std::regex_match(files[first_log], one_roll)) << files[first_log];
  EXPECT_TRUE(std::regex_match(files["1767323050.txt"], one_roll))
      << files["1767323050.txt"];
}

// A service rebuilt from the store goes on with the same dice as the one
// that wrote it; so does one whose commit failed, which never shows a line
// that the store does not hold.
TEST_F(RoomServiceTest, RestartGoesOnWithTheSameDice) {
  Open();
  Line(alice_, "2d6");
  Line(alice_, "set m1");
  Line(alice_, "3d6");
  Line(alice_, "end");
  std::unique_ptr<SqliteStore> saved = CopyOf(*db_);

  store_.Fail(FaultyTableStore::Call::kAppend);
  std::vector<EventRow> events;
  EXPECT_EQ(Refusal::kStoreFailed,
            service_->Line(alice_, "50d6", false, &events));
  EXPECT_TRUE(events.empty());
  store_.Heal(FaultyTableStore::Call::kAppend);
  std::string live = Output(alice_, "m1");
  live += Output(alice_, "20d6");

  RoomService rebuilt(saved.get(), &clock_, TableLimits{});
  rebuilt.Restore();
  std::string again;
  for (const char* line : {"m1", "20d6"}) {
    ASSERT_EQ(Refusal::kOk, rebuilt.Line(alice_, line, false, &events));
    again += events.back().output;
  }
  EXPECT_EQ(live, again);
  EXPECT_NE("", live);
}

// After kill -9: the database opened anew holds every event, and each run
// goes on with the dice a run never stopped would throw.
TEST_F(RoomServiceTest, RestartOnSqlite) {
  TempDir dir;
  const std::string path = dir.path() + "/table.db";
  std::string error;
  std::unique_ptr<SqliteStore> db = SqliteStore::Open(path, &error);
  ASSERT_NE(nullptr, db) << error;
  auto service =
      std::make_unique<RoomService>(db.get(), &clock_, TableLimits{});
  ASSERT_EQ(Refusal::kOk, service->CreateRoom("table", &room_));
  RoomService::NewMember joined;
  ASSERT_EQ(Refusal::kOk, service->Join(room_.room, room_.invite_token,
                                        "alice", "", &joined));
  const Caller alice{room_.room, joined.member, false};
  const char* const kLines[] = {"2d6", "co", "set m1", "3d6", "end"};
  std::vector<EventRow> events;
  for (const char* line : kLines) {
    ASSERT_EQ(Refusal::kOk, service->Line(alice, line, false, &events)) << line;
  }
  const int64_t last = events.back().seq;
  service.reset();
  db.reset();

  db = SqliteStore::Open(path, &error);
  ASSERT_NE(nullptr, db) << error;
  RoomService rebuilt(db.get(), &clock_, TableLimits{});
  rebuilt.Restore();
  Caller gm;
  ASSERT_EQ(Refusal::kOk,
            rebuilt.Authenticate(room_.room, room_.gm_token, &gm));
  EXPECT_EQ(last, rebuilt.EventsAfter(gm, 0, 100).back().seq);
  events.clear();
  ASSERT_EQ(Refusal::kOk, rebuilt.Line(alice, "m1", false, &events));
  ASSERT_EQ(1u, events.size()) << "the same run, no new one";
  EXPECT_EQ(last + 1, events[0].seq);

  // The run as one engine run that never stopped.
  const std::optional<RunRow> run = db->LatestRun(alice.member);
  ASSERT_TRUE(run.has_value());
  FakeConsole console;
  fair::KeyedRandom rng;
  MemoryFiles disk;
  Session session(console, clock_, rng, disk, kDefaultScrambleKey);
  ASSERT_EQ(1u, run->seeds.size());
  StartKeyed(session, fair::KeyFromSeeds(run->seeds[0].server_seed,
                                         run->seeds[0].client_seed));
  for (const char* line : kLines) Feed(session, std::string(line) + "\n");
  console.ClearShown();
  Feed(session, "m1\n");
  std::string want;
  std::unique_ptr<Cp932Stream> utf8 = Cp932Stream::Create();
  utf8->Feed(console.shown().data(), console.shown().size(), &want);
  utf8->Finish(&want);
  EXPECT_EQ(want, events[0].output);
  EXPECT_EQ(disk.contents(), db->Files(alice.member));
}

// What the game master downloads is what the console program writes for
// the same lines and seed, byte for byte.
TEST_F(RoomServiceTest, FilesAsTheConsoleProgramWritesThem) {
  Open();
  const char* const kLines[] = {"2d6", "co", "r20@10", "set m1", "3d6",
                                "end", "m1", "",       "lr",     "e"};
  for (const char* line : kLines) Line(alice_, line);
  const std::optional<RunRow> run = store_.LatestRun(alice_.member);
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(run->ended);

  FakeConsole console;
  fair::KeyedRandom rng;
  MemoryFiles disk;
  Session session(console, clock_, rng, disk, kDefaultScrambleKey);
  ASSERT_EQ(1u, run->seeds.size());
  ASSERT_FALSE(StartKeyed(session,
                          fair::KeyFromSeeds(run->seeds[0].server_seed,
                                             run->seeds[0].client_seed))
                   .ended);
  for (const char* line : kLines) Feed(session, std::string(line) + "\n");

  std::map<std::string, std::string> files;
  ASSERT_EQ(Refusal::kOk, service_->MemberFiles(gm_, alice_.member, &files));
  EXPECT_EQ(disk.contents(), files);
  EXPECT_EQ(3u, files.size()) << "play log, Locked.dat, M1.txt";
  EXPECT_EQ(Refusal::kNotGameMaster,
            service_->MemberFiles(alice_, alice_.member, &files));
  EXPECT_EQ(Refusal::kNoSuchMember, service_->MemberFiles(gm_, "nope", &files));
}

TEST_F(RoomServiceTest, ClosedRoomIsReadOnly) {
  Open();
  Line(alice_, "2d6");
  EventRow closed;
  EXPECT_EQ(Refusal::kNotGameMaster, service_->Close(alice_, false, &closed));
  ASSERT_EQ(Refusal::kOk, service_->Close(gm_, false, &closed));
  EXPECT_EQ(EventRow::Kind::kClose, closed.kind);
  EXPECT_EQ(Refusal::kRoomClosed, service_->Close(gm_, false, &closed));
  std::vector<EventRow> events;
  EXPECT_EQ(Refusal::kRoomClosed, service_->Line(alice_, "d", false, &events));
  RoomService::NewMember joined;
  EXPECT_EQ(Refusal::kRoomClosed,
            service_->Join(room_.room, room_.invite_token, "carol", "", &joined));
  EXPECT_EQ(closed.seq, service_->EventsAfter(bob_, 0, 100).back().seq);
  std::map<std::string, std::string> files;
  EXPECT_EQ(Refusal::kOk, service_->MemberFiles(gm_, alice_.member, &files));
  EXPECT_EQ(1u, files.size());
}

TEST_F(RoomServiceTest, TooManyRooms) {
  TableLimits limits;
  limits.max_rooms = 1;
  Restart(limits);
  RoomService::NewRoom room;
  EXPECT_EQ(Refusal::kBadName, service_->CreateRoom("", &room));
  EXPECT_EQ(Refusal::kOk, service_->CreateRoom("one", &room));
  EXPECT_EQ(Refusal::kTooManyRooms, service_->CreateRoom("two", &room));
}

// Events as text, so that a failed comparison shows every field.
std::string Dump(const std::vector<EventRow>& events) {
  std::string dump;
  for (const EventRow& e : events) {
    dump += std::to_string(e.seq) + "|" +
            std::to_string(static_cast<int>(e.kind)) + "|" + e.member + "|" +
            std::to_string(e.secret) + "|" + e.line + "|" + e.output + "|" +
            e.text + "|" + std::to_string(e.ref) + "\n";
  }
  return dump;
}

// Lines of two rooms in one batch are one commit, and all of them are in
// the store for a service started anew on it.
TEST_F(RoomServiceTest, BatchOfManyRoomsCommitsOnce) {
  TableLimits limits;
  limits.tail_events = 1;  // so that older events come from the store
  Restart(limits);
  Open();
  RoomService::NewRoom other;
  ASSERT_EQ(Refusal::kOk, service_->CreateRoom("other", &other));
  RoomService::NewMember carol;
  ASSERT_EQ(Refusal::kOk,
            service_->Join(other.room, other.invite_token, "carol", "", &carol));
  const Caller carol_caller{other.room, carol.member, false};
  const int before = store_.commits();
  service_->BeginBatch();
  Line(alice_, "2d6");
  Line(bob_, "3d6", true);
  Line(carol_caller, "1d6");
  Line(alice_, "4d6");
  // Nothing of an open batch is handed out as sent, from memory or from the
  // store.
  // (Before it: two joins and their first seeds' commitments.)
  EXPECT_EQ(4u, service_->EventsAfter(gm_, 0, 100).size());
  EXPECT_EQ(0u, service_->EventsAfter(gm_, 4, 100).size());
  ASSERT_TRUE(service_->EndBatch());
  EXPECT_EQ(before + 1, store_.commits());
  EXPECT_EQ(11u, service_->EventsAfter(gm_, 0, 100).size());

  Restart(TableLimits{});
  EXPECT_EQ(11u, service_->EventsAfter(gm_, 0, 100).size());
  const Caller other_gm{other.room, "", true};
  EXPECT_EQ(5u, service_->EventsAfter(other_gm, 0, 100).size());
}

// The same on SQLite, across a reopening of the database.
TEST_F(RoomServiceTest, BatchOnSqliteIsThereAfterReopening) {
  TempDir dir;
  const std::string path = dir.path() + "/table.db";
  std::string error;
  std::unique_ptr<SqliteStore> db = SqliteStore::Open(path, &error);
  ASSERT_NE(nullptr, db) << error;
  auto service =
      std::make_unique<RoomService>(db.get(), &clock_, TableLimits{});
  std::vector<Caller> players;
  std::vector<RoomService::NewRoom> rooms(3);
  service->BeginBatch();
  for (RoomService::NewRoom& room : rooms) {
    ASSERT_EQ(Refusal::kOk, service->CreateRoom("table", &room));
    RoomService::NewMember joined;
    ASSERT_EQ(Refusal::kOk,
              service->Join(room.room, room.invite_token, "p", "", &joined));
    players.push_back(Caller{room.room, joined.member, false});
  }
  ASSERT_TRUE(service->EndBatch());
  service->BeginBatch();
  std::vector<EventRow> events;
  for (int i = 0; i < 5; ++i) {
    for (const Caller& p : players) {
      ASSERT_EQ(Refusal::kOk, service->Line(p, "2d6", false, &events));
    }
  }
  ASSERT_TRUE(service->EndBatch());
  service.reset();
  db.reset();

  db = SqliteStore::Open(path, &error);
  ASSERT_NE(nullptr, db) << error;
  for (const Caller& p : players) {
    // A join and its first seed's commitment, a run start and the next
    // seed's, and five lines; the play log has every line.
    EXPECT_EQ(9u, db->EventsAfter(p.room, 0, 100).size());
    const std::optional<RunRow> run = db->LatestRun(p.member);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(5u, run->lines.size());
    const std::map<std::string, std::string> files = db->Files(p.member);
    ASSERT_EQ(1u, files.size());
    const std::string& log = files.begin()->second;
    EXPECT_EQ(5, std::count(log.begin(), log.end(), '(')) << log;
  }
}

// A batch whose commit fails leaves the store as it was: no event, no join,
// no line, no file; and the runs it touched, rebuilt from the store, throw
// the dice they would have thrown had the batch never been.
TEST_F(RoomServiceTest, FailedBatchIsAsIfItNeverWas) {
  Open();
  Line(alice_, "2d6");
  Line(bob_, "set m1");
  std::unique_ptr<SqliteStore> saved = CopyOf(*db_);
  const std::string events_before = Dump(service_->EventsAfter(gm_, 0, 100));

  service_->BeginBatch();
  Line(alice_, "50d6");
  Line(bob_, "3d6");
  Line(bob_, "end");
  RoomService::NewMember carol;
  ASSERT_EQ(Refusal::kOk,
            service_->Join(room_.room, room_.invite_token, "carol", "", &carol));
  store_.Fail(FaultyTableStore::Call::kCommit);
  EXPECT_FALSE(service_->EndBatch());
  store_.Heal(FaultyTableStore::Call::kCommit);

  EXPECT_EQ(events_before, Dump(service_->EventsAfter(gm_, 0, 100)));
  RoomService fresh(&store_, &clock_, TableLimits{});
  EXPECT_EQ(events_before, Dump(fresh.EventsAfter(gm_, 0, 100)));
  EXPECT_EQ(saved->Files(alice_.member), store_.Files(alice_.member));
  EXPECT_EQ(saved->Files(bob_.member), store_.Files(bob_.member));
  Caller caller;
  EXPECT_EQ(Refusal::kBadToken,
            service_->Authenticate(room_.room, carol.token, &caller));

  std::string live = Output(alice_, "20d6") + Output(bob_, "3d6");
  RoomService never(saved.get(), &clock_, TableLimits{});
  never.Restore();
  std::vector<EventRow> events;
  std::string want;
  ASSERT_EQ(Refusal::kOk, never.Line(alice_, "20d6", false, &events));
  want += events.back().output;
  ASSERT_EQ(Refusal::kOk, never.Line(bob_, "3d6", false, &events));
  want += events.back().output;
  EXPECT_EQ(want, live);
}

// A client up to date is served from the room's tail in memory, one behind
// from the store; both give what the store holds, as each viewer may see
// it, secrets included.  So do tails cut short, or dropped for the budget
// of all tails (here only the room used last keeps one).
TEST_F(RoomServiceTest, EventsFromMemoryAsFromTheStore) {
  const struct {
    const char* what;
    std::size_t tail_events;
    std::size_t tails_bytes;
  } kLimits[] = {
      {"short tails", 4, 1 << 20},
      {"no room for two tails", 256, 1},
  };
  for (const auto& l : kLimits) {
    TableLimits limits;
    limits.tail_events = l.tail_events;
    limits.tails_bytes = l.tails_bytes;
    Restart(limits);
    Open();
    RoomService::NewRoom other;
    ASSERT_EQ(Refusal::kOk, service_->CreateRoom("other", &other));
    for (int i = 0; i < 3; ++i) {
      Line(alice_, "2d6", true);
      Line(bob_, "1d6");
    }
    EventRow reveal;
    ASSERT_EQ(Refusal::kOk, service_->Reveal(gm_, LastSeq() - 1, &reveal));
    Line(alice_, "3d6", true);
    RoomService::NewMember carol;
    ASSERT_EQ(Refusal::kOk,
              service_->Join(other.room, other.invite_token, "carol", "", &carol));
    EXPECT_GT(service_->tails_bytes(), 0u) << l.what;
    const int64_t last = LastSeq();
    for (const Caller* viewer : {&gm_, &alice_, &bob_}) {
      for (int64_t after = 0; after <= last; ++after) {
        for (int limit : {1, 3, 100}) {
          std::vector<EventRow> want =
              store_.EventsAfter(room_.room, after, limit);
          for (EventRow& e : want) e = RoomService::VisibleTo(*viewer, e);
          EXPECT_EQ(Dump(want),
                    Dump(service_->EventsAfter(*viewer, after, limit)))
              << l.what << ": " << viewer->member << " after " << after
              << " limit " << limit;
        }
      }
    }
    // Bob sees that Alice rolled in secret, not what.
    const EventRow seen = service_->EventsAfter(bob_, last - 1, 1).at(0);
    EXPECT_TRUE(seen.secret) << l.what;
    EXPECT_EQ("", seen.output) << l.what;
  }
}

// Runs past the bound are dropped and rebuilt when next used, and go on
// with the dice they would have thrown had they stayed.
TEST_F(RoomServiceTest, DroppedRunGoesOnWithTheSameDice) {
  TableLimits limits;
  limits.max_runs = 1;
  Restart(limits);
  Open();
  Line(alice_, "2d6");
  Line(alice_, "set m1");
  Line(alice_, "3d6");
  Line(bob_, "1d6");  // alice's run is dropped
  EXPECT_EQ(1u, service_->runs_in_memory());
  std::unique_ptr<SqliteStore> twin = CopyOf(*db_);
  RoomService kept(twin.get(), &clock_, TableLimits{});
  kept.Restore();
  EXPECT_EQ(2u, kept.runs_in_memory());
  for (const char* line : {"20d6", "end", "m1"}) {
    std::vector<EventRow> events;
    ASSERT_EQ(Refusal::kOk, kept.Line(alice_, line, false, &events));
    EXPECT_EQ(events.back().output, Output(alice_, line)) << line;
    EXPECT_EQ(1u, service_->runs_in_memory());
  }
  TableLimits small;
  small.max_runs_files_bytes = 1;  // each run is past it: only one stays
  Restart(small);
  Line(bob_, "1d6");
  Line(alice_, "1d6");
  EXPECT_EQ(1u, service_->runs_in_memory());
}

}  // namespace
}  // namespace nuruka
