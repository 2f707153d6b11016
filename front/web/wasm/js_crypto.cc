// fair/crypto.h for the page's WebAssembly verifier: synchronous calls
// into the worker's JavaScript, which runs them on the npm packages
// @noble/hashes (SHA-256, and the SHA-512 that Ed25519 needs) and
// @noble/ed25519 (verify_worker.js sets self.nurukaCrypto before the module
// runs).  libsodium is not built for WebAssembly here; the native programs
// use it (fair/sodium_crypto.cc), and the page's tests compare the
// two builds' reports on every case (front/web/test/verify.test.mjs).
#include <emscripten.h>

#include "fair/crypto.h"

EM_JS(void, nuruka_js_sha256, (const char* bytes, int size, uint8_t* digest), {
  HEAPU8.set(self.nurukaCrypto.sha256(HEAPU8.slice(bytes, bytes + size)),
             digest);
});

EM_JS(int, nuruka_js_verify,
      (const uint8_t* key, const char* message, int size,
       const char* signature), {
  return self.nurukaCrypto.verify(HEAPU8.slice(signature, signature + 64),
                                  HEAPU8.slice(message, message + size),
                                  HEAPU8.slice(key, key + 32)) ? 1 : 0;
});

namespace nuruka {
namespace fair {

Bytes32 Sha256(std::string_view bytes) {
  Bytes32 digest;
  nuruka_js_sha256(bytes.data(), static_cast<int>(bytes.size()),
                   digest.data());
  return digest;
}

bool VerifySignature(const Bytes32& public_key, std::string_view message,
                     std::string_view signature) {
  if (signature.size() != 64) return false;
  return nuruka_js_verify(public_key.data(), message.data(),
                          static_cast<int>(message.size()),
                          signature.data()) != 0;
}

}  // namespace fair
}  // namespace nuruka
