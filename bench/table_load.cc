// table_load: a load generator for nuruka-table over its documented API
// (doc/table-api.md), on 127.0.0.1.  Not a test: it measures and prints.
//
// It creates --rooms rooms with --members members each through HTTP, opens
// every member's WebSocket and says hello, prints the server's memory with
// all of them connected, then runs one phase per rate of --rates: every
// member sends a line in turn, spread evenly so that the whole room server
// gets RATE lines a second, for --seconds.  A line's latency runs from its
// send until the last member of its room has its event.  Per phase it
// prints the lines sent and completed, p50, p99 and max latency, and the
// server's CPU (from /proc/PID/stat) and peak memory (VmHWM).
//
//   table_load --port P --pid PID [--rooms 200] [--members 5]
//              [--rates 500,1000] [--seconds 60] [--line 2d6+3]
//
// One thread: it shares the machine with the server, so it does little
// per message (no JSON parser: it looks for the three fields it needs).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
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
  int port = 8018;
  int pid = 0;
  int rooms = 200;
  int members = 5;
  std::vector<int> rates = {500};
  int seconds = 60;
  std::string line = "2d6+3";
};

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

std::string Post(int port, const std::string& target, const std::string& body) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"),
                               static_cast<unsigned short>(port)));
  http::request<http::string_body> req{http::verb::post, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  req.set(http::field::content_type, "application/json");
  req.body() = body;
  req.prepare_payload();
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res);
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return res.body();
}

// The server's CPU seconds so far, user and system.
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

// "VmHWM" or "VmRSS" of the server, in MB.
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

struct Room;

// One member's WebSocket.
class Member : public std::enable_shared_from_this<Member> {
 public:
  Member(net::io_context& ioc, Room* room, std::string id, std::string token)
      : ws_(ioc), room_(room), id_(std::move(id)), token_(std::move(token)) {}

  void Open(int port, const std::function<void(bool)>& ready);
  void SendLine(const std::string& text);
  const std::string& id() const { return id_; }
  std::deque<Clock::time_point> sent;  // lines sent, not yet seen back

 private:
  void Read();
  void Write();

  websocket::stream<beast::tcp_stream> ws_;
  Room* room_;
  std::string id_, token_;
  beast::flat_buffer buffer_;
  std::deque<std::string> out_;
  bool writing_ = false;
  std::function<void(bool)> ready_;
};

struct Pending {
  Clock::time_point sent;
  int seen = 0;
};

struct Room {
  std::string id;
  std::vector<std::shared_ptr<Member>> members;
  std::map<int64_t, Pending> pending;  // by seq: lines not yet with everyone
};

struct Totals {
  std::vector<double> latencies_ms;
  int64_t errors = 0;
  std::string last_error;
};
Totals totals;

void Seen(Room* room, const std::string& message) {
  if (Field(message, "type") == "error") {
    ++totals.errors;
    totals.last_error = Field(message, "code");
    return;
  }
  if (Field(message, "type") != "event" || Field(message, "kind") != "line") return;
  int64_t seq = std::atoll(Field(message, "seq").c_str());
  auto it = room->pending.find(seq);
  if (it == room->pending.end()) {
    // The first member to see it: the line is the oldest its sender has
    // out, since a client's lines are answered in order.
    std::string from = Field(message, "member");
    Member* sender = nullptr;
    for (auto& m : room->members) {
      if (m->id() == from) sender = m.get();
    }
    if (sender == nullptr || sender->sent.empty()) return;
    it = room->pending.emplace(seq, Pending{sender->sent.front(), 0}).first;
    sender->sent.pop_front();
  }
  if (++it->second.seen == static_cast<int>(room->members.size())) {
    std::chrono::duration<double, std::milli> ms = Clock::now() - it->second.sent;
    totals.latencies_ms.push_back(ms.count());
    room->pending.erase(it);
  }
}

void Member::Open(int port, const std::function<void(bool)>& ready) {
  ready_ = ready;
  auto self = shared_from_this();
  tcp::endpoint at(net::ip::make_address("127.0.0.1"),
                   static_cast<unsigned short>(port));
  beast::get_lowest_layer(ws_).async_connect(at, [self, port](beast::error_code ec) {
    if (ec) return self->ready_(false);
    std::string host = "127.0.0.1:" + std::to_string(port);
    self->ws_.set_option(websocket::stream_base::decorator(
        [host](websocket::request_type& req) {
          req.set(http::field::origin, "http://" + host);
        }));
    self->ws_.async_handshake(
        host, "/api/rooms/" + self->room_->id + "/socket",
        [self](beast::error_code ec) {
          if (ec) return self->ready_(false);
          self->out_.push_back("{\"type\":\"hello\",\"token\":\"" + self->token_ +
                               "\",\"after\":0}");
          self->Write();
          self->Read();
        });
  });
}

void Member::SendLine(const std::string& text) {
  sent.push_back(Clock::now());
  out_.push_back("{\"type\":\"line\",\"text\":\"" + text + "\"}");
  if (!writing_) Write();
}

void Member::Write() {
  if (out_.empty()) return;
  writing_ = true;
  ws_.text(true);
  auto self = shared_from_this();
  ws_.async_write(net::buffer(out_.front()),
                  [self](beast::error_code ec, std::size_t) {
                    self->writing_ = false;
                    if (ec) return;
                    self->out_.pop_front();
                    self->Write();
                  });
}

void Member::Read() {
  auto self = shared_from_this();
  ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
    if (ec) {
      std::fprintf(stderr, "table_load: a socket ended: %s\n", ec.message().c_str());
      return;
    }
    std::string m = beast::buffers_to_string(self->buffer_.data());
    self->buffer_.consume(self->buffer_.size());
    if (self->ready_ && Field(m, "type") == "welcome") {
      auto ready = std::move(self->ready_);
      self->ready_ = nullptr;
      ready(true);
    } else {
      Seen(self->room_, m);
    }
    self->Read();
  });
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--port") o->port = std::atoi(v.c_str());
    else if (k == "--pid") o->pid = std::atoi(v.c_str());
    else if (k == "--rooms") o->rooms = std::atoi(v.c_str());
    else if (k == "--members") o->members = std::atoi(v.c_str());
    else if (k == "--seconds") o->seconds = std::atoi(v.c_str());
    else if (k == "--line") o->line = v;
    else if (k == "--rates") {
      o->rates.clear();
      std::istringstream in(v);
      std::string r;
      while (std::getline(in, r, ',')) {
        if (!r.empty()) o->rates.push_back(std::atoi(r.c_str()));
      }
    } else {
      return false;
    }
  }
  return o->pid > 0 && o->rooms > 0 && o->members > 0;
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

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: table_load --port P --pid PID [--rooms N] [--members N]"
                 " [--rates R,R] [--seconds S] [--line TEXT]\n");
    return 2;
  }
  net::io_context ioc;
  std::vector<Room> rooms(static_cast<std::size_t>(o.rooms));
  for (int r = 0; r < o.rooms; ++r) {
    std::string made = Post(o.port, "/api/rooms", "{\"name\":\"load\"}");
    rooms[r].id = Field(made, "room");
    std::string invite = Field(made, "invite_token");
    for (int m = 0; m < o.members; ++m) {
      std::string joined =
          Post(o.port, "/api/rooms/" + rooms[r].id + "/members",
               "{\"invite_token\":\"" + invite + "\",\"name\":\"m" +
                   std::to_string(m) + "\"}");
      rooms[r].members.push_back(std::make_shared<Member>(
          ioc, &rooms[r], Field(joined, "member"), Field(joined, "token")));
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
      m->Open(o.port, [&](bool ok) { ok ? ++ready : ++failed; });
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
  std::printf("connected: %d members in %d rooms; server VmRSS %.1f MB, "
              "VmHWM %.1f MB\n",
              all, o.rooms, MemoryMb(o.pid, "VmRSS"), MemoryMb(o.pid, "VmHWM"));
  std::printf("%8s %8s %9s %8s %8s %8s %7s %6s %9s\n", "rate/s", "sent",
              "complete", "p50 ms", "p99 ms", "max ms", "cpu %", "errors",
              "VmHWM MB");
  std::fflush(stdout);

  for (int rate : o.rates) {
    totals = Totals{};
    for (Room& room : rooms) {
      room.pending.clear();
      for (auto& m : room.members) m->sent.clear();
    }
    double cpu0 = CpuSeconds(o.pid);
    auto wall0 = Clock::now();
    int64_t sent = 0;
    // Member i of the whole run sends the i-th line of each round; rooms
    // take turns, so the lines of one room are spread over the period.
    RunFor(ioc, o.seconds, [&](double t) {
      int64_t due = static_cast<int64_t>(t * rate);
      for (; sent < due; ++sent) {
        int64_t i = sent % all;
        Room& room = rooms[static_cast<std::size_t>(i % o.rooms)];
        room.members[static_cast<std::size_t>((i / o.rooms) % o.members)]
            ->SendLine(o.line);
      }
    });
    std::chrono::duration<double> wall = Clock::now() - wall0;
    double cpu = (CpuSeconds(o.pid) - cpu0) / wall.count() * 100;
    RunFor(ioc, 3, nullptr);  // the last lines come back
    std::printf("%8d %8lld %9zu %8.1f %8.1f %8.1f %7.0f %6lld %9.1f%s%s\n", rate,
                static_cast<long long>(sent), totals.latencies_ms.size(),
                Percentile(totals.latencies_ms, 0.5),
                Percentile(totals.latencies_ms, 0.99),
                Percentile(totals.latencies_ms, 1.0), cpu,
                static_cast<long long>(totals.errors), MemoryMb(o.pid, "VmHWM"),
                totals.errors ? "  last error: " : "", totals.last_error.c_str());
    std::fflush(stdout);
  }
  return 0;
}
