// Tested by fair_test.cc.
#include "fair/chain.h"

#include <initializer_list>
#include <string_view>

#include "fair/crypto.h"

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

std::string SealedDigest(std::string_view salt, std::string_view line,
                         std::string_view output, bool output_cut) {
  return Hex(
      Sha256(Fields({"nuruka-secret-1", salt, line, output, Flag(output_cut)})));
}

std::string FilesDigest(const std::map<std::string, std::string>& files) {
  std::string bytes;
  Field("nuruka-files-1", &bytes);
  for (const auto& [name, contents] : files) {
    Field(name, &bytes);
    Field(contents, &bytes);
  }
  return Hex(Sha256(bytes));
}

std::string EncodeEvent(const ChainEvent& e) {
  const bool sealed = e.secret && e.kind == "line";
  std::string seal;
  if (sealed) {
    seal = !e.sealed.empty()
               ? e.sealed
               : SealedDigest(e.salt, e.line, e.output, e.output_cut);
  }
  const std::string_view none;
  return Fields({"nuruka-event-2", std::to_string(e.seq), e.kind, e.member,
                 Flag(e.secret), seal, sealed ? none : e.line,
                 sealed ? none : e.output, Flag(!sealed && e.output_cut),
                 e.text, std::to_string(e.ref), std::to_string(e.time),
                 std::to_string(e.run), e.commitment, e.client_seed,
                 e.server_seed, sealed ? none : e.salt, e.files});
}

Bytes32 ChainHash(const Bytes32& previous, const ChainEvent& event) {
  std::string bytes(reinterpret_cast<const char*>(previous.data()),
                    previous.size());
  bytes += EncodeEvent(event);
  return Sha256(bytes);
}

std::string HeadMessage(const std::string& room, const std::string& room_name,
                        int64_t seq, const Bytes32& hash) {
  return Fields(
      {"nuruka-head-2", room, room_name, std::to_string(seq), Hex(hash)});
}

}  // namespace fair
}  // namespace nuruka
