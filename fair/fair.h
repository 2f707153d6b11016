// The seeds of a fair run: what the room server commits to before a run
// rolls, and how the dice's key is made from the seeds.
//
// A run's dice are MT19937 seeded (init_by_array, engine/engine.h
// StartKeyed) from KeyFromSeeds(server seed, client seed).  The server seed
// is 32 random bytes that stay secret until the run's seed is revealed;
// before the first roll, everyone in the room sees Commitment(server seed)
// and the client seed, so the server cannot choose the faces and the member
// can check them afterwards (doc/fair-dice.md).
//
// Texts here are ASCII; nothing here depends on the engine.
#ifndef NURUKA_FAIR_FAIR_H_
#define NURUKA_FAIR_FAIR_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fair/crypto.h"

namespace nuruka {
namespace fair {

using ServerSeed = Bytes32;
using Key = std::array<uint32_t, 8>;

// How many 32-bit outputs one key may give before the dice move on to the
// next key.  MT19937 is linear: 624 consecutive outputs give away its
// state, and then every later output.  Right after seeding, the first call
// twists the state, and outputs 0 to 623 are the tempered words of the
// twisted state.  The twist is a bijection on the 19937 bits that matter,
// and the 623 words after the first are free coordinates of the state (any
// values make a valid state); the key comes from SHA-256, so the state is
// as good as uniform to anyone without the server seed.  Each of the first
// 623 outputs is therefore independent of all the others: seeing any of
// them, faces or whole words, says nothing of the next.  Past 624 outputs
// the next twist makes outputs linear functions of earlier ones, which an
// observer of enough faces could exploit.
// A face shows at most log2(6) = 2.6 bits of an output ((output / 10) mod 6,
// rules/dice/random_source.h), so a larger bound could be argued from the
// bits a face reveals; we do not rely on that, and keep 112 outputs of
// margin below 624.  REQUIRES of the room server: the run's random source
// moves to NextKey after this many outputs, within a line if need be
// (KeyedRandom, keyed_random.h), and the server seed is rotated at the
// first line boundary after that (doc/fair-dice.md, "Rotation").
inline constexpr uint32_t kOutputsPerKey = 512;

// Starts libsodium; false if it cannot start (no random source).  Call
// before anything else here; calling again is harmless.  Native programs
// only (sodium_crypto.cc), as is NewServerSeed.
bool Init();

// 32 bytes from the operating system's random source.  REQUIRES: Init().
ServerSeed NewServerSeed();

// A secret line's salt (fair/chain.h, SealedDigest): 16 bytes from the
// operating system's random source, in hex.  REQUIRES: Init().
std::string NewSalt();

// Lower-case hex of `bytes`, and back: false unless `hex` is exactly 64
// hex digits (either case).
std::string Hex(const Bytes32& bytes);
bool FromHex(std::string_view hex, Bytes32* bytes);
std::string HexOf(std::string_view bytes);
// Any even number of hex digits.
bool BytesFromHex(std::string_view hex, std::string* bytes);

// The commitment to a server seed: SHA-256 of its 32 bytes, in hex.
std::string Commitment(const ServerSeed& server_seed);

// The dice's key: SHA-256(server seed (32 bytes) || client seed (its bytes
// as given, UTF-8 as the member typed it)), read as eight 32-bit words,
// each from four bytes in little-endian order: word i = d[4i] |
// d[4i+1] << 8 | d[4i+2] << 16 | d[4i+3] << 24.
Key KeyFromSeeds(const ServerSeed& server_seed, std::string_view client_seed);

// The key that follows `key` once it has given kOutputsPerKey outputs:
// SHA-256 of its 32 bytes (each word little-endian, in order), read as
// above.  Secret as long as the server seed is.
Key NextKey(const Key& key);

// Standard base64 with padding (RFC 4648 section 4), and back: false on
// anything else.
std::string Base64(std::string_view bytes);
bool FromBase64(std::string_view text, std::string* bytes);

}  // namespace fair
}  // namespace nuruka

#endif  // NURUKA_FAIR_FAIR_H_
