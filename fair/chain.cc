// Tested by fair_test.cc.
#include "fair/chain.h"

#include <initializer_list>
#include <string_view>

namespace nuruka {
namespace fair {
namespace {

void Field(std::string_view bytes, std::string* out) {
  const auto n = static_cast<uint32_t>(bytes.size());
  for (int shift = 24; shift >= 0; shift -= 8) {
    out->push_back(static_cast<char>((n >> shift) & 0xff));
  }
  out->append(bytes);
}

std::string Fields(std::initializer_list<std::string_view> fields) {
  std::string out;
  for (std::string_view f : fields) Field(f, &out);
  return out;
}

const char* Flag(bool b) { return b ? "1" : "0"; }

}  // namespace

std::string EncodeEvent(const ChainEvent& e) {
  return Fields({"nuruka-event-1", std::to_string(e.seq), e.kind, e.member,
                 Flag(e.secret), e.line, e.output, Flag(e.output_cut), e.text,
                 std::to_string(e.ref), std::to_string(e.time),
                 std::to_string(e.run), e.commitment, e.client_seed,
                 e.server_seed});
}

Bytes32 ChainHash(const Bytes32& previous, const ChainEvent& event) {
  std::string bytes(reinterpret_cast<const char*>(previous.data()),
                    previous.size());
  bytes += EncodeEvent(event);
  return Sha256(bytes);
}

std::string HeadMessage(const std::string& room, int64_t seq,
                        const Bytes32& hash) {
  return Fields({"nuruka-head-1", room, std::to_string(seq), Hex(hash)});
}

}  // namespace fair
}  // namespace nuruka
