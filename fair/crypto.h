// The two things the fair dice take from cryptography: SHA-256 and the
// check of an Ed25519 signature.  Both are what a verifier needs, so they
// sit behind this header alone and come from one of two places:
//  - sodium_crypto.cc, on libsodium: every native program (the room server,
//    nuruka-verify, the tests), with what only the server does besides
//    (fair::Init and fair::NewServerSeed; ServerKey signs in server_key.cc,
//    native only too);
//  - front/web/wasm/js_crypto.cc, for the page's WebAssembly verifier:
//    synchronous calls into the worker's JavaScript (verify_worker.js), on
//    the npm packages @noble/hashes and @noble/ed25519, since libsodium is
//    not built for WebAssembly here.
// Nothing that the verifier compiles touches a crypto library otherwise.
#ifndef NURUKA_FAIR_CRYPTO_H_
#define NURUKA_FAIR_CRYPTO_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace nuruka {
namespace fair {

using Bytes32 = std::array<uint8_t, 32>;

// SHA-256 of `bytes`.
Bytes32 Sha256(std::string_view bytes);

// Whether `signature` (64 bytes) is `public_key`'s Ed25519 signature of
// `message`.  Non-canonical encodings and keys of small order are refused,
// as libsodium refuses them.
bool VerifySignature(const Bytes32& public_key, std::string_view message,
                     std::string_view signature);

}  // namespace fair
}  // namespace nuruka

#endif  // NURUKA_FAIR_CRYPTO_H_
