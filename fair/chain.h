// The chain of a room's events: each event carries the hash of the one
// before, so that an export (doc/fair-dice.md) shows whether any event was
// dropped, changed or moved, and the server signs the chain's head.
//
//   hash_0 = 32 zero bytes
//   hash_n = SHA-256(hash_{n-1} || EncodeEvent(event_n))
//
// EncodeEvent (the page's verifier runs this very code, compiled to
// WebAssembly): the tag "nuruka-event-2", then every field of ChainEvent in
// the order declared below, each as its UTF-8 bytes preceded by their
// length as four bytes, big-endian.  Numbers are written in decimal ASCII
// ("-1", "0", "42"), booleans as "0" or "1", absent texts as "".  A
// member's display name is not in it: the member's join event carries it
// (in `text`), and every other event's name must be that one.
//
// A secret line is sealed: in its place the encoding has `sealed`,
// SealedDigest of its salt, line, output and output_cut, and its line,
// output, output_cut and salt are encoded as absent.  Members who may not
// see the line receive `sealed` and can still check the chain; without the
// salt (128 random bits) they cannot test a guess of the line or its
// output against it, nor tell the output's length.  The reveal of the line
// publishes the salt with the line and output.
#ifndef NURUKA_FAIR_CHAIN_H_
#define NURUKA_FAIR_CHAIN_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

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
  // A secret line: SealedDigest of the fields below, given when they are
  // not (as a member who may not see the line receives it); computed from
  // them when empty.
  std::string sealed;
  std::string line;
  std::string output;
  bool output_cut = false;
  std::string text;
  int64_t ref = 0;
  int64_t time = 0;
  // run_start, line, seed_reveal: the run (its id) the event is of.
  int64_t run = 0;
  // seed_commit, seed_reveal: the seed's Commitment (hex); run_start and
  // line: the commitment of the seed that keys the run's dice from the
  // start, and that keyed the line's.
  std::string commitment;
  // seed_client: the client seed given for the seed committed at `ref`;
  // run_start, line: the client seed of the seed that keys them ("" if
  // none was given after its commitment: the seed is not protected).
  std::string client_seed;
  std::string server_seed;  // seed_reveal: the 32 bytes in hex
  std::string salt;   // secret line, reveal: 16 random bytes in hex
  std::string files;  // run_start: FilesDigest of the files at its start
};

// The event kinds of the seeds.
inline constexpr const char kSeedCommit[] = "seed_commit";
inline constexpr const char kSeedClient[] = "seed_client";
inline constexpr const char kSeedReveal[] = "seed_reveal";

// What seals a secret line: SHA-256 of the tag "nuruka-secret-1", the salt
// (hex), the line, the output and output_cut ("0" or "1"), encoded as the
// event's fields are; in hex.
std::string SealedDigest(std::string_view salt, std::string_view line,
                         std::string_view output, bool output_cut);

// The digest of a run's files at its start (name to bytes): SHA-256 of the
// tag "nuruka-files-1", then each name and its bytes in the order of the
// names' bytes, encoded as the event's fields are; in hex.
std::string FilesDigest(const std::map<std::string, std::string>& files);

// The bytes that the chain hashes for `event`.
std::string EncodeEvent(const ChainEvent& event);

// hash_n from hash_{n-1} (kChainStart for the first event) and event n.
inline constexpr Bytes32 kChainStart{};
Bytes32 ChainHash(const Bytes32& previous, const ChainEvent& event);

// What the server signs of the chain's head: the tag "nuruka-head-2", the
// room's id, its name, the seq and the hash (hex), encoded as the event
// fields are.
std::string HeadMessage(const std::string& room, const std::string& room_name,
                        int64_t seq, const Bytes32& hash);

}  // namespace fair
}  // namespace nuruka

#endif  // NURUKA_FAIR_CHAIN_H_
