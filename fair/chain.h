// The chain of a room's events: each event carries the hash of the one
// before, so that an export (doc/fair-dice.md) shows whether any event was
// dropped, changed or moved, and the server signs the chain's head.
//
//   hash_0 = 32 zero bytes
//   hash_n = SHA-256(hash_{n-1} || EncodeEvent(event_n))
//
// EncodeEvent (the page's verifier runs this very code, compiled to
// WebAssembly): the tag
// "nuruka-event-1", then every field of ChainEvent in the order declared
// below, each as its UTF-8 bytes preceded by their length as four bytes,
// big-endian.  Numbers are written in decimal ASCII ("-1", "0", "42"),
// booleans as "0" or "1", absent texts as "".  A member's display name is
// not in it: the member's join event carries it (in `text`).
#ifndef NURUKA_FAIR_CHAIN_H_
#define NURUKA_FAIR_CHAIN_H_

#include <cstdint>
#include <string>

#include "fair/fair.h"

namespace nuruka {
namespace fair {

// An event as the chain sees it: the fields that the room's events carry
// (doc/table-api.md), and those of the seed events.  ORDER MATTERS: the
// encoding takes the fields in this order.
struct ChainEvent {
  int64_t seq = 0;
  std::string kind;  // "join", "line", ..., "seed_commit", "seed_reveal"
  std::string member;
  bool secret = false;
  std::string line;
  std::string output;
  bool output_cut = false;
  std::string text;
  int64_t ref = 0;
  int64_t time = 0;
  // seed_commit and seed_reveal: the run (its id) whose seed it is.
  int64_t run = 0;
  std::string commitment;   // seed_commit: Commitment(server seed), hex
  std::string client_seed;  // seed_commit
  std::string server_seed;  // seed_reveal: the 32 bytes in hex
};

// The event kinds of the seeds.
inline constexpr const char kSeedCommit[] = "seed_commit";
inline constexpr const char kSeedReveal[] = "seed_reveal";

// The bytes that the chain hashes for `event`.
std::string EncodeEvent(const ChainEvent& event);

// hash_n from hash_{n-1} (kChainStart for the first event) and event n.
inline constexpr Bytes32 kChainStart{};
Bytes32 ChainHash(const Bytes32& previous, const ChainEvent& event);

// What the server signs of the chain's head: the tag "nuruka-head-1", the
// room's id, the seq and the hash (hex), encoded as the event fields are.
std::string HeadMessage(const std::string& room, int64_t seq,
                        const Bytes32& hash);

}  // namespace fair
}  // namespace nuruka

#endif  // NURUKA_FAIR_CHAIN_H_
