// HttpSession: one HTTP connection.  Reads a request at a time (head and
// body bounded), answers the page's files itself, hands API calls to the
// engine thread (api_routes.h), or hands the connection over to a
// WsSession when it asks for a room's WebSocket.
//
// A request must come whole within http_timeout; a kept-alive connection
// waits at most http_idle_timeout for its next one.
#ifndef NURUKA_TABLE_HTTP_SESSION_H_
#define NURUKA_TABLE_HTTP_SESSION_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "table/http_util.h"
#include "table/server_context.h"

namespace nuruka {
namespace server_internal {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(boost::asio::ip::tcp::socket&& socket, ServerContext context,
              std::unique_ptr<ConnectionLimit::Slot> slot);

  void Run();

  // Any thread: sends the API's answer.
  void Reply(StringResponse res, bool keep_alive);

 private:
  void DoRead();
  void OnRead(boost::beast::error_code ec, std::size_t);
  void Upgrade(StringRequest req, const std::vector<std::string>& path);
  // The browser page: the files of --page, nothing outside it, no listing.
  void Page(const StringRequest& req, const std::vector<std::string>& path);
  void Write(StringResponse res, bool keep_alive);
  template <class Body>
  void WriteAny(http::response<Body> res, bool keep_alive);

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  const ServerContext context_;
  std::unique_ptr<ConnectionLimit::Slot> slot_;
  std::optional<http::request_parser<http::string_body>> parser_;
  bool first_ = true;  // no request has been read yet
};

}  // namespace server_internal
}  // namespace nuruka

#endif  // NURUKA_TABLE_HTTP_SESSION_H_
