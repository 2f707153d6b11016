// Test-only TCP proxy: one address in front of several servers, as a
// reverse proxy in front of nuruka-table's processes.  Each connection goes
// to the next server in turn that accepts it (a dead one is passed over)
// and its bytes are copied both ways until either side closes.
#ifndef NURUKA_TESTING_TCP_PROXY_H_
#define NURUKA_TESTING_TCP_PROXY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

namespace nuruka {

class TcpProxy {
 public:
  using tcp = boost::asio::ip::tcp;

  explicit TcpProxy(std::vector<uint16_t> backends)
      : backends_(std::move(backends)),
        acceptor_(ioc_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
    Accept();
    thread_ = std::thread([this] { ioc_.run(); });
  }
  ~TcpProxy() {
    ioc_.stop();
    thread_.join();
  }
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  // One client and the server it was given; either side's end ends both.
  struct Pair : std::enable_shared_from_this<Pair> {
    explicit Pair(tcp::socket c) : client(std::move(c)), server(client.get_executor()) {}
    void Copy(tcp::socket& from, tcp::socket& to, std::array<char, 16384>& buffer) {
      from.async_read_some(
          boost::asio::buffer(buffer),
          [self = shared_from_this(), &from, &to, &buffer](
              boost::system::error_code ec, std::size_t n) {
            if (ec) return self->Close();
            boost::asio::async_write(
                to, boost::asio::buffer(buffer.data(), n),
                [self, &from, &to, &buffer](boost::system::error_code e, std::size_t) {
                  if (e) return self->Close();
                  self->Copy(from, to, buffer);
                });
          });
    }
    void Close() {
      boost::system::error_code ec;
      client.close(ec);
      server.close(ec);
    }
    tcp::socket client;
    tcp::socket server;
    std::array<char, 16384> up{}, down{};
  };

  void Accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket s) {
      if (ec) return;
      auto pair = std::make_shared<Pair>(std::move(s));
      Connect(pair, next_++ % backends_.size(), 0);
      Accept();
    });
  }

  // Tries the servers from `first` on, each once.
  void Connect(std::shared_ptr<Pair> pair, std::size_t first, std::size_t tried) {
    if (tried == backends_.size()) return pair->Close();
    const std::size_t i = (first + tried) % backends_.size();
    pair->server = tcp::socket(ioc_);
    pair->server.async_connect(
        tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), backends_[i]),
        [this, pair, first, tried](boost::system::error_code ec) {
          if (ec) return Connect(pair, first, tried + 1);
          pair->Copy(pair->client, pair->server, pair->up);
          pair->Copy(pair->server, pair->client, pair->down);
        });
  }

  std::vector<uint16_t> backends_;
  boost::asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::size_t next_ = 0;
  std::thread thread_;
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_TCP_PROXY_H_
