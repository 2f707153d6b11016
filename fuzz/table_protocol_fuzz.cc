// libFuzzer target over nuruka-table's message parsers
// (table/protocol.h): the fuzz input is one WebSocket frame or one
// HTTP body, as any client may send it.
//
// Besides the sanitizers' findings, a run fails when a parser throws (none
// may: the server builds on their never doing so), accepts a message whose
// fields pass the protocol's bounds, or refuses one without a code and a
// message, or when the error it would send back is not JSON.  Run with
// -max_len above kMaxFrameBytes (tools/fuzz.sh does), so that the size
// bound is crossed too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Boost.JSON, instrumented too, comes from fuzz/boost_json.cc.
#include <boost/json.hpp>

#include "table/protocol.h"

namespace nuruka {
namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckRefusal(const ProtocolError& error) {
  Check(!error.code.empty() && !error.message.empty());
  boost::json::error_code ec;
  boost::json::value back = boost::json::parse(ErrorJson(error.code, error.message), ec);
  Check(!ec && back.is_object());
}

}  // namespace
}  // namespace nuruka

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nuruka;  // NOLINT: a harness, not a header
  std::string_view input(reinterpret_cast<const char*>(data), size);

  ClientMessage m;
  ProtocolError error;
  if (ParseClientMessage(input, &m, &error)) {
    Check(input.size() <= kMaxFrameBytes);
    Check(m.token.size() <= kMaxTokenBytes && m.member.size() <= kMaxIdBytes &&
          m.text.size() <= kMaxTextBytes);
    Check(m.after >= 0 && m.seq >= 0);
    if (m.type == ClientMessage::Type::kHello) Check(!m.token.empty());
    if (m.type == ClientMessage::Type::kReveal) Check(m.seq >= 1);
    // What was accepted serializes back into JSON that parses.
    EventRow e;
    e.line = m.text;
    boost::json::error_code ec;
    boost::json::parse(EventJson(e, m.member), ec);
    Check(!ec);
  } else {
    CheckRefusal(error);
  }

  std::string name, invite, client_seed;
  if (ParseCreateRoom(input, &name, &error)) {
    Check(!name.empty() && name.size() <= kMaxNameBytes);
  } else {
    CheckRefusal(error);
  }
  if (ParseJoin(input, &invite, &name, &client_seed, &error)) {
    Check(!invite.empty() && invite.size() <= kMaxTokenBytes);
    Check(client_seed.size() <= kMaxNameBytes);
  } else {
    CheckRefusal(error);
  }
  return 0;
}
