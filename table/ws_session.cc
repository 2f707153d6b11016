#include "table/ws_session.h"

#include <utility>

#include "table/engine_loop.h"
#include "table/paging.h"
#include "table/protocol.h"
#include "table/room_hub.h"

namespace nuruka {
namespace server_internal {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

}  // namespace

WsSession::WsSession(net::ip::tcp::socket&& socket, ServerContext context,
                     std::string room,
                     std::unique_ptr<ConnectionLimit::Slot> slot)
    : ClientLink(slot->id()),
      ws_(std::move(socket)),
      hello_timer_(ws_.get_executor()),
      write_timer_(ws_.get_executor()),
      retry_timer_(ws_.get_executor()),
      context_(context),
      room_(std::move(room)),
      slot_(std::move(slot)) {}

void WsSession::Start(StringRequest req) {
  if (context_.options->socket_send_buffer > 0) {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().set_option(
        net::socket_base::send_buffer_size(context_.options->socket_send_buffer),
        ec);
  }
  ws_.set_option(websocket::stream_base::timeout{
      context_.options->hello_timeout,  // handshake and close
      context_.options->idle_timeout, true});
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& res) {
        res.set(http::field::server, "nuruka-table");
      }));
  ws_.read_message_max(kMaxFrameBytes);
  ws_.async_accept(req, beast::bind_front_handler(&WsSession::OnAccept,
                                                  shared_from_this()));
}

void WsSession::Send(Message m) {
  net::post(ws_.get_executor(),
            [self = shared_from_this(), m = std::move(m)] { self->Enqueue(m); });
}

void WsSession::SendPage(std::vector<Message> page) {
  net::post(ws_.get_executor(),
            [self = shared_from_this(), page = std::move(page)] {
              self->page_pending_ = true;
              for (const Message& m : page) self->Enqueue(m);
            });
}

void WsSession::SendAndClose(std::string json) {
  auto m = std::make_shared<const std::string>(std::move(json));
  net::post(ws_.get_executor(), [self = shared_from_this(), m] {
    self->close_when_sent_ = true;
    self->Enqueue(m);
  });
}

void WsSession::ReadNext() {
  net::post(ws_.get_executor(),
            [self = shared_from_this()] { self->DoRead(); });
}

void WsSession::HandleLater(ClientMessage m, int tries,
                            std::chrono::milliseconds delay) {
  net::post(ws_.get_executor(), [self = shared_from_this(), m = std::move(m),
                                 tries, delay]() mutable {
    if (self->closed_) return;
    self->retry_timer_.expires_after(delay);
    self->retry_timer_.async_wait(
        [self, m = std::move(m), tries](beast::error_code ec) mutable {
          if (ec || self->closed_) return;
          // The job holds the session until the hub has answered.
          self->context_.engine->Post(
              [hub = self->context_.hub, self, m = std::move(m), tries] {
                hub->Handle(self, m, tries);
              });
        });
  });
}

void WsSession::OnAccept(beast::error_code ec) {
  if (ec) return;
  hello_timer_.expires_after(context_.options->hello_timeout);
  hello_timer_.async_wait([self = shared_from_this()](beast::error_code e) {
    if (!e && !self->hello_seen_) {
      self->SendAndClose(ErrorJson("hello_timeout", "no hello came in time"));
    }
  });
  DoRead();
}

void WsSession::DoRead() {
  if (closed_ || close_when_sent_) return;
  buffer_.clear();
  ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::OnRead,
                                                    shared_from_this()));
}

void WsSession::OnRead(beast::error_code ec, std::size_t) {
  if (ec) {
    // A message past kMaxFrameBytes ends here too: Beast has already sent
    // the close frame "message too big".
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
  // The job holds the session until the hub has answered: no read is
  // pending meanwhile.
  RoomHub* hub = context_.hub;
  if (hello) {
    hello_seen_ = true;
    hello_timer_.cancel();
    context_.engine->Post([hub, self = shared_from_this(),
                           token = std::move(m.token), after = m.after] {
      hub->Hello(self, self->room_, token, after);
    });
  } else {
    context_.engine->Post([hub, self = shared_from_this(), m = std::move(m)] {
      hub->Handle(self, m);
    });
  }
}

void WsSession::Refuse(std::string_view code, std::string_view message) {
  if (!hello_seen_) {
    close_when_sent_ = true;
    Enqueue(std::make_shared<const std::string>(ErrorJson(code, message)));
    return;
  }
  Enqueue(std::make_shared<const std::string>(ErrorJson(code, message)));
  DoRead();
}

void WsSession::Enqueue(const Message& m) {
  if (closed_) return;
  queue_.push_back(m);
  queued_bytes_ += m->size();
  // Pages come only once the last has been sent, and a client has one
  // message answered at a time, so a queue this long means a client that
  // does not read: end it; it catches up by seq when it comes back.  The
  // bytes may pass max_queue_bytes by a page: pages come whole.
  if (queue_.size() > context_.options->max_queue_messages ||
      queued_bytes_ > context_.options->max_queue_bytes + kPageBytes) {
    Drop();
    return;
  }
  if (!writing_) DoWrite();
}

void WsSession::DoWrite() {
  writing_ = true;
  // Beast's own time-outs watch the reading side only; a client whose
  // window stays shut would hold this write, and its socket, for ever.
  write_timer_.expires_after(context_.options->write_timeout);
  write_timer_.async_wait([self = shared_from_this()](beast::error_code e) {
    if (!e && self->writing_) self->Drop();
  });
  ws_.text(true);
  in_flight_ = queue_.front();
  ws_.async_write(net::buffer(*in_flight_),
                  beast::bind_front_handler(&WsSession::OnWrite,
                                            shared_from_this()));
}

void WsSession::OnWrite(beast::error_code ec, std::size_t) {
  writing_ = false;
  in_flight_.reset();
  write_timer_.cancel();
  if (ec || closed_) {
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
    context_.engine->Post([hub = context_.hub, id = id()] { hub->Drained(id); });
  }
  if (close_when_sent_ && !closed_) {
    ws_.async_close(websocket::close_code::policy_error,
                    [self = shared_from_this()](beast::error_code) {
                      self->Gone();
                    });
  }
}

void WsSession::Drop() {
  beast::error_code ec;
  beast::get_lowest_layer(ws_).socket().shutdown(
      net::ip::tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(ws_).close();
  Gone();
}

void WsSession::Gone() {
  if (closed_) return;
  closed_ = true;
  hello_timer_.cancel();
  write_timer_.cancel();
  retry_timer_.cancel();
  queue_.clear();
  queued_bytes_ = 0;
  // Only the id: the session is freed once its last operation ends,
  // whenever the engine comes to this.
  context_.engine->Post([hub = context_.hub, id = id()] { hub->Leave(id); });
}

}  // namespace server_internal
}  // namespace nuruka
