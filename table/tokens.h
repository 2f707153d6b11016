// Tokens and ids of nuruka-table, from the operating system's random source.
//
// A token is what lets someone into a room (the game master's, an
// invitation, a member's): 256 random bits, written URL-safe.  The server
// keeps only HashToken(token) and compares hashes with SameHash, in time
// that does not depend on where they differ, so neither the database nor
// the timing of a refusal gives a token away.  Ids (rooms, members) are
// shorter and not secret: they appear in URLs and logs.
//
// Everything random comes from libsodium's randombytes (getrandom(2) on
// Linux), never the clock.  Tested by tokens_test.cc.
#ifndef NURUKA_TABLE_TOKENS_H_
#define NURUKA_TABLE_TOKENS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace nuruka {

// Readies libsodium; false if it cannot be (then no token may be made and
// the server must not start).  Safe to call more than once and from several
// threads.  Everything below REQUIRES a successful InitTokens().
bool InitTokens();

// 256 random bits as URL-safe base64 without padding: 43 characters of
// [A-Za-z0-9_-].
std::string NewToken();

// 96 random bits as URL-safe base64 without padding: 16 characters of
// [A-Za-z0-9_-].  Enough that two rooms or members never share one.
std::string NewId();

// The BLAKE2b (crypto_generichash) hash of `token`, 32 bytes as 64 lower-case
// hex digits: what the store keeps instead of the token.
std::string HashToken(std::string_view token);

// Whether two hashes are equal, in time that depends on their length only.
bool SameHash(std::string_view a, std::string_view b);

// A seed for a run's dice.
uint32_t NewSeed();

}  // namespace nuruka

#endif  // NURUKA_TABLE_TOKENS_H_
