// Small pieces of the room server's HTTP side: the JSON answers and their
// headers, the error codes' HTTP statuses, and the checks on what a request
// names (paths, ids, bearer tokens, Host).  Pure functions of their
// arguments; the sessions and routes (http_session.h, api_routes.h) use
// them.
#ifndef NURUKA_TABLE_HTTP_UTIL_H_
#define NURUKA_TABLE_HTTP_UTIL_H_

#include <string>
#include <string_view>
#include <vector>

#include <boost/beast/http.hpp>

#include "table/room_service.h"

namespace nuruka {
namespace server_internal {

namespace http = boost::beast::http;
using StringRequest = http::request<http::string_body>;
using StringResponse = http::response<http::string_body>;

// Every answer's headers: nothing of ours is framed, sniffed or refers on.
template <class Body>
void SecurityHeaders(http::response<Body>* res) {
  res->set(http::field::server, "nuruka-table");
  res->set("X-Content-Type-Options", "nosniff");
  res->set("X-Frame-Options", "DENY");
  res->set("Referrer-Policy", "no-referrer");
}

// A JSON answer, never cached, with the security headers.
StringResponse Json(http::status status, std::string body);
StringResponse JsonError(http::status status, std::string_view code,
                         std::string_view message);

http::status StatusOf(Refusal r);
// The refusal's answer, with the numbers of `bound` (RoomService::Bound).
StringResponse RefusalResponse(Refusal r, const RefusalBound& bound);
// The refusal as a WebSocket "error" message.
std::string RefusalJson(Refusal r, const RefusalBound& bound);

// Room and member ids are ours (URL-safe base64); anything else in a path
// names nothing, and is refused before it reaches the rooms.
bool IsId(std::string_view s);

// The path of `target` (the query dropped) cut at its slashes, each part
// %XX-decoded.  false when a part cannot be, or holds "/" or NUL.
bool PathSegments(std::string_view target, std::vector<std::string>* parts);

// The token of "Authorization: Bearer TOKEN"; "" when there is none.
std::string BearerToken(const StringRequest& req);

// The Host header when it is a plain host[:port], else "".
std::string CleanHost(std::string_view host);

// A name for Content-Disposition: the file's own when it is plain, else
// "file".
std::string DownloadName(const std::string& name);

// The Content-Type of a page file, by its ending.
const char* ContentType(std::string_view path);

}  // namespace server_internal
}  // namespace nuruka

#endif  // NURUKA_TABLE_HTTP_UTIL_H_
