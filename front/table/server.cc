#include "front/table/server.h"

#include <signal.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "front/table/protocol.h"
#include "front/table/room_service.h"

namespace nuruka {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Message = std::shared_ptr<const std::string>;
using StringResponse = http::response<http::string_body>;

// A page of events sent to a session that is catching up: at most this
// many, and no more once this many bytes are in it (one event may pass it:
// the rooms cap one line's output).
constexpr int kPageEvents = 16;
constexpr std::size_t kPageBytes = 256 * 1024;
constexpr int kTranscriptPage = 500;
constexpr std::size_t kMaxHeaderBytes = 8 * 1024;

// Every answer's headers: nothing of ours is framed, sniffed or refers on.
template <class Body>
void SecurityHeaders(http::response<Body>* res) {
  res->set(http::field::server, "nuruka-table");
  res->set("X-Content-Type-Options", "nosniff");
  res->set("X-Frame-Options", "DENY");
  res->set("Referrer-Policy", "no-referrer");
}

StringResponse Json(http::status status, std::string body) {
  StringResponse res{status, 11};
  SecurityHeaders(&res);
  res.set(http::field::content_type, "application/json");
  res.set(http::field::cache_control, "no-store");
  res.set("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'");
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

StringResponse JsonError(http::status status, std::string_view code,
                         std::string_view message) {
  return Json(status, ErrorJson(code, message));
}

http::status StatusOf(Refusal r) {
  switch (r) {
    case Refusal::kOk: return http::status::ok;
    case Refusal::kNoSuchRoom:
    case Refusal::kNoSuchEvent:
    case Refusal::kNoSuchMember: return http::status::not_found;
    case Refusal::kBadToken: return http::status::unauthorized;
    case Refusal::kNotGameMaster: return http::status::forbidden;
    case Refusal::kRoomClosed: return http::status::conflict;
    case Refusal::kTooManyRooms:
    case Refusal::kTooManyMembers: return http::status::forbidden;
    case Refusal::kBadName:
    case Refusal::kBadLine:
    case Refusal::kTooMuchWork: return http::status::bad_request;
    case Refusal::kRateLimited: return http::status::too_many_requests;
    case Refusal::kFilesFull: return http::status::insufficient_storage;
    case Refusal::kStoreFailed: return http::status::internal_server_error;
  }
  return http::status::internal_server_error;
}

StringResponse RefusalResponse(Refusal r) {
  return JsonError(StatusOf(r), RefusalCode(r), RefusalMessage(r));
}

std::string RefusalJson(Refusal r) {
  return ErrorJson(RefusalCode(r), RefusalMessage(r));
}

// Room and member ids are ours (URL-safe base64); anything else in a path
// names nothing, and is refused before it reaches the rooms.
bool IsId(std::string_view s) {
  if (s.empty() || s.size() > kMaxIdBytes) return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoding of one path segment; false on a bad escape, "/" or NUL.
bool DecodeSegment(std::string_view in, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      if (i + 2 >= in.size()) return false;
      int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '/' || c == '\0') return false;
    out->push_back(c);
  }
  return true;
}

// The path of `target` (the query dropped) cut at its slashes, each part
// decoded.  false when a part cannot be.
bool PathSegments(std::string_view target, std::vector<std::string>* parts) {
  target = target.substr(0, target.find('?'));
  parts->clear();
  if (target.empty() || target[0] != '/') return false;
  std::size_t start = 1;
  while (start <= target.size()) {
    std::size_t end = target.find('/', start);
    if (end == std::string_view::npos) end = target.size();
    std::string part;
    if (!DecodeSegment(target.substr(start, end - start), &part)) return false;
    parts->push_back(std::move(part));
    start = end + 1;
  }
  return true;
}

std::string BearerToken(const http::request<http::string_body>& req) {
  std::string_view value = req[http::field::authorization];
  constexpr std::string_view kBearer = "Bearer ";
  if (value.size() <= kBearer.size() || value.substr(0, kBearer.size()) != kBearer) {
    return "";
  }
  value.remove_prefix(kBearer.size());
  if (value.size() > kMaxTokenBytes) return "";
  return std::string(value);
}

// The Host header when it is a plain host[:port], else "".
std::string CleanHost(std::string_view host) {
  if (host.empty() || host.size() > 255) return "";
  for (char c : host) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' ||
              c == '[' || c == ']';
    if (!ok) return "";
  }
  return std::string(host);
}

// A name for Content-Disposition: the file's own when it is plain.
std::string DownloadName(const std::string& name) {
  if (name.empty() || name.size() > 128) return "file";
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return "file";
  }
  return name;
}

const char* ContentType(std::string_view path) {
  static const struct {
    const char* ending;
    const char* type;
  } kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
  };
  for (const auto& t : kTypes) {
    std::string_view ending = t.ending;
    if (path.size() >= ending.size() &&
        path.substr(path.size() - ending.size()) == ending) {
      return t.type;
    }
  }
  return "application/octet-stream";
}

}  // namespace

// The sessions and the state they share; in a namespace of their own
// rather than an anonymous one, since Server::Impl holds the state.
namespace server_internal {

class WsSession;
class HttpSession;

// The shared state: the rooms, who is connected to which room, and the
// names that events carry.  Everything but the constructor, Start* and
// Post runs on the engine thread.
class ServerState {
 public:
  ServerState(RoomService* rooms, const ServerOptions& options,
              net::io_context* engine)
      : rooms_(rooms), options_(options), engine_(engine) {}

  const ServerOptions& options() const { return options_; }

  template <class F>
  void Post(F&& f) {
    net::post(*engine_, std::forward<F>(f));
  }

  // Engine thread: a room's WebSocket clients.
  void Hello(const std::shared_ptr<WsSession>& s, const std::string& token,
             int64_t after);
  void Handle(const std::shared_ptr<WsSession>& s, const ClientMessage& m);
  void Drained(const std::shared_ptr<WsSession>& s);
  void Leave(const std::shared_ptr<WsSession>& s);
  void Clear() { hub_.clear(); }

  // Engine thread: the HTTP API.  `base` is the address the client used.
  StringResponse Api(const http::request<http::string_body>& req,
                     const std::vector<std::string>& path,
                     const std::string& base);

 private:
  void Pump(const std::shared_ptr<WsSession>& s);
  void Flush(const std::string& room);
  // Tells the room's clients who is connected now.
  void Presence(const std::string& room);
  void Kick(const std::string& room, const std::string& member,
            const EventRow& event);
  const std::string& NameOf(const std::string& room, const std::string& member);
  Refusal GameMaster(const std::string& room,
                     const http::request<http::string_body>& req, Caller* gm);
  StringResponse Transcript(const std::string& room,
                            const http::request<http::string_body>& req,
                            bool as_json);
  StringResponse Files(const std::string& room,
                       const http::request<http::string_body>& req,
                       const std::string& member, const std::string* name);

  RoomService* rooms_;
  const ServerOptions options_;
  net::io_context* engine_;
  std::map<std::string, std::set<std::shared_ptr<WsSession>>> hub_;
  std::map<std::string, std::map<std::string, std::string>> names_;
};

// One client of a room over WebSocket.  Its socket is used on its strand;
// the fields marked "engine" only on the engine thread.
class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket&& socket, ServerState* state, std::string room)
      : ws_(std::move(socket)), timer_(ws_.get_executor()), state_(state),
        room_(std::move(room)) {}

  const std::string& room() const { return room_; }

  void Start(http::request<http::string_body> req) {
    ws_.set_option(websocket::stream_base::timeout{
        state_->options().hello_timeout,  // handshake and close
        std::chrono::seconds(300), true});
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) {
          res.set(http::field::server, "nuruka-table");
        }));
    ws_.read_message_max(kMaxFrameBytes);
    ws_.async_accept(req, beast::bind_front_handler(&WsSession::OnAccept,
                                                    shared_from_this()));
  }

  // Any thread.  Queues `json`; past the queue's bounds the session ends.
  void Send(std::string json) {
    auto m = std::make_shared<const std::string>(std::move(json));
    net::post(ws_.get_executor(),
              [self = shared_from_this(), m] { self->Enqueue(m); });
  }
  // Any thread.  Queues a page of events and tells the engine once it has
  // all been sent (ServerState::Drained).
  void SendPage(std::vector<Message> page) {
    net::post(ws_.get_executor(), [self = shared_from_this(),
                                   page = std::move(page)] {
      self->page_pending_ = true;
      for (const Message& m : page) self->Enqueue(m);
    });
  }
  // Any thread.  Sends `json` after what is queued, then closes.
  void SendAndClose(std::string json) {
    auto m = std::make_shared<const std::string>(std::move(json));
    net::post(ws_.get_executor(), [self = shared_from_this(), m] {
      self->close_when_sent_ = true;
      self->Enqueue(m);
    });
  }
  // Any thread: the engine has answered the last message; read the next.
  void ReadNext() {
    net::post(ws_.get_executor(),
              [self = shared_from_this()] { self->DoRead(); });
  }

  // Engine thread only.
  Caller caller;
  bool authenticated = false;
  bool kicked = false;
  bool page_in_flight = false;
  int64_t cursor = 0;  // the last seq queued for this client

 private:
  void OnAccept(beast::error_code ec) {
    if (ec) return;
    timer_.expires_after(state_->options().hello_timeout);
    timer_.async_wait([self = shared_from_this()](beast::error_code e) {
      if (!e && !self->hello_seen_) {
        self->SendAndClose(ErrorJson("hello_timeout",
                                     "no hello came in time"));
      }
    });
    DoRead();
  }

  void DoRead() {
    if (closed_ || close_when_sent_) return;
    buffer_.clear();
    ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::OnRead,
                                                      shared_from_this()));
  }

  void OnRead(beast::error_code ec, std::size_t) {
    if (ec) {
      // A message past kMaxFrameBytes ends here too: Beast has already
      // sent the close frame "message too big".
      Gone();
      return;
    }
    if (!ws_.got_text()) {
      Refuse("bad_message", "messages must be text frames");
      return;
    }
    std::string frame = beast::buffers_to_string(buffer_.data());
    ClientMessage m;
    ProtocolError error;
    if (!ParseClientMessage(frame, &m, &error)) {
      Refuse(error.code, error.message);
      return;
    }
    bool hello = m.type == ClientMessage::Type::kHello;
    if (hello == hello_seen_) {
      Refuse("bad_message", hello ? "hello was already said"
                                  : "the first message must be hello");
      return;
    }
    auto self = shared_from_this();
    if (hello) {
      hello_seen_ = true;
      timer_.cancel();
      state_->Post([state = state_, self, token = std::move(m.token),
                    after = m.after] { state->Hello(self, token, after); });
    } else {
      state_->Post([state = state_, self, m = std::move(m)] {
        state->Handle(self, m);
      });
    }
  }

  // Answers a refused message: before hello the session ends, after it the
  // client may go on.
  void Refuse(std::string_view code, std::string_view message) {
    if (!hello_seen_) {
      close_when_sent_ = true;
      Enqueue(std::make_shared<const std::string>(ErrorJson(code, message)));
      return;
    }
    Enqueue(std::make_shared<const std::string>(ErrorJson(code, message)));
    DoRead();
  }

  void Enqueue(const Message& m) {
    if (closed_) return;
    queue_.push_back(m);
    queued_bytes_ += m->size();
    // Pages come only once the last has been sent, and a client has one
    // message answered at a time, so a queue this long means a client that
    // does not read: end it; it catches up by seq when it comes back.
    if (queue_.size() > state_->options().max_queue_messages ||
        queued_bytes_ > state_->options().max_queue_bytes + kPageBytes) {
      beast::get_lowest_layer(ws_).close();
      Gone();
      return;
    }
    if (!writing_) DoWrite();
  }

  void DoWrite() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(net::buffer(*queue_.front()),
                    beast::bind_front_handler(&WsSession::OnWrite,
                                              shared_from_this()));
  }

  void OnWrite(beast::error_code ec, std::size_t) {
    writing_ = false;
    if (ec) {
      Gone();
      return;
    }
    queued_bytes_ -= queue_.front()->size();
    queue_.pop_front();
    if (!queue_.empty()) {
      DoWrite();
      return;
    }
    if (page_pending_) {
      page_pending_ = false;
      state_->Post([state = state_, self = shared_from_this()] {
        state->Drained(self);
      });
    }
    if (close_when_sent_ && !closed_) {
      ws_.async_close(websocket::close_code::policy_error,
                      [self = shared_from_this()](beast::error_code) {
                        self->Gone();
                      });
    }
  }

  // The client is gone or being sent away: the engine forgets it.
  void Gone() {
    if (closed_) return;
    closed_ = true;
    timer_.cancel();
    queue_.clear();
    queued_bytes_ = 0;
    state_->Post([state = state_, self = shared_from_this()] {
      state->Leave(self);
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  net::steady_timer timer_;
  beast::flat_buffer buffer_;
  ServerState* state_;
  const std::string room_;
  // On the strand.
  std::deque<Message> queue_;
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
  bool hello_seen_ = false;
  bool page_pending_ = false;
  bool close_when_sent_ = false;
  bool closed_ = false;
};

void ServerState::Hello(const std::shared_ptr<WsSession>& s,
                        const std::string& token, int64_t after) {
  Caller caller;
  Refusal r = rooms_->Authenticate(s->room(), token, &caller);
  if (r != Refusal::kOk) {
    s->SendAndClose(RefusalJson(r));
    return;
  }
  s->caller = caller;
  s->authenticated = true;
  s->cursor = after;
  hub_[s->room()].insert(s);
  s->Send(WelcomeJson(caller.room, caller.member, caller.game_master));
  Presence(s->room());
  Pump(s);
  s->ReadNext();
}

void ServerState::Handle(const std::shared_ptr<WsSession>& s,
                         const ClientMessage& m) {
  if (!s->authenticated || s->kicked) return;
  Refusal r = Refusal::kOk;
  EventRow event;
  switch (m.type) {
    case ClientMessage::Type::kHello:
      return;  // the session lets one through only
    case ClientMessage::Type::kLine: {
      std::vector<EventRow> events;
      r = rooms_->Line(s->caller, m.text, m.secret, &events);
      break;
    }
    case ClientMessage::Type::kReveal:
      r = rooms_->Reveal(s->caller, m.seq, &event);
      break;
    case ClientMessage::Type::kRemove:
      r = rooms_->Remove(s->caller, m.member, &event);
      if (r == Refusal::kOk) Kick(s->room(), m.member, event);
      break;
    case ClientMessage::Type::kClose:
      r = rooms_->Close(s->caller, &event);
      break;
  }
  if (r != Refusal::kOk) s->Send(RefusalJson(r));
  // Whatever was committed reaches every client of the room, from the
  // store, in seq order (a refused line may still have started a run).
  Flush(s->room());
  if (!s->kicked) s->ReadNext();
}

void ServerState::Drained(const std::shared_ptr<WsSession>& s) {
  s->page_in_flight = false;
  Pump(s);
}

void ServerState::Leave(const std::shared_ptr<WsSession>& s) {
  auto room = hub_.find(s->room());
  if (room == hub_.end()) return;
  if (room->second.erase(s) == 0) return;  // kicked: told already
  if (room->second.empty()) {
    hub_.erase(room);
    return;
  }
  Presence(s->room());
}

// Sends `s` the next page of what it has not seen, unless a page is still
// on its way: then Drained brings it here again.  A client that reads
// slowly costs one page of memory, never the room's history.
void ServerState::Pump(const std::shared_ptr<WsSession>& s) {
  if (s->page_in_flight || s->kicked) return;
  std::vector<EventRow> events =
      rooms_->EventsAfter(s->caller, s->cursor, kPageEvents);
  if (events.empty()) return;
  std::vector<Message> page;
  std::size_t bytes = 0;
  for (const EventRow& e : events) {
    if (bytes >= kPageBytes) break;
    auto m = std::make_shared<const std::string>(
        EventJson(e, NameOf(e.room.empty() ? s->room() : e.room, e.member)));
    bytes += m->size();
    page.push_back(std::move(m));
    s->cursor = e.seq;
  }
  s->page_in_flight = true;
  s->SendPage(std::move(page));
}

void ServerState::Flush(const std::string& room) {
  auto found = hub_.find(room);
  if (found == hub_.end()) return;
  for (const auto& s : found->second) Pump(s);
}

void ServerState::Presence(const std::string& room) {
  auto found = hub_.find(room);
  if (found == hub_.end()) return;
  std::set<std::string> members;
  bool game_master = false;
  for (const auto& s : found->second) {
    if (s->kicked) continue;
    if (s->caller.game_master) {
      game_master = true;
    } else {
      members.insert(s->caller.member);
    }
  }
  std::string json = PresenceJson(
      std::vector<std::string>(members.begin(), members.end()), game_master);
  for (const auto& s : found->second) {
    if (!s->kicked) s->Send(json);
  }
}

// The removed member's clients get the event that removed them, then are
// closed: their token no longer opens the room.
void ServerState::Kick(const std::string& room, const std::string& member,
                       const EventRow& event) {
  auto found = hub_.find(room);
  if (found == hub_.end()) return;
  for (auto it = found->second.begin(); it != found->second.end();) {
    const auto& s = *it;
    if (s->caller.member == member && !s->caller.game_master) {
      s->kicked = true;
      s->SendAndClose(EventJson(event, NameOf(room, member)));
      it = found->second.erase(it);
    } else {
      ++it;
    }
  }
  Presence(room);
}

const std::string& ServerState::NameOf(const std::string& room,
                                       const std::string& member) {
  static const std::string kNone;
  if (member.empty()) return kNone;
  auto& names = names_[room];
  auto found = names.find(member);
  if (found != names.end()) return found->second;
  Caller gm{room, "", true};
  for (const MemberRow& m : rooms_->Members(gm)) names[m.id] = m.name;
  found = names.find(member);
  return found == names.end() ? kNone : found->second;
}

Refusal ServerState::GameMaster(const std::string& room,
                                const http::request<http::string_body>& req,
                                Caller* gm) {
  Refusal r = rooms_->Authenticate(room, BearerToken(req), gm);
  if (r == Refusal::kOk && !gm->game_master) r = Refusal::kNotGameMaster;
  return r;
}

StringResponse ServerState::Api(const http::request<http::string_body>& req,
                                const std::vector<std::string>& path,
                                const std::string& base) {
  // path[0] == "api"; the routes, one per shape of path.
  const bool get = req.method() == http::verb::get;
  const bool post = req.method() == http::verb::post;
  if (path.size() == 2 && path[1] == "rooms") {
    if (!post) return JsonError(http::status::method_not_allowed, "bad_method", "use POST");
    std::string name;
    ProtocolError error;
    if (!ParseCreateRoom(req.body(), &name, &error)) {
      return JsonError(http::status::bad_request, error.code, error.message);
    }
    RoomService::NewRoom room;
    Refusal r = rooms_->CreateRoom(name, &room);
    if (r != Refusal::kOk) return RefusalResponse(r);
    // The tokens ride in the fragment, which browsers never send.
    return Json(http::status::created,
                NewRoomJson(room.room, room.gm_token, room.invite_token,
                            base + "/#room=" + room.room + "&token=" + room.gm_token,
                            base + "/#room=" + room.room + "&invite=" + room.invite_token));
  }
  if (path.size() < 4 || path[1] != "rooms" || !IsId(path[2])) {
    return JsonError(http::status::not_found, "not_found", "no such address");
  }
  const std::string& room = path[2];
  const std::string& what = path[3];
  if (path.size() == 4 && what == "members" && post) {
    std::string invite, name;
    ProtocolError error;
    if (!ParseJoin(req.body(), &invite, &name, &error)) {
      return JsonError(http::status::bad_request, error.code, error.message);
    }
    RoomService::NewMember member;
    Refusal r = rooms_->Join(room, invite, name, &member);
    if (r != Refusal::kOk) return RefusalResponse(r);
    names_.erase(room);
    Flush(room);  // the join event
    return Json(http::status::created, NewMemberJson(member.member, member.token));
  }
  if (!get) {
    return JsonError(http::status::method_not_allowed, "bad_method", "use GET");
  }
  if (path.size() == 4 && what == "members") {
    Caller caller;
    Refusal r = rooms_->Authenticate(room, BearerToken(req), &caller);
    if (r != Refusal::kOk) return RefusalResponse(r);
    return Json(http::status::ok, MembersJson(rooms_->Members(caller)));
  }
  if (path.size() == 4 && (what == "transcript.txt" || what == "transcript.json")) {
    return Transcript(room, req, what == "transcript.json");
  }
  if ((path.size() == 5 || path.size() == 6) && what == "files" && IsId(path[4])) {
    return Files(room, req, path[4], path.size() == 6 ? &path[5] : nullptr);
  }
  return JsonError(http::status::not_found, "not_found", "no such address");
}

StringResponse ServerState::Transcript(
    const std::string& room, const http::request<http::string_body>& req,
    bool as_json) {
  Caller gm;
  Refusal r = GameMaster(room, req, &gm);
  if (r != Refusal::kOk) return RefusalResponse(r);
  std::map<std::string, std::string> names;
  for (const MemberRow& m : rooms_->Members(gm)) names[m.id] = m.name;
  std::vector<EventRow> events;
  int64_t after = 0;
  for (;;) {
    std::vector<EventRow> page = rooms_->EventsAfter(gm, after, kTranscriptPage);
    if (page.empty()) break;
    after = page.back().seq;
    for (EventRow& e : page) events.push_back(std::move(e));
  }
  if (as_json) return Json(http::status::ok, TranscriptJson(events, names));
  std::string text;
  for (const EventRow& e : events) text += TranscriptText(e, names[e.member]);
  StringResponse res = Json(http::status::ok, std::move(text));
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set(http::field::content_disposition, "attachment; filename=\"transcript.txt\"");
  res.prepare_payload();
  return res;
}

StringResponse ServerState::Files(const std::string& room,
                                  const http::request<http::string_body>& req,
                                  const std::string& member,
                                  const std::string* name) {
  Caller gm;
  Refusal r = GameMaster(room, req, &gm);
  if (r != Refusal::kOk) return RefusalResponse(r);
  std::map<std::string, std::string> files;
  r = rooms_->MemberFiles(gm, member, &files);
  if (r != Refusal::kOk) return RefusalResponse(r);
  if (name == nullptr) return Json(http::status::ok, FileListJson(files));
  auto found = files.find(*name);
  if (found == files.end()) {
    return JsonError(http::status::not_found, "no_such_file",
                     "the member has no file of that name");
  }
  // The bytes as nuruka wrote them (CP932), as the console's files are.
  StringResponse res = Json(http::status::ok, found->second);
  res.set(http::field::content_type, "application/octet-stream");
  res.set(http::field::content_disposition,
          "attachment; filename=\"" + DownloadName(*name) + "\"");
  res.prepare_payload();
  return res;
}

// One HTTP connection: reads a request at a time (head and body bounded),
// answers the page's files itself and hands API calls to the engine
// thread, or hands the connection to a WsSession.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, ServerState* state)
      : stream_(std::move(socket)), state_(state) {}

  void Run() {
    net::dispatch(stream_.get_executor(),
                  beast::bind_front_handler(&HttpSession::DoRead,
                                            shared_from_this()));
  }

  // Any thread.
  void Reply(StringResponse res, bool keep_alive) {
    net::post(stream_.get_executor(),
              [self = shared_from_this(), res = std::move(res),
               keep_alive]() mutable {
                self->Write(std::move(res), keep_alive);
              });
  }

 private:
  void DoRead() {
    parser_.emplace();
    parser_->body_limit(kMaxBodyBytes);
    parser_->header_limit(kMaxHeaderBytes);
    stream_.expires_after(state_->options().http_timeout);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&HttpSession::OnRead,
                                               shared_from_this()));
  }

  void OnRead(beast::error_code ec, std::size_t) {
    if (ec == http::error::end_of_stream) {
      stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
      return;
    }
    if (ec == http::error::body_limit || ec == http::error::header_limit) {
      Write(JsonError(http::status::payload_too_large, "too_large",
                      "the request is larger than the server takes"),
            false);
      return;
    }
    if (ec) return;
    http::request<http::string_body> req = parser_->release();
    std::vector<std::string> path;
    if (!PathSegments(req.target(), &path)) {
      Write(JsonError(http::status::bad_request, "bad_path", "the path is malformed"),
            false);
      return;
    }
    if (websocket::is_upgrade(req)) {
      Upgrade(std::move(req), path);
      return;
    }
    bool keep_alive = req.keep_alive();
    if (!path.empty() && path[0] == "api") {
      std::string host = CleanHost(req[http::field::host]);
      std::string base = !state_->options().origin.empty()
                             ? state_->options().origin
                             : "http://" + (host.empty() ? std::string("localhost") : host);
      state_->Post([state = state_, self = shared_from_this(),
                    req = std::move(req), path = std::move(path), base,
                    keep_alive] {
        self->Reply(state->Api(req, path, base), keep_alive);
      });
      return;
    }
    Page(req, path);
  }

  void Upgrade(http::request<http::string_body> req,
               const std::vector<std::string>& path) {
    if (path.size() != 4 || path[0] != "api" || path[1] != "rooms" ||
        !IsId(path[2]) || path[3] != "socket") {
      Write(JsonError(http::status::not_found, "not_found", "no such address"), false);
      return;
    }
    // A page of another site must not speak for a player whose browser
    // holds a token: browsers always send Origin on a WebSocket, and
    // clients of the API send theirs.
    std::string_view origin = req[http::field::origin];
    const std::string& allowed = state_->options().origin;
    std::string host = CleanHost(req[http::field::host]);
    bool ok = allowed.empty()
                  ? !host.empty() && (origin == "http://" + host ||
                                      origin == "https://" + host)
                  : origin == allowed;
    if (!ok) {
      Write(JsonError(http::status::forbidden, "bad_origin",
                      "this page may not open the room"),
            false);
      return;
    }
    stream_.expires_never();
    std::make_shared<WsSession>(stream_.release_socket(), state_, path[2])
        ->Start(std::move(req));
  }

  // The browser page: the files of --page, nothing outside it, no listing.
  void Page(const http::request<http::string_body>& req,
            const std::vector<std::string>& path) {
    bool head = req.method() == http::verb::head;
    if (req.method() != http::verb::get && !head) {
      Write(JsonError(http::status::method_not_allowed, "bad_method", "use GET"),
            req.keep_alive());
      return;
    }
    std::string file = state_->options().page_dir;
    bool ok = !file.empty();
    for (const std::string& part : path) {
      if (!part.empty() && part[0] == '.') ok = false;  // "..", dot files
      file += "/" + part;
    }
    if (!path.empty() && path.back().empty()) file += "index.html";
    beast::error_code ec;
    http::file_body::value_type body;
    if (ok) body.open(file.c_str(), beast::file_mode::scan, ec);
    if (!ok || ec) {
      Write(JsonError(http::status::not_found, "not_found", "no such address"),
            req.keep_alive());
      return;
    }
    http::response<http::file_body> res{http::status::ok, req.version()};
    SecurityHeaders(&res);
    res.set(http::field::content_type, ContentType(file));
    res.set(http::field::cache_control, "no-cache");
    // The page's own policy, plus this server's rooms: connections to
    // itself only, and no framing.
    res.set("Content-Security-Policy",
            "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; "
            "worker-src blob: 'self'; style-src 'self'; img-src data: 'self'; "
            "connect-src 'self'; base-uri 'none'; form-action 'none'; "
            "frame-ancestors 'none'");
    res.keep_alive(req.keep_alive());
    if (head) {
      res.content_length(body.size());
      http::response<http::empty_body> h{res.base()};
      WriteAny(std::move(h), req.keep_alive());
      return;
    }
    res.body() = std::move(body);
    res.prepare_payload();
    WriteAny(std::move(res), req.keep_alive());
  }

  void Write(StringResponse res, bool keep_alive) {
    res.keep_alive(keep_alive);
    WriteAny(std::move(res), keep_alive);
  }

  template <class Body>
  void WriteAny(http::response<Body> res, bool keep_alive) {
    auto sp = std::make_shared<http::response<Body>>(std::move(res));
    stream_.expires_after(state_->options().http_timeout);
    http::async_write(stream_, *sp,
                      [self = shared_from_this(), sp, keep_alive](
                          beast::error_code ec, std::size_t) {
                        if (ec) return;
                        if (keep_alive) {
                          self->DoRead();
                        } else {
                          self->stream_.socket().shutdown(
                              tcp::socket::shutdown_send, ec);
                        }
                      });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  ServerState* state_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace server_internal

using server_internal::HttpSession;
using server_internal::ServerState;

// The io_contexts come first, so that they are destroyed last: sessions
// freed with their handlers still close their sockets through them.
struct Server::Impl {
  Impl(RoomService* rooms, ServerOptions opts)
      : options(std::move(opts)),
        engine_work(net::make_work_guard(engine)),
        acceptor(network),
        signals(network, SIGINT, SIGTERM),
        state(rooms, options, &engine) {}

  void Accept() {
    acceptor.async_accept(net::make_strand(network),
                          [this](beast::error_code ec, tcp::socket socket) {
                            if (ec) {
                              if (ec == net::error::operation_aborted) return;
                            } else {
                              std::make_shared<HttpSession>(std::move(socket), &state)
                                  ->Run();
                            }
                            Accept();
                          });
  }

  ServerOptions options;
  net::io_context network;
  net::io_context engine;
  net::executor_work_guard<net::io_context::executor_type> engine_work;
  tcp::acceptor acceptor;
  net::signal_set signals;
  ServerState state;
  uint16_t port = 0;
};

Server::Server(RoomService* rooms, ServerOptions options)
    : impl_(std::make_unique<Impl>(rooms, std::move(options))) {}

Server::~Server() {
  // The hub holds sessions; they go before the contexts they use.
  impl_->state.Clear();
}

bool Server::Listen(std::string* error) {
  beast::error_code ec;
  net::ip::address address = net::ip::make_address(impl_->options.host, ec);
  if (ec) {
    *error = "not an IP address: " + impl_->options.host;
    return false;
  }
  tcp::endpoint endpoint(address, impl_->options.port);
  tcp::acceptor& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (!ec) impl_->port = a.local_endpoint(ec).port();
  if (ec) {
    *error = "cannot listen on " + impl_->options.host + ":" +
             std::to_string(impl_->options.port) + ": " + ec.message();
    return false;
  }
  return true;
}

uint16_t Server::port() const { return impl_->port; }

void Server::Run() {
  impl_->signals.async_wait(
      [this](beast::error_code ec, int) {
        if (!ec) Stop();
      });
  impl_->Accept();
  std::thread engine([this] { impl_->engine.run(); });
  std::vector<std::thread> network;
  int n = impl_->options.network_threads < 1 ? 1 : impl_->options.network_threads;
  for (int i = 0; i < n; ++i) {
    network.emplace_back([this] { impl_->network.run(); });
  }
  for (std::thread& t : network) t.join();
  engine.join();
}

void Server::Stop() {
  // The engine finishes the job it is in (a line is committed whole or not
  // at all) and drops the rest: their clients hear nothing, and resend.
  net::post(impl_->network, [this] {
    beast::error_code ec;
    impl_->acceptor.close(ec);
    impl_->signals.cancel(ec);
    impl_->network.stop();
  });
  impl_->engine_work.reset();
  impl_->engine.stop();
}

}  // namespace nuruka
