// Tested by verify_test.cc (the report of differing bytes).
#include "verify/byte_difference.h"

#include <algorithm>
#include <memory>

#include "text/cp932_stream.h"

namespace nuruka {
namespace {

constexpr std::size_t kBefore = 24;  // bytes shown before a difference
constexpr std::size_t kAfter = 40;   // and from it on

// Control characters made visible, so that a stretch of output shows on one
// line: "\n", "\r", "\t", other bytes below 0x20 as "\xNN".
std::string OneLine(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7f) {
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool Cp932Lead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
}

// The start of the character holding byte `at` or, for UTF-8, the nearest
// character start at or before it.
std::size_t CharStart(std::string_view bytes, std::size_t at, bool cp932) {
  if (cp932) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size() && i <= at;) {
      start = i;
      i += Cp932Lead(static_cast<unsigned char>(bytes[i])) ? 2 : 1;
    }
    return start;
  }
  while (at > 0 && at < bytes.size() &&
         (static_cast<unsigned char>(bytes[at]) & 0xc0) == 0x80) {
    --at;
  }
  return at;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
  std::string utf8;
  std::unique_ptr<Cp932Stream> stream = Cp932Stream::Create();
  if (stream == nullptr) return std::string(cp932);
  stream->Feed(cp932.data(), cp932.size(), &utf8);
  stream->Finish(&utf8);
  return utf8;
}

ByteDifference FindDifference(std::string_view first, std::string_view second,
                              bool cp932) {
  ByteDifference d;
  while (d.at < first.size() && d.at < second.size() &&
         first[d.at] == second[d.at]) {
    ++d.at;
  }
  const std::size_t from = d.at > kBefore ? d.at - kBefore : 0;
  auto stretch = [&](std::string_view bytes) {
    if (from >= bytes.size()) return std::string();
    const std::size_t start = CharStart(bytes, from, cp932);
    std::size_t end = std::min(bytes.size(), d.at + kAfter);
    if (end < bytes.size()) end = CharStart(bytes, end, cp932);
    const std::string_view piece = bytes.substr(start, end - start);
    return OneLine(cp932 ? Cp932ToUtf8(piece) : std::string(piece));
  };
  d.first = stretch(first);
  d.second = stretch(second);
  return d;
}

}  // namespace nuruka
