// Tested by fair_test.cc.  Portable: the WebAssembly verifier compiles it
// too; SHA-256 comes from crypto.h.
#include "fair/fair.h"

#include <algorithm>

namespace nuruka {
namespace fair {
namespace {

// Reads each four digest bytes as one little-endian word: bytes 01 02 03 04 give 0x04030201, so
// key[i] takes d[4i] through d[4i+3].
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

constexpr char kBase64Digits[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kBase64Digits; anything else, '=' included, gives -1, so padding passes only
// where FromBase64 skips this lookup.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Accepts either case, though HexOf writes lower case only; -1 marks a non-digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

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

// On odd length or a bad digit, *bytes ends empty rather than half-filled; empty hex gives true
// and no bytes.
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

// The length is checked first so raw is exactly 32 bytes; *bytes is written only after all 64
// digits have parsed, so on failure it keeps its old value.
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

// Writes each word low byte first, the order KeyFromDigest reads, so hashing continues from the
// same byte layout the previous digest had.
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
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // n is how many bytes this group has, 1 to 3; missing bytes shift in as zeros so group always
    // holds 24 bits.
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group <<= 8;
      if (k < n) group |= static_cast<unsigned char>(bytes[i + k]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // A group of n bytes gives n+1 digits and 3-n '='; for "f" (0x66), group is 0x660000, giving
      // digits 25 and 32, then "==", so "Zg==".
      text.push_back(k <= n ? kBase64Digits[(group >> (18 - 6 * k)) & 63]
                            : '=');
    }
  }
  return text;
}

bool FromBase64(std::string_view text, std::string* bytes) {
  bytes->clear();
  // Only whole groups of four are accepted; empty text decodes to no bytes and returns true.
  if (text.size() % 4 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding only at the very end, at most two, and "x=y=" is no group.
    std::size_t padding = 0;
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Padding positions count as zero; an '=' anywhere else reaches Base64Value and fails.
      const int value = k < 4 - padding ? Base64Value(text[i + k]) : 0;
      if (value < 0) {
        bytes->clear();
        return false;
      }
      group = group << 6 | static_cast<uint32_t>(value);
    }
    // The bits that padding leaves over must be zero, so that each text
    // has one meaning (libsodium refused the others too).
    if ((padding == 1 && (group & 0xff) != 0) ||
        (padding == 2 && (group & 0xffff) != 0)) {
      // For example "Zh==" leaves 0x1000 in the low 16 bits and is refused, while "Zg==" leaves 0
      // and decodes to "f".
      bytes->clear();
      return false;
    }
    // Each group yields three bytes less one per '=', taken from the top of its 24 bits.
    for (std::size_t k = 0; k < 3 - padding; ++k) {
      bytes->push_back(static_cast<char>((group >> (16 - 8 * k)) & 0xff));
    }
  }
  return true;
}

}  // namespace fair
}  // namespace nuruka
