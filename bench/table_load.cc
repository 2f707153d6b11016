// table_load: a load generator for nuruka-table over its documented API
// (doc/table-api.md), on 127.0.0.1.  Not a test: it measures and prints.
//
// It creates --rooms rooms with --members members each through HTTP, opens
// every member's WebSocket and says hello, prints the servers' memory with
// all of them connected, then runs one phase per rate of --rates: every
// member sends a line in turn, spread evenly so that the whole room server
// gets RATE lines a second, for --seconds.  A line's latency runs from its
// send until the last member of its room has its event.  Per phase it
// prints the lines sent and completed, p50, p99 and max latency, and the
// servers' CPU (from /proc/PID/stat) and peak memory (VmHWM), summed.
// A phase waits (up to a minute) for the lines still out before the next
// begins, and once a phase's p99 is over a second the higher rates are
// skipped.
//
// Several processes of one database: --ports and --pids list them, in the
// same order.  Member i of the whole run (room by room) connects to port
// i mod N, so that a room's members sit on different processes and its
// events cross between them.
//
// Failover (--kill I --kill-at T, one rate): T seconds into the phase it
// kills the I-th process with SIGKILL.  A member whose socket ends comes
// back to the next port that takes it with `after` = the last seq it got,
// as a page does, and carries on; the lines it had sent without an answer
// are committed or not, and the events tell which (each generation of a
// member's connections sends its own text, so that an old line is told
// from a new one).  At the end it compares every member's seqs with the
// store's (the transcript) and prints latency over the run and over the
// 10 s after the kill, the longest silence any member had between two
// events, and the time from the kill to each reconnection.
//
//   table_load --port P --pid PID [--rooms 200] [--members 5]
//              [--rates 500,1000] [--seconds 60] [--line 2d6+3]
//   table_load --ports P1,P2 --pids PID1,PID2 ... [--kill 0 --kill-at 10]
//
// One thread: it shares the machine with the server, so it does little
// per message (no JSON parser: it looks for the few fields it needs).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Options {
  std::vector<int> ports = {8018};
  std::vector<int> pids;
  int rooms = 200;
  int members = 5;
  std::vector<int> rates = {500};
  int seconds = 60;
  std::string line = "2d6+3";
  int kill = -1;        // the index in ports/pids of the process to kill
  double kill_at = 10;  // seconds into the phase
};

// The lines a member sends after its g-th reconnection (g >= 1): another
// text than before, so that the events tell old lines from new.
std::string LineOfGeneration(const std::string& line, int generation) {
  return generation == 0 ? line : "1d6+" + std::to_string(generation);
}

// The value of "key":"..." or "key":123 in `json`; "" when absent.
std::string Field(const std::string& json, const std::string& key) {
  std::string k = "\"" + key + "\":";
  std::size_t at = json.find(k);
  if (at == std::string::npos) return "";
  at += k.size();
  if (at < json.size() && json[at] == '"') {
    std::size_t end = json.find('"', at + 1);
    return json.substr(at + 1, end - at - 1);
  }
  std::size_t end = json.find_first_of(",}", at);
  return json.substr(at, end - at);
}

// One HTTP request; the answer's body ("" if it failed).
std::string Call(http::verb verb, int port, const std::string& target,
                 const std::string& body, const std::string& bearer = "") {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::error_code ec;
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"),
                               static_cast<unsigned short>(port)),
                 ec);
  if (ec) return "";
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  if (!bearer.empty()) req.set(http::field::authorization, "Bearer " + bearer);
  if (verb == http::verb::post) {
    req.set(http::field::content_type, "application/json");
    req.body() = body;
  }
  req.prepare_payload();
  http::write(stream, req, ec);
  if (ec) return "";
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res, ec);
  if (ec) return "";
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return res.body();
}

std::string Post(int port, const std::string& target, const std::string& body) {
  return Call(http::verb::post, port, target, body);
}

// A process's CPU seconds so far, user and system.
double CpuSeconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::atof(f.c_str());
    if (i == 15) stime = std::atof(f.c_str());
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// "VmHWM" or "VmRSS" of a process, in MB.
double MemoryMb(int pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) {
      return std::atof(line.c_str() + key.size() + 1) / 1024.0;
    }
  }
  return 0;
}

double SumCpu(const std::vector<int>& pids) {
  double s = 0;
  for (int pid : pids) s += CpuSeconds(pid);
  return s;
}
double SumMemoryMb(const std::vector<int>& pids, const std::string& key) {
  double s = 0;
  for (int pid : pids) s += MemoryMb(pid, key);
  return s;
}

struct Room;

// What the run shares: the ports, and the failover's clock.
struct Run {
  std::vector<int> ports;
  bool reconnect = false;  // come back after a socket ends, else report it
  Clock::time_point killed{};
  bool has_killed = false;
};
Run run;

// One member's WebSocket, across its reconnections.
class Member : public std::enable_shared_from_this<Member> {
 public:
  using Socket = websocket::stream<beast::tcp_stream>;
  Member(net::io_context& ioc, Room* room, std::string id, std::string token,
         std::size_t port_index)
      : ioc_(ioc), room_(room), id_(std::move(id)), token_(std::move(token)),
        port_index_(port_index) {}

  void Open(const std::function<void(bool)>& ready);
  void SendLine(const std::string& line);
  // Its own line `text` came back: the time it was sent, or nothing if no
  // line of that text is out.
  bool Answered(const std::string& text, Clock::time_point* sent_at);
  // An event reached this member.
  void Got(int64_t seq);
  const std::string& id() const { return id_; }
  void ClearOutstanding() {
    sent_.clear();
    limbo_.clear();
    limbo_texts_.clear();
  }

  // For the failover's count.
  std::vector<int64_t> seqs;  // every event's seq, as they came
  double longest_gap_ms = 0;
  std::vector<double> reconnect_ms;  // from the kill to each welcome
  int64_t limbo_committed = 0;       // lines out when its socket ended...
  int64_t limbo_total = 0;           // ...committed, of all of them
  int64_t limbo_left() const { return static_cast<int64_t>(limbo_.size()); }
  // Lines sent on this connection (or waiting for one) not yet answered.
  int64_t outstanding() const { return static_cast<int64_t>(sent_.size()); }

 private:
  void Connect(int tries);
  void Read(int conn);
  void Write();
  void Lost(int conn);

  net::io_context& ioc_;
  std::shared_ptr<Socket> ws_;
  int conn_ = 0;  // which connection ws_ is; old handlers see another
  bool open_ = false;
  Room* room_;
  std::string id_, token_;
  std::size_t port_index_;
  int generation_ = 0;
  std::string line_;  // the text of generation 0
  std::deque<Clock::time_point> sent_;   // this generation's lines out
  std::deque<std::string> limbo_texts_;  // lines out when a socket ended
  std::deque<Clock::time_point> limbo_;
  beast::flat_buffer buffer_;
  std::deque<std::string> out_;
  bool writing_ = false;
  std::function<void(bool)> ready_;
  Clock::time_point last_event_{};
};

struct Pending {
  Clock::time_point sent;
  int seen = 0;
};

struct Room {
  std::string id, gm;
  std::vector<std::shared_ptr<Member>> members;
  std::map<int64_t, Pending> pending;  // by seq: lines not yet with everyone
};

struct Latency {
  Clock::time_point sent;
  double ms;
};

struct Totals {
  std::vector<Latency> latencies;
  int64_t errors = 0;
  std::string last_error;
};
Totals totals;

void Seen(Room* room, Member* to, const std::string& message) {
  if (Field(message, "type") == "error") {
    ++totals.errors;
    totals.last_error = Field(message, "code");
    return;
  }
  if (Field(message, "type") != "event") return;
  int64_t seq = std::atoll(Field(message, "seq").c_str());
  to->Got(seq);
  if (Field(message, "kind") != "line") return;
  auto it = room->pending.find(seq);
  if (it == room->pending.end()) {
    // The first member to see it: the line is the oldest of that text its
    // sender has out, since a client's lines are answered in order.
    std::string from = Field(message, "member");
    Member* sender = nullptr;
    for (auto& m : room->members) {
      if (m->id() == from) sender = m.get();
    }
    Clock::time_point sent_at;
    if (sender == nullptr || !sender->Answered(Field(message, "line"), &sent_at)) {
      return;
    }
    it = room->pending.emplace(seq, Pending{sent_at, 0}).first;
  }
  if (++it->second.seen == static_cast<int>(room->members.size())) {
    std::chrono::duration<double, std::milli> ms = Clock::now() - it->second.sent;
    totals.latencies.push_back({it->second.sent, ms.count()});
    room->pending.erase(it);
  }
}

void Member::Open(const std::function<void(bool)>& ready) {
  ready_ = ready;
  Connect(0);
}

void Member::Connect(int tries) {
  auto self = shared_from_this();
  const int port = run.ports[port_index_];
  ws_ = std::make_shared<Socket>(ioc_);
  const int conn = ++conn_;
  auto ws = ws_;
  tcp::endpoint at(net::ip::make_address("127.0.0.1"),
                   static_cast<unsigned short>(port));
  // Refused or failed: the next port, after a pause once all were tried.
  auto retry = [self, tries] {
    if (!self->ready_ && !run.reconnect) return;
    if (self->ready_ && !run.reconnect) return self->ready_(false);
    self->port_index_ = (self->port_index_ + 1) % run.ports.size();
    if ((tries + 1) % run.ports.size() != 0) return self->Connect(tries + 1);
    auto timer = std::make_shared<net::steady_timer>(self->ioc_);
    timer->expires_after(std::chrono::milliseconds(50));
    timer->async_wait([self, timer, tries](beast::error_code) {
      self->Connect(tries + 1);
    });
  };
  beast::get_lowest_layer(*ws).async_connect(
      at, [self, ws, conn, port, retry](beast::error_code ec) {
        if (conn != self->conn_) return;
        if (ec) return retry();
        std::string host = "127.0.0.1:" + std::to_string(port);
        ws->set_option(websocket::stream_base::decorator(
            [host](websocket::request_type& req) {
              req.set(http::field::origin, "http://" + host);
            }));
        ws->async_handshake(
            host, "/api/rooms/" + self->room_->id + "/socket",
            [self, ws, conn, retry](beast::error_code ec) {
              if (conn != self->conn_) return;
              if (ec) return retry();
              const int64_t after = self->seqs.empty() ? 0 : self->seqs.back();
              self->out_.push_front("{\"type\":\"hello\",\"token\":\"" +
                                    self->token_ + "\",\"after\":" +
                                    std::to_string(after) + "}");
              self->open_ = true;
              self->writing_ = false;
              self->Write();
              self->Read(conn);
            });
      });
}

void Member::SendLine(const std::string& line) {
  line_ = line;
  sent_.push_back(Clock::now());
  out_.push_back("{\"type\":\"line\",\"text\":\"" +
                 LineOfGeneration(line, generation_) + "\"}");
  // Away, it waits for the next connection, as a page's input would.
  if (open_ && !writing_) Write();
}

bool Member::Answered(const std::string& text, Clock::time_point* sent_at) {
  // Lines out when a socket ended come back, if they were committed,
  // before anything sent since: the oldest first, and a prefix of them (a
  // client's lines are run one after another).
  if (!limbo_texts_.empty() && text == limbo_texts_.front()) {
    *sent_at = limbo_.front();
    limbo_.pop_front();
    limbo_texts_.pop_front();
    ++limbo_committed;
    return true;
  }
  if (sent_.empty()) return false;
  *sent_at = sent_.front();
  sent_.pop_front();
  return true;
}

void Member::Got(int64_t seq) {
  const Clock::time_point now = Clock::now();
  if (run.reconnect && last_event_ != Clock::time_point{}) {
    std::chrono::duration<double, std::milli> gap = now - last_event_;
    longest_gap_ms = std::max(longest_gap_ms, gap.count());
  }
  last_event_ = now;
  if (run.reconnect) {
    seqs.push_back(seq);
  } else if (seqs.empty()) {
    seqs.push_back(seq);
  } else {
    seqs.back() = seq;  // only the last matters without a failover
  }
}

void Member::Write() {
  if (out_.empty() || !open_) return;
  writing_ = true;
  ws_->text(true);
  auto self = shared_from_this();
  const int conn = conn_;
  ws_->async_write(net::buffer(out_.front()),
                   [self, ws = ws_, conn](beast::error_code ec, std::size_t) {
                     if (conn != self->conn_) return;
                     self->writing_ = false;
                     if (ec) return self->Lost(conn);
                     self->out_.pop_front();
                     self->Write();
                   });
}

// The connection `conn` ended: without a failover, say so; with one, the
// lines out wait for the events to tell whether they were committed, and
// the member comes back through the next port.
void Member::Lost(int conn) {
  if (conn != conn_ || !open_) return;
  open_ = false;
  if (!run.reconnect) return;
  for (const Clock::time_point& t : sent_) {
    limbo_.push_back(t);
    limbo_texts_.push_back(LineOfGeneration(line_, generation_));
    ++limbo_total;
  }
  sent_.clear();
  out_.clear();  // unsent lines are in limbo too: they will never come back
  ++generation_;
  port_index_ = (port_index_ + 1) % run.ports.size();
  Connect(0);
}

void Member::Read(int conn) {
  auto self = shared_from_this();
  ws_->async_read(buffer_, [self, ws = ws_, conn](beast::error_code ec,
                                                   std::size_t) {
    if (conn != self->conn_) return;
    if (ec) {
      if (!run.reconnect) {
        std::fprintf(stderr, "table_load: a socket ended: %s\n",
                     ec.message().c_str());
      }
      return self->Lost(conn);
    }
    std::string m = beast::buffers_to_string(self->buffer_.data());
    self->buffer_.consume(self->buffer_.size());
    if (Field(m, "type") == "welcome") {
      if (self->ready_) {
        auto ready = std::move(self->ready_);
        self->ready_ = nullptr;
        ready(true);
      } else if (run.has_killed) {
        std::chrono::duration<double, std::milli> ms = Clock::now() - run.killed;
        self->reconnect_ms.push_back(ms.count());
      }
    } else {
      Seen(self->room_, self.get(), m);
    }
    self->Read(conn);
  });
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

std::vector<int> IntList(const std::string& v) {
  std::vector<int> list;
  std::istringstream in(v);
  std::string r;
  while (std::getline(in, r, ',')) {
    if (!r.empty()) list.push_back(std::atoi(r.c_str()));
  }
  return list;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--port" || k == "--ports") o->ports = IntList(v);
    else if (k == "--pid" || k == "--pids") o->pids = IntList(v);
    else if (k == "--rooms") o->rooms = std::atoi(v.c_str());
    else if (k == "--members") o->members = std::atoi(v.c_str());
    else if (k == "--seconds") o->seconds = std::atoi(v.c_str());
    else if (k == "--line") o->line = v;
    else if (k == "--rates") o->rates = IntList(v);
    else if (k == "--kill") o->kill = std::atoi(v.c_str());
    else if (k == "--kill-at") o->kill_at = std::atof(v.c_str());
    else return false;
  }
  const int n = static_cast<int>(o->ports.size());
  return !o->pids.empty() && o->pids.size() == o->ports.size() &&
         o->rooms > 0 && o->members > 0 && o->kill < n &&
         (o->kill < 0 || (n > 1 && o->rates.size() == 1));
}

// Runs `ioc` for `seconds`, calling `tick` every millisecond.
void RunFor(net::io_context& ioc, double seconds,
            const std::function<void(double)>& tick) {
  net::steady_timer timer(ioc);
  const auto start = Clock::now();
  std::function<void(beast::error_code)> step = [&](beast::error_code) {
    std::chrono::duration<double> t = Clock::now() - start;
    if (t.count() >= seconds) return;
    if (tick) tick(t.count());
    timer.expires_after(std::chrono::milliseconds(1));
    timer.async_wait(step);
  };
  step({});
  ioc.restart();
  ioc.run_until(start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(seconds + 0.01)));
}

// The last seq of `room` in the store and how many events it holds, from
// the transcript as `port`'s process serves it; false if it did not answer.
bool Stored(int port, const Room& room, int64_t* last, int64_t* count) {
  std::string body = Call(http::verb::get, port,
                          "/api/rooms/" + room.id + "/transcript.json", "",
                          room.gm);
  const std::string key = "\"seq\":";
  std::size_t at = body.rfind(key);
  if (at == std::string::npos) return false;
  *last = std::atoll(body.c_str() + at + key.size());
  *count = 0;
  for (std::size_t i = body.find(key); i != std::string::npos;
       i = body.find(key, i + 1)) {
    ++*count;
  }
  return true;
}

// After a failover phase: each member's seqs against the store's, and the
// figures of the kill.
void ReportFailover(const Options& o, std::vector<Room>& rooms) {
  const int survivor = (o.kill + 1) % static_cast<int>(o.ports.size());
  int64_t members = 0, exact = 0, lost = 0, twice = 0, rooms_bad = 0;
  int64_t limbo_total = 0, limbo_committed = 0, limbo_left = 0;
  std::vector<double> reconnects, gaps;
  for (Room& room : rooms) {
    int64_t last = 0, count = 0;
    if (!Stored(o.ports[static_cast<std::size_t>(survivor)], room, &last, &count) ||
        count != last) {
      ++rooms_bad;  // the store's own seqs are not 1..last
    }
    for (auto& m : room.members) {
      ++members;
      // What it got, against 1..last: missing seqs and seqs twice.
      std::vector<int> times(static_cast<std::size_t>(last + 1), 0);
      int64_t beyond = 0;
      for (int64_t s : m->seqs) {
        if (s >= 1 && s <= last) {
          ++times[static_cast<std::size_t>(s)];
        } else {
          ++beyond;
        }
      }
      int64_t missing = 0, doubled = beyond;
      for (int64_t s = 1; s <= last; ++s) {
        if (times[static_cast<std::size_t>(s)] == 0) ++missing;
        if (times[static_cast<std::size_t>(s)] > 1) ++doubled;
      }
      lost += missing;
      twice += doubled;
      if (missing == 0 && doubled == 0) ++exact;
      gaps.push_back(m->longest_gap_ms);
      for (double ms : m->reconnect_ms) reconnects.push_back(ms);
      limbo_total += m->limbo_total;
      limbo_committed += m->limbo_committed;
      limbo_left += m->limbo_left();
    }
  }
  std::vector<double> all, after_kill;
  for (const Latency& l : totals.latencies) {
    all.push_back(l.ms);
    std::chrono::duration<double> since = l.sent - run.killed;
    if (since.count() >= 0 && since.count() < 10) after_kill.push_back(l.ms);
  }
  std::printf("failover: killed process %d of %zu at %.0f s\n", o.kill,
              o.ports.size(), o.kill_at);
  std::printf("  latency, whole run:       p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu lines)\n",
              Percentile(all, 0.5), Percentile(all, 0.99), Percentile(all, 1.0),
              all.size());
  std::printf("  latency, 10 s after kill: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu lines)\n",
              Percentile(after_kill, 0.5), Percentile(after_kill, 0.99),
              Percentile(after_kill, 1.0), after_kill.size());
  std::printf("  longest gap between two events of a member's room: %.0f ms "
              "(p99 of members %.0f ms)\n",
              Percentile(gaps, 1.0), Percentile(gaps, 0.99));
  std::printf("  reconnected: %zu members; kill to welcome p50 %.0f ms, p99 %.0f "
              "ms, max %.0f ms\n",
              reconnects.size(), Percentile(reconnects, 0.5),
              Percentile(reconnects, 0.99), Percentile(reconnects, 1.0));
  std::printf("  lines out when their socket ended: %lld, of which committed "
              "%lld, never committed %lld\n",
              static_cast<long long>(limbo_total),
              static_cast<long long>(limbo_committed),
              static_cast<long long>(limbo_left));
  std::printf("  members whose seqs are the store's exactly: %lld of %lld; "
              "events lost %lld, got twice %lld; rooms whose store is not "
              "1..last: %lld\n",
              static_cast<long long>(exact), static_cast<long long>(members),
              static_cast<long long>(lost), static_cast<long long>(twice),
              static_cast<long long>(rooms_bad));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: table_load --port P --pid PID [--rooms N] [--members N]"
                 " [--rates R,R] [--seconds S] [--line TEXT]\n"
                 "       table_load --ports P,P --pids PID,PID ..."
                 " [--kill I --kill-at S (one rate)]\n");
    return 2;
  }
  run.ports = o.ports;
  run.reconnect = o.kill >= 0;
  const std::size_t n = o.ports.size();
  net::io_context ioc;
  std::vector<Room> rooms(static_cast<std::size_t>(o.rooms));
  std::size_t next_port = 0;
  for (int r = 0; r < o.rooms; ++r) {
    const int port = o.ports[static_cast<std::size_t>(r) % n];
    std::string made = Post(port, "/api/rooms", "{\"name\":\"load\"}");
    rooms[r].id = Field(made, "room");
    rooms[r].gm = Field(made, "gm_token");
    std::string invite = Field(made, "invite_token");
    for (int m = 0; m < o.members; ++m) {
      std::string joined =
          Post(port, "/api/rooms/" + rooms[r].id + "/members",
               "{\"invite_token\":\"" + invite + "\",\"name\":\"m" +
                   std::to_string(m) + "\"}");
      rooms[r].members.push_back(std::make_shared<Member>(
          ioc, &rooms[r], Field(joined, "member"), Field(joined, "token"),
          next_port++ % n));
      if (rooms[r].members.back()->id().empty()) {
        std::fprintf(stderr, "table_load: join refused: %s\n", joined.c_str());
        return 1;
      }
    }
  }
  int ready = 0, failed = 0;
  const int all = o.rooms * o.members;
  for (Room& room : rooms) {
    for (auto& m : room.members) {
      m->Open([&](bool ok) { ok ? ++ready : ++failed; });
    }
  }
  RunFor(ioc, 60, [&](double) {
    if (ready + failed == all) ioc.stop();
  });
  if (ready != all) {
    std::fprintf(stderr, "table_load: %d of %d members connected\n", ready, all);
    return 1;
  }
  RunFor(ioc, 2, nullptr);  // the join events come in
  std::printf("connected: %d members in %d rooms on %zu process(es); server "
              "VmRSS %.1f MB, VmHWM %.1f MB\n",
              all, o.rooms, n, SumMemoryMb(o.pids, "VmRSS"),
              SumMemoryMb(o.pids, "VmHWM"));
  std::printf("%8s %8s %9s %8s %8s %8s %7s %6s %9s\n", "rate/s", "sent",
              "complete", "p50 ms", "p99 ms", "max ms", "cpu %", "errors",
              "VmHWM MB");
  std::fflush(stdout);

  for (int rate : o.rates) {
    totals = Totals{};
    for (Room& room : rooms) {
      room.pending.clear();
      for (auto& m : room.members) m->ClearOutstanding();
    }
    double cpu0 = SumCpu(o.pids);
    double cpu_at_kill = 0;
    auto wall0 = Clock::now();
    int64_t sent = 0;
    // Member i of the whole run sends the i-th line of each round; rooms
    // take turns, so the lines of one room are spread over the period.
    RunFor(ioc, o.seconds, [&](double t) {
      if (o.kill >= 0 && !run.has_killed && t >= o.kill_at) {
        const int victim = o.pids[static_cast<std::size_t>(o.kill)];
        cpu_at_kill = CpuSeconds(victim);
        ::kill(victim, SIGKILL);
        run.killed = Clock::now();
        run.has_killed = true;
      }
      int64_t due = static_cast<int64_t>(t * rate);
      for (; sent < due; ++sent) {
        int64_t i = sent % all;
        Room& room = rooms[static_cast<std::size_t>(i % o.rooms)];
        room.members[static_cast<std::size_t>((i / o.rooms) % o.members)]
            ->SendLine(o.line);
      }
    });
    std::chrono::duration<double> wall = Clock::now() - wall0;
    double cpu = (SumCpu(o.pids) + cpu_at_kill - cpu0) / wall.count() * 100;
    // The last lines come back (after a failover, the moved runs' too),
    // and a backlog drains before the next rate begins: up to a minute.
    RunFor(ioc, run.reconnect ? 8 : 3, nullptr);
    int64_t unfinished = 0;
    for (int waited = 0; waited < 60; ++waited) {
      unfinished = 0;
      for (Room& room : rooms) {
        for (auto& m : room.members) unfinished += m->outstanding();
      }
      if (unfinished == 0) break;
      RunFor(ioc, 1, nullptr);
    }
    std::vector<double> ms;
    for (const Latency& l : totals.latencies) ms.push_back(l.ms);
    std::printf("%8d %8lld %9zu %8.1f %8.1f %8.1f %7.0f %6lld %9.1f%s%s\n", rate,
                static_cast<long long>(sent), ms.size(), Percentile(ms, 0.5),
                Percentile(ms, 0.99), Percentile(ms, 1.0), cpu, static_cast<long long>(totals.errors),
                SumMemoryMb(o.pids, "VmHWM"),
                totals.errors ? "  last error: " : "", totals.last_error.c_str());
    if (unfinished > 0) {
      std::printf("         %lld lines still unanswered a minute after the "
                  "phase\n", static_cast<long long>(unfinished));
    }
    std::fflush(stdout);
    if (o.kill >= 0) ReportFailover(o, rooms);
    // Past a second, the higher rates only pile up a longer queue.
    if (Percentile(ms, 0.99) > 1000 && rate != o.rates.back()) {
      std::printf("         higher rates skipped: p99 over 1 s\n");
      break;
    }
  }
  return 0;
}
