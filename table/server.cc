#include "table/server.h"

#include <signal.h>

#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>

#include "table/api_routes.h"
#include "table/broadcast_only_hub.h"
#include "table/engine_loop.h"
#include "table/http_session.h"
#include "table/room_hub.h"
#include "table/server_context.h"

namespace nuruka {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using server_internal::ApiRoutes;
using server_internal::BroadcastOnlyHub;
using server_internal::ConnectionLimit;
using server_internal::EngineLoop;
using server_internal::HttpSession;
using server_internal::RoomHub;
using server_internal::ServerContext;

namespace {

// What a connection past max_connections is told before it is closed.
constexpr char kBusy[] =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "Server: nuruka-table\r\n"
    "Content-Type: application/json\r\n"
    "Content-Length: 62\r\n"
    "Connection: close\r\n"
    "\r\n"
    "{\"type\":\"error\",\"code\":\"busy\",\"message\":\"the server is full\"}\n";

// The hub of play, or the load benchmark's when it is asked for.
std::unique_ptr<RoomHub> MakeHub(RoomService* rooms,
                                 const ServerOptions& options) {
  if (options.bench_broadcast_only) {
    return std::make_unique<BroadcastOnlyHub>(rooms);
  }
  return std::make_unique<RoomHub>(rooms);
}

}  // namespace

// The network io_context comes first, so that it is destroyed last:
// sessions freed with their handlers still close their sockets through it.
struct Server::Impl {
  Impl(RoomService* rooms, ServerOptions opts)
      : options(std::move(opts)),
        acceptor(network),
        signals(network, SIGINT, SIGTERM),
        connections(options.max_connections),
        hub(MakeHub(rooms, options)),
        api(hub.get()),
        engine(EngineLoop::Batch{[this] { hub->BeginBatch(); },
                                 [this] { hub->EndBatch(); }},
               options.batch_jobs, options.batch_time) {}

  ServerContext context() {
    return ServerContext{&options, &engine, hub.get(), &api};
  }

  void Accept() {
    acceptor.async_accept(net::make_strand(network),
                          [this](beast::error_code ec, tcp::socket socket) {
                            if (ec == net::error::operation_aborted) return;
                            if (!ec) Admit(std::move(socket));
                            Accept();
                          });
  }

  void Admit(tcp::socket socket) {
    std::unique_ptr<ConnectionLimit::Slot> slot = connections.Take();
    if (!slot) {
      // Past the cap the client is told so in the few bytes a fresh
      // socket's buffer always takes, without waiting on it.
      beast::error_code ec;
      socket.non_blocking(true, ec);
      socket.write_some(net::buffer(kBusy, sizeof kBusy - 1), ec);
      socket.shutdown(tcp::socket::shutdown_both, ec);
      socket.close(ec);
      return;
    }
    std::make_shared<HttpSession>(std::move(socket), context(), std::move(slot))
        ->Run();
  }

  ServerOptions options;
  net::io_context network;
  tcp::acceptor acceptor;
  net::signal_set signals;
  ConnectionLimit connections;
  std::unique_ptr<RoomHub> hub;
  ApiRoutes api;
  EngineLoop engine;
  uint16_t port = 0;
  net::steady_timer renewal{network};

  // Renews the leases of the runs held here, on the engine thread, until
  // the server stops.
  void Renew() {
    renewal.expires_after(options.lease_renewal);
    renewal.async_wait([this](beast::error_code ec) {
      if (ec) return;
      engine.Post([this] { hub->RenewLeases(); });
      Renew();
    });
  }
};

Server::Server(RoomService* rooms, ServerOptions options)
    : impl_(std::make_unique<Impl>(rooms, std::move(options))) {}

Server::~Server() {
  // The queued jobs and the hub's answers not sent hold sessions; they go
  // before the context their sockets use.
  impl_->engine.Clear();
  impl_->hub->Clear();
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
  impl_->signals.async_wait([this](beast::error_code ec, int) {
    if (!ec) Stop();
  });
  impl_->Accept();
  if (impl_->options.lease_renewal.count() > 0) impl_->Renew();
  std::thread engine([this] { impl_->engine.Run(); });
  std::vector<std::thread> network;
  int n = impl_->options.network_threads < 1 ? 1 : impl_->options.network_threads;
  for (int i = 0; i < n; ++i) {
    network.emplace_back([this] { impl_->network.run(); });
  }
  for (std::thread& t : network) t.join();
  engine.join();
}

void Server::Stop() {
  // The engine finishes the batch it is in (committed whole or not at all)
  // and drops the rest: their clients hear nothing, and resend.
  net::post(impl_->network, [this] {
    beast::error_code ec;
    impl_->acceptor.close(ec);
    impl_->signals.cancel(ec);
    impl_->renewal.cancel();
    impl_->network.stop();
  });
  impl_->engine.Stop();
}

void Server::Heard(const std::string& room, int64_t seq,
                   EventRow::Kind kind) {
  impl_->engine.Post(
      [this, room, seq, kind] { impl_->hub->Heard(room, seq, kind); });
}

void Server::Release(const std::string& member) {
  impl_->engine.Post([this, member] { impl_->hub->Release(member); });
}

void Server::Forget() {
  impl_->engine.Post([this] { impl_->hub->Forget(); });
}

void Server::HeardPresence(const std::string& from, const std::string& room,
                           bool game_master,
                           std::vector<std::string> members) {
  impl_->engine.Post([this, from, room, game_master,
                      members = std::move(members)] {
    impl_->hub->HeardPresence(from, room, game_master, members);
  });
}

}  // namespace nuruka
