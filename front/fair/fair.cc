// Tested by fair_test.cc.
#include "front/fair/fair.h"

#include <sodium.h>

namespace nuruka {
namespace fair {
namespace {

Key KeyFromDigest(const Bytes32& d) {
  Key key;
  for (std::size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<uint32_t>(d[4 * i]) |
             static_cast<uint32_t>(d[4 * i + 1]) << 8 |
             static_cast<uint32_t>(d[4 * i + 2]) << 16 |
             static_cast<uint32_t>(d[4 * i + 3]) << 24;
  }
  return key;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool Init() { return sodium_init() >= 0; }

ServerSeed NewServerSeed() {
  ServerSeed seed;
  randombytes_buf(seed.data(), seed.size());
  return seed;
}

Bytes32 Sha256(std::string_view bytes) {
  Bytes32 digest;
  crypto_hash_sha256(digest.data(),
                     reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  return digest;
}

std::string Hex(const Bytes32& bytes) {
  return HexOf(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                bytes.size()));
}

std::string HexOf(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

bool BytesFromHex(std::string_view hex, std::string* bytes) {
  bytes->clear();
  if (hex.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) {
      bytes->clear();
      return false;
    }
    bytes->push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

bool FromHex(std::string_view hex, Bytes32* bytes) {
  std::string raw;
  if (hex.size() != 64 || !BytesFromHex(hex, &raw)) return false;
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    (*bytes)[i] = static_cast<uint8_t>(raw[i]);
  }
  return true;
}

std::string Commitment(const ServerSeed& server_seed) {
  return Hex(Sha256(std::string_view(
      reinterpret_cast<const char*>(server_seed.data()), server_seed.size())));
}

Key KeyFromSeeds(const ServerSeed& server_seed, std::string_view client_seed) {
  std::string both(reinterpret_cast<const char*>(server_seed.data()),
                   server_seed.size());
  both.append(client_seed);
  return KeyFromDigest(Sha256(both));
}

Key NextKey(const Key& key) {
  std::string bytes;
  for (uint32_t word : key) {
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<char>((word >> shift) & 0xff));
    }
  }
  return KeyFromDigest(Sha256(bytes));
}

std::string Base64(std::string_view bytes) {
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(),
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), variant);
  text.resize(text.size() - 1);  // the NUL that libsodium writes
  return text;
}

bool FromBase64(std::string_view text, std::string* bytes) {
  bytes->assign(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes->data()),
                        bytes->size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    bytes->clear();
    return false;
  }
  bytes->resize(length);
  return true;
}

}  // namespace fair
}  // namespace nuruka
