// The room server's signing key (Ed25519, libsodium): it signs the head of
// each room's event chain in an export, and its public key is shown on the
// server's page and in every export, so that an export can be checked as
// the server's own.
//
// The key lives in the data folder as kServerKeyFile, made at the first
// start and read back at every later one.  The file is written whole under
// a temporary name and linked into place, so it is either absent or whole,
// and a key that is already there is never replaced: a file that is not a
// nuruka server key, or that others may read, is an error that the operator
// must look at, because a silently new key would make every earlier export
// look forged.
#ifndef NURUKA_FAIR_SERVER_KEY_H_
#define NURUKA_FAIR_SERVER_KEY_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fair/fair.h"

namespace nuruka {
namespace fair {

inline constexpr const char kServerKeyFile[] = "server-key";

class ServerKey {
 public:
  // The key of an Ed25519 seed: the same seed, the same key (for tests and
  // for reading the file).  REQUIRES: Init().
  static ServerKey FromSeed(const Bytes32& seed);

  // Reads `dir`/kServerKeyFile, or makes a new key there with mode 0600 if
  // there is none.  On failure returns false and says why in *why (one
  // line, naming the file).  REQUIRES: Init().
  static bool LoadOrCreate(const std::string& dir, ServerKey* key,
                           std::string* why);

  ServerKey() = default;

  const Bytes32& public_key() const { return public_key_; }

  // The 64-byte Ed25519 signature of `message`.
  std::string Sign(std::string_view message) const;

 private:
  Bytes32 seed_{};
  Bytes32 public_key_{};
  std::array<uint8_t, 64> secret_key_{};  // libsodium's form: seed, public
};

}  // namespace fair
}  // namespace nuruka

#endif  // NURUKA_FAIR_SERVER_KEY_H_
