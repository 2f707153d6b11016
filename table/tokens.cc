#include "table/tokens.h"

#include <sodium.h>

#include <cstddef>

namespace nuruka {
namespace {

constexpr std::size_t kTokenBytes = 32;  // 256 bits; 128 would do
constexpr std::size_t kIdBytes = 12;     // 96 bits: a multiple of 3 bytes,
                                         // so base64 has no partial group
constexpr std::size_t kHashBytes = crypto_generichash_BYTES;  // 32

std::string RandomBase64(std::size_t bytes) {
  unsigned char raw[kTokenBytes];
  randombytes_buf(raw, bytes);
  constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  char text[sodium_base64_ENCODED_LEN(kTokenBytes, kVariant)];
  sodium_bin2base64(text, sizeof text, raw, bytes, kVariant);
  sodium_memzero(raw, sizeof raw);
  std::string out(text);
  sodium_memzero(text, sizeof text);
  return out;
}

}  // namespace

bool InitTokens() { return sodium_init() >= 0; }

std::string NewToken() { return RandomBase64(kTokenBytes); }

std::string NewId() { return RandomBase64(kIdBytes); }

std::string HashToken(std::string_view token) {
  unsigned char hash[kHashBytes];
  crypto_generichash(hash, sizeof hash,
                     reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  char hex[kHashBytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return std::string(hex, kHashBytes * 2);
}

bool SameHash(std::string_view a, std::string_view b) {
  // The length of a hash is no secret; only the bytes are compared in
  // constant time.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

uint32_t NewSeed() { return randombytes_random(); }

}  // namespace nuruka
