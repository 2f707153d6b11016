// End to end: the real nuruka-table binary on 127.0.0.1, an ephemeral port
// and a temporary --data folder, spoken to over HTTP and WebSocket exactly
// as doc/table-api.md says a bot would.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/beast/websocket/error.hpp>
#include <gtest/gtest.h>

#include "testing/table_test_client.h"
#include "testing/temp_dir.h"
#include "test_paths.h"  // NURUKA_VERIFY_BINARY (the build's own)

namespace nuruka {
namespace {

namespace http = boost::beast::http;
namespace json = boost::json;
namespace websocket = boost::beast::websocket;
using table_test::Dump;
using table_test::Reply;
using table_test::Request;
using table_test::RoomSocket;
using table_test::Str;
using table_test::TableProcess;

class TableServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start(dir_.path() + "/data")); }

  // A new room; its GM token in gm_, its id in room_.
  void CreateRoom() {
    Reply r = Request(server_.port(), http::verb::post, "/api/rooms",
                      R"({"name":"Friday"})");
    ASSERT_EQ(201, r.status) << r.body;
    json::object o = r.Json().as_object();
    room_ = Str(o["room"]);
    gm_ = Str(o["gm_token"]);
    invite_ = Str(o["invite_token"]);
    EXPECT_NE(std::string::npos, Str(o["gm_url"]).find("#room=" + room_ + "&token="));
  }

  // Joins `name`; returns the member's token (its id in *member).
  std::string Join(const std::string& name, std::string* member = nullptr) {
    Reply r = Request(server_.port(), http::verb::post,
                      "/api/rooms/" + room_ + "/members",
                      json::serialize(json::object{{"invite_token", invite_},
                                                   {"name", name}}));
    EXPECT_EQ(201, r.status) << r.body;
    if (r.status != 201) return "";
    json::object o = r.Json().as_object();
    if (member) *member = Str(o["member"]);
    return Str(o["token"]);
  }

  // Opens a socket and says hello; the welcome is read.
  std::unique_ptr<RoomSocket> Enter(const std::string& token, int64_t after = 0) {
    auto s = std::make_unique<RoomSocket>();
    EXPECT_EQ("", s->Open(server_.port(), room_));
    EXPECT_TRUE(s->Hello(token, after));
    std::optional<json::object> welcome = s->Next();
    EXPECT_TRUE(welcome && (*welcome)["type"] == "welcome");
    EXPECT_TRUE(welcome && (*welcome)["name"] == "Friday");  // the room's
    return s;
  }

  // Sends a line and reads the socket's messages until the event with
  // that line comes back; returns its seq (0 if it did not).
  int64_t Say(RoomSocket& s, const std::string& text, bool secret = false) {
    EXPECT_TRUE(s.Send(json::object{{"type", "line"}, {"text", text}, {"secret", secret}}));
    for (;;) {
      std::optional<json::object> m = s.Next();
      if (!m) return 0;
      if ((*m)["type"] == "error") {
        ADD_FAILURE() << text << ": " << json::serialize(*m);
        return 0;
      }
      if ((*m)["type"] != "event") continue;
      s.Keep(*m);
      if ((*m)["kind"] == "line" && Str((*m)["line"]) == text) return (*m)["seq"].as_int64();
    }
  }

  TempDir dir_;
  TableProcess server_;
  std::string room_, gm_, invite_;
};

TEST_F(TableServerTest, LinesReachEveryoneInOneOrderAndSecretsOnlyTheirOwn) {
  CreateRoom();
  std::string alice_id;
  std::string alice = Join("Alice", &alice_id);
  std::string bob = Join("Bob");
  auto gm = Enter(gm_);
  auto a = Enter(alice);
  auto b = Enter(bob);

  Say(*a, "2d6");
  Say(*b, "1d6+3");
  int64_t secret = Say(*a, "3d6", true);
  ASSERT_GT(secret, 0);
  ASSERT_TRUE(gm->ReadThrough(secret));
  ASSERT_TRUE(b->ReadThrough(secret));

  // One order, with names, for everyone.
  auto but_last = [](const std::vector<json::object>& events) {
    return Dump(std::vector<json::object>(events.begin(), events.end() - 1));
  };
  ASSERT_EQ(gm->events().size(), b->events().size());
  EXPECT_EQ(but_last(gm->events()), but_last(b->events()));
  EXPECT_EQ(but_last(gm->events()), but_last(a->events()));
  std::string all = Dump(gm->events());
  EXPECT_NE(std::string::npos, all.find(" Alice line 2d6|")) << all;
  EXPECT_NE(std::string::npos, all.find(" Bob line 1d6+3|")) << all;
  EXPECT_LT(all.find(" Alice line 2d6|"), all.find(" Bob line 1d6+3|"));
  // The secret line: whole for its sender and the GM, a marker for Bob.
  const json::object& to_gm = gm->events().back();
  const json::object& to_alice = a->events().back();
  const json::object& to_bob = b->events().back();
  for (const json::object* e : {&to_gm, &to_alice, &to_bob}) {
    EXPECT_EQ(secret, e->at("seq").as_int64());
    EXPECT_TRUE(e->at("secret").as_bool());
    EXPECT_EQ("Alice", Str(e->at("name")));
  }
  EXPECT_EQ("3d6", Str(to_gm.at("line")));
  EXPECT_EQ(Str(to_gm.at("output")), Str(to_alice.at("output")));
  EXPECT_NE("", Str(to_gm.at("output")));
  EXPECT_EQ("", Str(to_bob.at("line")));
  EXPECT_EQ("", Str(to_bob.at("output")));

  // A client back with after=N gets exactly what came after N.
  auto again = Enter(bob, secret - 1);
  ASSERT_TRUE(again->ReadThrough(secret));
  ASSERT_EQ(1u, again->events().size());
  EXPECT_EQ(secret, again->events()[0].at("seq").as_int64());

  // The GM's transcript has the secret line whole.
  Reply t = Request(server_.port(), http::verb::get,
                    "/api/rooms/" + room_ + "/transcript.txt", "", gm_);
  EXPECT_EQ(200, t.status);
  EXPECT_NE(std::string::npos, t.body.find("Alice (secret)> 3d6\n")) << t.body;
}

// A room played on the real server, exported by its GM, verifies with
// nuruka-verify under the key the server shows; the key is made once, kept
// from others in the data folder, and the same after a restart.
TEST_F(TableServerTest, AnExportedRoomVerifiesUnderTheServersKey) {
  CreateRoom();
  Reply key = Request(server_.port(), http::verb::get, "/api/server");
  ASSERT_EQ(200, key.status) << key.body;
  const std::string server_key = Str(key.Json().as_object()["server_key"]);
  ASSERT_EQ(64u, server_key.size());
  struct stat info;
  ASSERT_EQ(0, stat((dir_.path() + "/data/server-key").c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);

  Reply joined = Request(server_.port(), http::verb::post,
                         "/api/rooms/" + room_ + "/members",
                         R"({"invite_token":")" + invite_ +
                             R"(","name":"Alice","client_seed":"my luck"})");
  ASSERT_EQ(201, joined.status) << joined.body;
  auto a = Enter(Str(joined.Json().as_object()["token"]));
  std::string bob_id;
  auto b = Enter(Join("Bob", &bob_id));
  // As the page does: a client seed after each commitment, the first one
  // (the join's) answered before the first line.
  a->AnswerCommitmentsOf(Str(joined.Json().as_object()["member"]));
  b->AnswerCommitmentsOf(bob_id);
  for (auto* s : {a.get(), b.get()}) {
    ASSERT_TRUE(s->Send(json::object{{"type", "client_seed"},
                                     {"client_seed", s == a.get() ? "alice first" : "bob first"}}));
  }
  Say(*a, "2d6");
  Say(*b, "3d6", true);
  ASSERT_TRUE(a->Send(json::object{{"type", "new_seed"}, {"client_seed", "more luck"}}));
  Say(*a, "300d6");
  Say(*a, "e");
  const int64_t last = Say(*b, "1d6");
  ASSERT_TRUE(a->ReadThrough(last));
  std::string kinds;
  for (const json::object& e : a->events()) kinds += Str(e.at("kind")) + " ";
  EXPECT_NE(std::string::npos, kinds.find("seed_commit")) << kinds;
  EXPECT_NE(std::string::npos, kinds.find("seed_reveal")) << kinds;

  const std::string path = "/api/rooms/" + room_ + "/export";
  EXPECT_EQ(401, Request(server_.port(), http::verb::get, path).status);
  auto verify = [&](const std::string& args) {
    Reply x = Request(server_.port(), http::verb::get, path, "", gm_);
    EXPECT_EQ(200, x.status) << x.body;
    const std::string file = dir_.path() + "/export.json";
    std::ofstream(file, std::ios::binary) << x.body;
    const std::string command = std::string(NURUKA_VERIFY_BINARY) + " " +
                                args + " " + file + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(0, verify("--key " + server_key));
  EXPECT_EQ(1, verify("--key " + std::string(64, '0')));

  server_.Kill(SIGKILL);
  ASSERT_TRUE(server_.Start(dir_.path() + "/data"));
  key = Request(server_.port(), http::verb::get, "/api/server");
  EXPECT_EQ(server_key, Str(key.Json().as_object()["server_key"]));
  EXPECT_EQ(0, verify("--key " + server_key));
}

TEST_F(TableServerTest, EveryoneIsToldWhoIsConnected) {
  CreateRoom();
  std::string alice_id, bob_id;
  std::string alice = Join("Alice", &alice_id);
  std::string bob = Join("Bob", &bob_id);
  auto gm = Enter(gm_);
  EXPECT_EQ("gm", gm->NextPresence());
  auto a = Enter(alice);
  EXPECT_EQ("gm " + alice_id, gm->NextPresence());
  EXPECT_EQ("gm " + alice_id, a->NextPresence());
  auto a2 = Enter(alice);  // a second page of hers counts once
  EXPECT_EQ("gm " + alice_id, gm->NextPresence());
  auto b = Enter(bob);
  std::string all = alice_id < bob_id ? alice_id + " " + bob_id : bob_id + " " + alice_id;
  EXPECT_EQ("gm " + all, gm->NextPresence());
  EXPECT_EQ("gm " + all, b->NextPresence());
  a.reset();
  a2.reset();
  EXPECT_EQ("gm " + all, gm->NextPresence());  // one of her pages is left
  EXPECT_EQ("gm " + bob_id, gm->NextPresence());
  EXPECT_EQ("gm " + all, b->NextPresence());
  EXPECT_EQ("gm " + bob_id, b->NextPresence());
  gm.reset();
  EXPECT_EQ("- " + bob_id, b->NextPresence());
}

TEST_F(TableServerTest, RefusesWrongTokensForeignOriginsAndOversizedFrames) {
  CreateRoom();
  std::string alice = Join("Alice");

  RoomSocket wrong;
  ASSERT_EQ("", wrong.Open(server_.port(), room_));
  ASSERT_TRUE(wrong.Hello(gm_ + "x", 0));
  EXPECT_EQ("bad_token", wrong.NextError());
  EXPECT_FALSE(wrong.Next());  // and closed

  RoomSocket foreign;
  EXPECT_NE("", foreign.Open(server_.port(), room_, "http://evil.example"));

  // A member is no GM: downloads are refused; no token is no one.
  std::string transcript = "/api/rooms/" + room_ + "/transcript.json";
  EXPECT_EQ(403, Request(server_.port(), http::verb::get, transcript, "", alice).status);
  EXPECT_EQ(401, Request(server_.port(), http::verb::get, transcript).status);
  EXPECT_EQ(200, Request(server_.port(), http::verb::get, transcript, "", gm_).status);
  EXPECT_EQ(413, Request(server_.port(), http::verb::post, "/api/rooms",
                         std::string(20000, ' ')).status);
  Reply long_name =
      Request(server_.port(), http::verb::post, "/api/rooms",
              json::serialize(json::object{{"name", std::string(65, 'n')}}));
  EXPECT_EQ(400, long_name.status);
  json::object refused = long_name.Json().as_object();
  EXPECT_EQ("bad_name", Str(refused["code"]));
  EXPECT_EQ(64, refused["limit"].as_int64()) << long_name.body;

  auto a = Enter(alice);
  ASSERT_TRUE(a->Send(std::string(5000, ' ')));
  while (a->Next()) {
  }
  EXPECT_EQ(websocket::error::closed, a->error()) << a->error().message();
  // The server goes on.
  auto again = Enter(alice);
  EXPECT_GT(Say(*again, "1d6"), 0);
}

TEST_F(TableServerTest, AFloodGetsRateLimitErrorsNotSilence) {
  CreateRoom();
  auto a = Enter(Join("Alice"));
  constexpr int kLines = 40;
  for (int i = 0; i < kLines; ++i) {
    ASSERT_TRUE(a->Send(json::object{{"type", "line"}, {"text", "1d6"}}));
  }
  int lines = 0, limited = 0;
  while (lines + limited < kLines) {
    std::optional<json::object> m = a->Next();
    ASSERT_TRUE(m) << lines << " lines, " << limited << " refused";
    if ((*m)["type"] == "event" && (*m)["kind"] == "line") ++lines;
    if ((*m)["type"] == "error") {
      EXPECT_EQ("rate_limited", Str((*m)["code"]));
      // With the bound, so that a bot need not know the server's options.
      EXPECT_EQ(20, (*m)["limit"].as_int64()) << json::serialize(*m);
      EXPECT_EQ(10, (*m)["window_seconds"].as_int64());
      const int64_t retry = (*m)["retry_after"].as_int64();
      EXPECT_TRUE(retry >= 1 && retry <= 10) << retry;
      ++limited;
    }
  }
  EXPECT_GT(lines, 0);
  EXPECT_GT(limited, 0);
}

TEST_F(TableServerTest, AKilledServerRestartsWithEveryEventAndEveryRun) {
  CreateRoom();
  std::string alice_id;
  std::string alice = Join("Alice", &alice_id);
  auto a = Enter(alice);
  Say(*a, "2d6");
  Say(*a, "1d6+1");
  int64_t last = Say(*a, "3d6");
  ASSERT_GT(last, 0);
  std::vector<json::object> before = a->events();
  std::string files = "/api/rooms/" + room_ + "/files/" + alice_id;
  Reply list = Request(server_.port(), http::verb::get, files, "", gm_);
  ASSERT_EQ(200, list.status) << list.body;
  json::object names = list.Json().as_object()["names"].as_object();
  std::string play_log;
  for (const auto& f : names) {
    if (std::string(f.key()).find(".txt") != std::string::npos) play_log = f.key();
  }
  ASSERT_NE("", play_log) << list.body;
  Reply log_before = Request(server_.port(), http::verb::get, files + "/" + play_log, "", gm_);
  ASSERT_EQ(200, log_before.status);

  server_.Kill(SIGKILL);
  ASSERT_TRUE(server_.Start(dir_.path() + "/data"));

  a.reset();
  auto gm = Enter(gm_);
  ASSERT_TRUE(gm->ReadThrough(last));
  // Every event exactly once, in order, as it was first seen (the GM sees
  // what Alice saw: none of it is secret).
  EXPECT_EQ(Dump(before), Dump(gm->events()));

  // Alice's run goes on where it was: no new run, and its play log is the
  // one it was, with the next line's output after the first three.
  auto back = Enter(alice, last);
  EXPECT_EQ(last + 1, Say(*back, "2d6+2"));
  Reply log_after = Request(server_.port(), http::verb::get, files + "/" + play_log, "", gm_);
  ASSERT_EQ(200, log_after.status);
  EXPECT_GT(log_after.body.size(), log_before.body.size());
  EXPECT_EQ(log_before.body, log_after.body.substr(0, log_before.body.size()));
}

// The load benchmark's mode (--bench-broadcast-only): a line is neither
// run nor stored, only numbered by room and sent to all its clients as it
// came; a hello brings no history (here, the join).
class BroadcastOnlyTest : public TableServerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        server_.Start(dir_.path() + "/data", {"--bench-broadcast-only"}));
  }
};

TEST_F(BroadcastOnlyTest, LinesAreNumberedAndSentOnAsTheyCame) {
  CreateRoom();
  std::string alice = Join("Alice");
  auto gm = Enter(gm_);
  auto a = Enter(alice);
  // "e" would end a run, and "3d6" start another.
  for (const char* text : {"e", "3d6"}) {
    ASSERT_TRUE(a->Send(json::object{{"type", "line"}, {"text", text}}));
  }
  for (RoomSocket* s : {gm.get(), a.get()}) {
    ASSERT_TRUE(s->ReadThrough(2));
    EXPECT_EQ("1 Alice line e|\n2 Alice line 3d6|\n", Dump(s->events()));
  }
  Reply t = Request(server_.port(), http::verb::get,
                    "/api/rooms/" + room_ + "/transcript.txt", "", gm_);
  ASSERT_EQ(200, t.status);
  EXPECT_EQ(std::string::npos, t.body.find("3d6")) << t.body;
}

}  // namespace
}  // namespace nuruka
