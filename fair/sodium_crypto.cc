// crypto.h on libsodium, for every native program, and what only the room
// server needs of it besides (fair.h: Init, NewServerSeed).  Tested by
// fair_test.cc and server_key_test.cc.
#include <sodium.h>

#include "fair/crypto.h"
#include "fair/fair.h"

namespace nuruka {
namespace fair {

bool Init() { return sodium_init() >= 0; }

ServerSeed NewServerSeed() {
  ServerSeed seed;
  randombytes_buf(seed.data(), seed.size());
  return seed;
}

std::string NewSalt() {
  unsigned char salt[16];
  randombytes_buf(salt, sizeof salt);
  return HexOf(std::string_view(reinterpret_cast<const char*>(salt),
                                sizeof salt));
}

Bytes32 Sha256(std::string_view bytes) {
  Bytes32 digest;
  crypto_hash_sha256(digest.data(),
                     reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  return digest;
}

bool VerifySignature(const Bytes32& public_key, std::string_view message,
                     std::string_view signature) {
  if (signature.size() != crypto_sign_ed25519_BYTES) return false;
  return crypto_sign_ed25519_verify_detached(
             reinterpret_cast<const unsigned char*>(signature.data()),
             reinterpret_cast<const unsigned char*>(message.data()),
             message.size(), public_key.data()) == 0;
}

}  // namespace fair
}  // namespace nuruka
