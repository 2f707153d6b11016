/*
 * Serves one TCP connection as HTTP, one request at a time. Run starts DoRead on the stream's
 * executor, and each read gets a fresh parser and deadline. OnRead then sends the request one of
 * three ways: a WebSocket upgrade goes to a WsSession, which takes over the socket; an "api" path
 * runs on the engine thread and its answer comes back through Reply; anything else is a page file.
 * WriteAny either reads the next request or half-closes the connection. Every pending operation
 * holds a shared_from_this reference, which keeps the session alive until its last handler
 * returns.
 */
#include "table/http_session.h"

#include <utility>

#include <boost/beast/websocket.hpp>

#include "table/api_routes.h"
#include "table/engine_loop.h"
#include "table/room_hub.h"
#include "table/ws_session.h"

namespace nuruka {
namespace server_internal {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// A head over 8 KiB stops the parser with header_limit, which OnRead answers with 413.
constexpr std::size_t kMaxHeaderBytes = 8 * 1024;

}  // namespace

HttpSession::HttpSession(tcp::socket&& socket, ServerContext context,
                         std::unique_ptr<ConnectionLimit::Slot> slot)
    : stream_(std::move(socket)), context_(context), slot_(std::move(slot)) {}

void HttpSession::Run() {
  // The first read starts on the stream's executor, holding a reference so the session outlives
  // the call that created it.
  net::dispatch(stream_.get_executor(),
                beast::bind_front_handler(&HttpSession::DoRead,
                                          shared_from_this()));
}

void HttpSession::Reply(StringResponse res, bool keep_alive) {
  // Reply may run on the engine thread; posting moves the write onto the stream's executor, and
  // the lambda owns the response until then.
  net::post(stream_.get_executor(),
            [self = shared_from_this(), res = std::move(res),
             keep_alive]() mutable {
              self->Write(std::move(res), keep_alive);
            });
}

void HttpSession::DoRead() {
  // A request_parser reads only one message, so each request gets a new one; the limits must be
  // set before the read starts.
  parser_.emplace();
  parser_->body_limit(kMaxBodyBytes);
  parser_->header_limit(kMaxHeaderBytes);
  // The first request has the whole time-out; a kept-alive connection
  // waits the idle time-out for its next one, so that idle connections do
  // not hold their slots (max_connections) for long.
  stream_.expires_after(first_ ? context_.options->http_timeout
                               : context_.options->http_idle_timeout);
  first_ = false;
  http::async_read(stream_, buffer_, *parser_,
                   beast::bind_front_handler(&HttpSession::OnRead,
                                             shared_from_this()));
}

void HttpSession::OnRead(beast::error_code ec, std::size_t) {
  // The peer closed between requests: half-close our side and send nothing. The shutdown's own
  // error lands in ec and is ignored.
  if (ec == http::error::end_of_stream) {
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    return;
  }
  // The parser stopped partway through the request, and its unread rest would be taken as the next
  // request, so the connection is not kept alive.
  if (ec == http::error::body_limit || ec == http::error::header_limit) {
    Write(JsonError(http::status::payload_too_large, "too_large",
                    "the request is larger than the server takes"),
          false);
    return;
  }
  // Other errors, such as a time-out, get no answer; the session ends when this handler's
  // reference goes.
  if (ec) return;
  StringRequest req = parser_->release();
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
  // Read here because req is moved into the engine lambda below.
  bool keep_alive = req.keep_alive();
  if (!path.empty() && path[0] == "api") {
    std::string host = CleanHost(req[http::field::host]);
    std::string base = !context_.options->origin.empty()
                           ? context_.options->origin
                           : "http://" + (host.empty() ? std::string("localhost") : host);
    ApiRoutes* api = context_.api;
    RoomHub* hub = context_.hub;
    // Answer runs on the engine thread. AfterCommit's first callback sends the answer; the second
    // sends a store-failed refusal in its place.
    context_.engine->Post([api, hub, self = shared_from_this(),
                           req = std::move(req), path = std::move(path), base,
                           keep_alive] {
      // Held by shared_ptr so the copyable callback can carry it; it is moved out once, when sent.
      auto res = std::make_shared<StringResponse>(api->Answer(req, path, base));
      hub->AfterCommit(
          [self, res, keep_alive] { self->Reply(std::move(*res), keep_alive); },
          [self, keep_alive] {
            self->Reply(RefusalResponse(Refusal::kStoreFailed, RefusalBound{}),
                        keep_alive);
          });
    });
    return;
  }
  Page(req, path);
}

void HttpSession::Upgrade(StringRequest req,
             const std::vector<std::string>& path) {
  // Only /api/rooms/{id}/socket may upgrade; any other upgrade gets 404 and the connection closes.
  if (path.size() != 4 || path[0] != "api" || path[1] != "rooms" ||
      !IsId(path[2]) || path[3] != "socket") {
    Write(JsonError(http::status::not_found, "not_found", "no such address"), false);
    return;
  }
  // A page of another site must not speak for a player whose browser
  // holds a token: browsers always send Origin on a WebSocket, and
  // clients of the API send theirs.
  std::string_view origin = req[http::field::origin];
  const std::string& allowed = context_.options->origin;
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
  // The HTTP deadline is cleared before the socket is handed over. The slot moves too, so the
  // WebSocket still counts against max_connections, and Start gets the request so it can answer
  // the upgrade.
  stream_.expires_never();
  std::make_shared<WsSession>(stream_.release_socket(), context_, path[2],
                              std::move(slot_))
      ->Start(std::move(req));
}

void HttpSession::Page(const StringRequest& req,
          const std::vector<std::string>& path) {
  bool head = req.method() == http::verb::head;
  if (req.method() != http::verb::get && !head) {
    Write(JsonError(http::status::method_not_allowed, "bad_method", "use GET"),
          req.keep_alive());
    return;
  }
  std::string file = context_.options->page_dir;
  // With no page directory configured, every page is 404.
  bool ok = !file.empty();
  for (const std::string& part : path) {
    // A part starting with '.' refuses the whole path, so ".." cannot climb out. Decoded parts
    // never hold '/', so each part names exactly one entry.
    if (!part.empty() && part[0] == '.') ok = false;  // "..", dot files
    file += "/" + part;
  }
  // A trailing slash leaves an empty last part: "/" gives path {""} and the file page_dir +
  // "/index.html"; "/a/" gives page_dir + "/a/index.html".
  if (!path.empty() && path.back().empty()) file += "index.html";
  beast::error_code ec;
  http::file_body::value_type body;
  // A refused path and a file that cannot be opened get the same 404.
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
    // HEAD reports the file's length but sends only the header.
    res.content_length(body.size());
    http::response<http::empty_body> h{res.base()};
    WriteAny(std::move(h), req.keep_alive());
    return;
  }
  res.body() = std::move(body);
  // prepare_payload sets Content-Length from the opened file.
  res.prepare_payload();
  WriteAny(std::move(res), req.keep_alive());
}

void HttpSession::Write(StringResponse res, bool keep_alive) {
  // Sets the Connection header to match what WriteAny does after the write.
  res.keep_alive(keep_alive);
  WriteAny(std::move(res), keep_alive);
}

template <class Body>
void HttpSession::WriteAny(http::response<Body> res, bool keep_alive) {
  auto sp = std::make_shared<http::response<Body>>(std::move(res));
  // Each write gets the full http_timeout; the next DoRead sets the deadline again.
  stream_.expires_after(context_.options->http_timeout);
  http::async_write(stream_, *sp,
                    [self = shared_from_this(), sp, keep_alive](
                        beast::error_code ec, std::size_t) {
                      if (ec) return;
                      if (keep_alive) {
                        // buffer_ persists across requests, so bytes of the next request already
                        // read are parsed first.
                        self->DoRead();
                      } else {
                        self->stream_.socket().shutdown(
                            tcp::socket::shutdown_send, ec);
                      }
                    });
}

}  // namespace server_internal
}  // namespace nuruka
