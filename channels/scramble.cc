#include "channels/scramble.h"

namespace nuruka {

void Scramble(std::string_view text, uint8_t key, std::string* out) {
  out->assign(text);
  for (char& c : *out) c = static_cast<char>(static_cast<uint8_t>(c) + key);
}

void Unscramble(std::string* bytes, uint8_t key) {
  for (char& c : *bytes) c = static_cast<char>(static_cast<uint8_t>(c) - key);
}

uint8_t ScrambleKeyFromSetting(const char* setting) {
  if (setting == nullptr || *setting == '\0') return kDefaultScrambleKey;
  unsigned value = 0;
  for (const char* p = setting; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return kDefaultScrambleKey;
    value = value * 10 + static_cast<unsigned>(*p - '0');
    if (value > 255) return kDefaultScrambleKey;
  }
  if (value == 0) return kDefaultScrambleKey;
  return static_cast<uint8_t>(value);
}

}  // namespace nuruka
