// kill -9 under load: the real server on a real SQLite file, members
// sending lines as fast as they are answered, killed while they send and
// started again on the same folder.  What anyone saw before the kill must
// be in the store as they saw it; everyone catches up with "after" to the
// same events, no gap and no duplicate; each member's run goes on with the
// dice that a replay of its stored lines throws.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/session.h"
#include "fair/keyed_random.h"
#include "table/store/sqlite_store.h"
#include "testing/table_test_client.h"
#include "text/cp932_stream.h"
#include "channels/scramble.h"
#include "testing/fake_clock.h"
#include "testing/fake_console.h"
#include "testing/memory_files.h"
#include "testing/temp_dir.h"

namespace nuruka {
namespace {

namespace http = boost::beast::http;
namespace json = boost::json;
using table_test::Dump;
using table_test::Reply;
using table_test::Request;
using table_test::RoomSocket;
using table_test::Str;
using table_test::TableProcess;

constexpr int kMembers = 4;
const char* const kLines[] = {"2d6", "1d6+1", "3d6", "2d6+3"};

struct Member {
  std::string id, token;
  std::unique_ptr<RoomSocket> socket;
  std::vector<json::object> events;  // every event it got, in order
};

// Sends lines on `m`'s socket, each once the last is answered, until the
// socket fails (the server is gone).
void SendUntilGone(Member* m, std::atomic<int>* lines) {
  for (int i = 0;; ++i) {
    if (!m->socket->Send(json::object{{"type", "line"},
                                      {"text", kLines[i % 4]}})) {
      return;
    }
    for (;;) {
      std::optional<json::object> msg = m->socket->Next();
      if (!msg) return;
      m->socket->Keep(*msg);
      if ((*msg)["type"] == "error") return;
      if ((*msg)["type"] == "event" && (*msg)["kind"] == "line" &&
          Str((*msg)["member"]) == m->id) {
        ++*lines;
        break;
      }
    }
  }
}

// The output of `run` fed `lines` (its seeds taking over at their lines),
// for the last of them, as the server sends it (UTF-8).
std::string Replay(const RunRow& run, const std::vector<std::string>& lines) {
  FakeConsole console;
  FakeClock clock;
  fair::KeyedRandom rng;
  MemoryFiles disk;
  Session session(console, clock, rng, disk, kDefaultScrambleKey);
  auto key = [](const SeedRow& seed) {
    return fair::KeyFromSeeds(seed.server_seed, seed.client_seed);
  };
  StartKeyed(session, key(run.seeds.at(0)));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const SeedRow& seed : run.seeds) {
      if (seed.from_line == i && i != 0) rng.Rekey(key(seed));
    }
    if (i + 1 == lines.size()) console.ClearShown();
    Feed(session, lines[i] + "\n");
  }
  std::string out;
  std::unique_ptr<Cp932Stream> utf8 = Cp932Stream::Create();
  utf8->Feed(console.shown().data(), console.shown().size(), &out);
  utf8->Finish(&out);
  return out;
}

TEST(ServerKillTest, KilledWhileMembersSendNothingSeenIsLostAndRunsGoOn) {
  TempDir dir;
  const std::string data = dir.path() + "/data";
  const std::vector<std::string> flags = {"--max-lines", "100000"};
  TableProcess server;
  ASSERT_TRUE(server.Start(data, flags));
  Reply made = Request(server.port(), http::verb::post, "/api/rooms",
                       R"({"name":"load"})");
  ASSERT_EQ(201, made.status) << made.body;
  json::object room_json = made.Json().as_object();
  const std::string room = Str(room_json["room"]);
  const std::string gm = Str(room_json["gm_token"]);
  std::vector<Member> members(kMembers);
  for (int i = 0; i < kMembers; ++i) {
    Reply joined = Request(
        server.port(), http::verb::post, "/api/rooms/" + room + "/members",
        json::serialize(json::object{{"invite_token", room_json["invite_token"]},
                                     {"name", "m" + std::to_string(i)}}));
    ASSERT_EQ(201, joined.status) << joined.body;
    members[i].id = Str(joined.Json().as_object()["member"]);
    members[i].token = Str(joined.Json().as_object()["token"]);
  }
  for (Member& m : members) {
    m.socket = std::make_unique<RoomSocket>();
    ASSERT_EQ("", m.socket->Open(server.port(), room));
    ASSERT_TRUE(m.socket->Hello(m.token, 0));
  }

  // Everyone sends; the server dies once a good number of lines are in.
  std::atomic<int> lines{0};
  std::vector<std::thread> senders;
  for (Member& m : members) senders.emplace_back(SendUntilGone, &m, &lines);
  for (int i = 0; i < 200 && lines < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  server.Kill(SIGKILL);
  for (std::thread& t : senders) t.join();
  ASSERT_GE(lines, 20) << "too few lines before the kill to mean much";

  // Back on the same folder: each member comes back after the last seq it
  // got and sends one more line, whose dice must go on from its run.
  ASSERT_TRUE(server.Start(data, flags));
  std::map<std::string, std::string> after_restart;  // member -> output
  for (Member& m : members) {
    m.events = m.socket->events();
    int64_t last = m.events.empty() ? 0 : m.events.back().at("seq").as_int64();
    m.socket = std::make_unique<RoomSocket>();
    ASSERT_EQ("", m.socket->Open(server.port(), room));
    ASSERT_TRUE(m.socket->Hello(m.token, last));
    ASSERT_TRUE(m.socket->Send(json::object{{"type", "line"}, {"text", "4d6"}}));
    for (;;) {
      std::optional<json::object> msg = m.socket->Next();
      ASSERT_TRUE(msg) << m.socket->error().message();
      ASSERT_NE("error", (*msg)["type"]) << json::serialize(*msg);
      m.socket->Keep(*msg);
      // Lines of its own that were committed but not yet sent it before
      // the kill come first.
      if ((*msg)["type"] == "event" && (*msg)["kind"] == "line" &&
          Str((*msg)["member"]) == m.id && Str((*msg)["line"]) == "4d6") {
        after_restart[m.id] = Str((*msg)["output"]);
        break;
      }
    }
  }

  // The store's events, all of them: every client reads through to the
  // last, and then holds exactly them.
  Reply transcript = Request(server.port(), http::verb::get,
                             "/api/rooms/" + room + "/transcript.json", "", gm);
  ASSERT_EQ(200, transcript.status);
  std::vector<json::object> stored;
  const json::value parsed = transcript.Json();
  for (const json::value& e : parsed.at("events").as_array()) {
    stored.push_back(e.as_object());
  }
  ASSERT_FALSE(stored.empty());
  const int64_t n = stored.back().at("seq").as_int64();
  for (std::size_t i = 0; i < stored.size(); ++i) {
    ASSERT_EQ(static_cast<int64_t>(i + 1), stored[i].at("seq").as_int64());
  }
  for (Member& m : members) {
    ASSERT_TRUE(m.socket->ReadThrough(n)) << m.id;
    std::vector<json::object> all = m.events;
    for (const json::object& e : m.socket->events()) all.push_back(e);
    EXPECT_EQ(Dump(stored), Dump(all)) << m.id;
  }
  server.Kill(SIGKILL);

  // Each run's last line against a replay of the run's stored lines.
  std::string error;
  std::unique_ptr<SqliteStore> store =
      SqliteStore::Open(data + "/table.db", &error);
  ASSERT_NE(nullptr, store) << error;
  for (const Member& m : members) {
    std::optional<RunRow> run = store->LatestRun(m.id);
    ASSERT_TRUE(run.has_value()) << m.id;
    std::vector<std::string> fed;
    for (const json::object& e : stored) {
      if (Str(e.at("kind")) == "line" && Str(e.at("member")) == m.id) {
        fed.push_back(Str(e.at("line")));
      }
    }
    EXPECT_EQ(Replay(*run, fed), after_restart[m.id]) << m.id;
  }
}

}  // namespace
}  // namespace nuruka
