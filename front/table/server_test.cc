// End to end: the real nuruka-table binary on 127.0.0.1, an ephemeral port
// and a temporary --data folder, spoken to over HTTP and WebSocket exactly
// as doc/table-api.md says a bot would.  Every wait has a time-out, so a
// server that hangs fails the test instead of stalling it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace nuruka {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace json = boost::json;
using tcp = net::ip::tcp;

constexpr auto kTimeout = std::chrono::seconds(20);

// Runs one asynchronous operation on `ioc` until it completes or the
// time-out passes; returns its error (timed_out if it did not complete).
beast::error_code RunOne(
    net::io_context& ioc,
    const std::function<void(std::function<void(beast::error_code)>)>& start) {
  std::optional<beast::error_code> result;
  start([&result](beast::error_code ec) { result = ec; });
  ioc.restart();
  ioc.run_for(kTimeout);
  if (!result) {
    ioc.stop();
    return beast::error::timeout;
  }
  return *result;
}

// The server as a child process; killed at the end of the test.
class TableProcess {
 public:
  ~TableProcess() { Kill(SIGKILL); }

  // Starts nuruka-table on `data` and reads the port from its first line.
  bool Start(const std::string& data, std::vector<std::string> extra = {}) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<std::string> args = {NURUKA_TABLE_BINARY, "--data", data,
                                       "--listen", "127.0.0.1:0"};
      for (auto& e : extra) args.push_back(e);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    // "nuruka-table: listening on http://127.0.0.1:PORT/\n"; a server that
    // never says it is killed by the test's end.
    std::string line;
    char c;
    while (line.size() < 200 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    std::size_t colon = line.rfind(':');
    if (line.rfind("nuruka-table: listening on http://127.0.0.1:", 0) != 0 ||
        colon == std::string::npos) {
      ADD_FAILURE() << "the server said: " << line;
      return false;
    }
    port_ = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
    return true;
  }

  void Kill(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

  uint16_t port() const { return port_; }

 private:
  pid_t pid_ = 0;
  uint16_t port_ = 0;
};

struct Reply {
  int status = 0;
  std::string body;
  json::value Json() const { return json::parse(body); }
};

Reply Request(uint16_t port, http::verb verb, const std::string& target,
              const std::string& body = "", const std::string& bearer = "") {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  Reply reply;
  tcp::endpoint at(net::ip::make_address("127.0.0.1"), port);
  if (RunOne(ioc, [&](auto done) { stream.async_connect(at, done); })) {
    return reply;
  }
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  if (!bearer.empty()) req.set(http::field::authorization, "Bearer " + bearer);
  if (!body.empty()) req.set(http::field::content_type, "application/json");
  req.body() = body;
  req.prepare_payload();
  if (RunOne(ioc, [&](auto done) {
        http::async_write(stream, req,
                          [done](beast::error_code ec, std::size_t) { done(ec); });
      })) {
    return reply;
  }
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  if (RunOne(ioc, [&](auto done) {
        http::async_read(stream, buffer, res,
                         [done](beast::error_code ec, std::size_t) { done(ec); });
      })) {
    return reply;
  }
  reply.status = res.result_int();
  reply.body = res.body();
  return reply;
}

// A room's WebSocket, as a client sees it.
class RoomSocket {
 public:
  RoomSocket() : ws_(ioc_) {}

  // Opens /api/rooms/{room}/socket with `origin`; the empty string on
  // success, else the error.
  std::string Open(uint16_t port, const std::string& room,
                   const std::string& origin = "") {
    tcp::endpoint at(net::ip::make_address("127.0.0.1"), port);
    beast::error_code ec = RunOne(ioc_, [&](auto done) {
      beast::get_lowest_layer(ws_).async_connect(at, done);
    });
    if (ec) return ec.message();
    std::string host = "127.0.0.1:" + std::to_string(port);
    std::string from = origin.empty() ? "http://" + host : origin;
    ws_.set_option(websocket::stream_base::decorator(
        [from](websocket::request_type& req) { req.set(http::field::origin, from); }));
    ec = RunOne(ioc_, [&](auto done) {
      ws_.async_handshake(host, "/api/rooms/" + room + "/socket", done);
    });
    return ec ? ec.message() : "";
  }

  bool Send(const std::string& text) {
    return !RunOne(ioc_, [&](auto done) {
      ws_.async_write(net::buffer(text),
                      [done](beast::error_code ec, std::size_t) { done(ec); });
    });
  }
  bool Send(const json::object& message) { return Send(json::serialize(message)); }

  bool Hello(const std::string& token, int64_t after) {
    return Send(json::object{{"type", "hello"}, {"token", token}, {"after", after}});
  }

  // The next message, or nullopt when the socket closed or went silent.
  std::optional<json::object> Next() {
    beast::flat_buffer buffer;
    beast::error_code ec = RunOne(ioc_, [&](auto done) {
      ws_.async_read(buffer, [done](beast::error_code e, std::size_t) { done(e); });
    });
    if (ec) {
      error_ = ec;
      return std::nullopt;
    }
    return json::parse(beast::buffers_to_string(buffer.data())).as_object();
  }

  // Messages until one of type "event" with `seq`, all the events on the
  // way kept in events(); false if it never came.
  bool ReadThrough(int64_t seq) {
    while (last_seq_ < seq) {
      std::optional<json::object> m = Next();
      if (!m) return false;
      Keep(*m);
    }
    return true;
  }

  // Messages until a presence message; "gm" if the GM is there, then the
  // members connected, each after a space.  "(closed)" if none came.
  std::string NextPresence() {
    while (std::optional<json::object> m = Next()) {
      if ((*m)["type"] != "presence") {
        Keep(*m);
        continue;
      }
      std::string who = (*m)["game_master"].as_bool() ? "gm" : "-";
      for (const json::value& id : (*m)["members"].as_array()) {
        who += " " + json::value_to<std::string>(id);
      }
      return who;
    }
    return "(closed)";
  }

  // Messages until one of type "error"; its code.
  std::string NextError() {
    while (std::optional<json::object> m = Next()) {
      if ((*m)["type"] == "error") return json::value_to<std::string>((*m)["code"]);
      Keep(*m);
    }
    return "(closed: " + error_.message() + ")";
  }

  const std::vector<json::object>& events() const { return events_; }
  beast::error_code error() const { return error_; }

  // Keeps `m` in events() if it is an event.
  void Keep(const json::object& m) {
    if (m.at("type") != "event") return;
    events_.push_back(m);
    last_seq_ = m.at("seq").as_int64();
  }

 private:
  net::io_context ioc_;
  websocket::stream<beast::tcp_stream> ws_;
  std::vector<json::object> events_;
  int64_t last_seq_ = 0;
  beast::error_code error_;
};

std::string Str(const json::value& v) { return json::value_to<std::string>(v); }

// "seq name kind line|output" for each event, for comparing what clients saw.
std::string Dump(const std::vector<json::object>& events) {
  std::string out;
  for (const json::object& e : events) {
    out += std::to_string(e.at("seq").as_int64()) + " " + Str(e.at("name")) + " " +
           Str(e.at("kind")) + " " + Str(e.at("line")) +
           (e.at("secret").as_bool() ? " (secret)" : "") + "|" +
           Str(e.at("output")) + "\n";
  }
  return out;
}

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

}  // namespace
}  // namespace nuruka
