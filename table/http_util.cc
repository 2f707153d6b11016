/*
 * Builds the JSON answers with their common headers, maps refusals to HTTP statuses and bodies,
 * and checks what a request names. The checks are path splitting with %XX decoding, character
 * allow-lists for ids, hosts and download names, bearer token extraction, and a Content-Type
 * chosen by file ending.
 */
#include "table/http_util.h"

#include "table/protocol.h"

namespace nuruka {
namespace server_internal {
namespace {

// The value of one hex digit, in either case; -1 for any other character.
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
      // A '%' needs two more characters, at i+1 and i+2, so a trailing "%4" is refused.
      if (i + 2 >= in.size()) return false;
      int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Checked after decoding, so "%2F" and "%00" are refused; a raw '/' never reaches here because
    // the path was already split there.
    if (c == '/' || c == '\0') return false;
    out->push_back(c);
  }
  return true;
}

}  // namespace

StringResponse Json(http::status status, std::string body) {
  // 11 is Beast's number for HTTP/1.1.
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
  return static_cast<http::status>(RefusalHttpStatus(r));
}

StringResponse RefusalResponse(Refusal r, const RefusalBound& bound) {
  return Json(StatusOf(r), RefusalJson(r, bound));
}

std::string RefusalJson(Refusal r, const RefusalBound& bound) {
  return ErrorJson(RefusalCode(r), RefusalMessage(r), bound);
}

bool IsId(std::string_view s) {
  // Refuses an empty id or one longer than kMaxIdBytes; only letters, digits, '-' and '_' are
  // allowed.
  if (s.empty() || s.size() > kMaxIdBytes) return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool PathSegments(std::string_view target, std::vector<std::string>* parts) {
  // The query is cut before decoding, so "/api/rooms?x=1" gives {"api", "rooms"}, while an escaped
  // "%3F" stays inside its part.
  target = target.substr(0, target.find('?'));
  parts->clear();
  if (target.empty() || target[0] != '/') return false;
  std::size_t start = 1;
  // Uses <= so that a trailing slash yields a last empty part: "/a/" gives {"a", ""}, and "//"
  // gives two empty parts.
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

std::string BearerToken(const StringRequest& req) {
  std::string_view value = req[http::field::authorization];
  constexpr std::string_view kBearer = "Bearer ";
  // The prefix is case-sensitive, and at least one character must follow it.
  if (value.size() <= kBearer.size() || value.substr(0, kBearer.size()) != kBearer) {
    return "";
  }
  value.remove_prefix(kBearer.size());
  // A token longer than kMaxTokenBytes counts as no token.
  if (value.size() > kMaxTokenBytes) return "";
  return std::string(value);
}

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
    // The first matching ending wins, and the match is case-sensitive, so "A.HTML" is served as
    // application/octet-stream.
    if (path.size() >= ending.size() &&
        path.substr(path.size() - ending.size()) == ending) {
      return t.type;
    }
  }
  return "application/octet-stream";
}

}  // namespace server_internal
}  // namespace nuruka
