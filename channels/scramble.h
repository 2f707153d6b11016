// The scrambled log's byte rule: every byte of a text is stored increased by
// the scramble key modulo 256, and read back decreased by it.
//
// Every byte is kept, also one that scrambles to zero: records are written
// by length, never as zero-terminated strings, so no text is cut short.
#ifndef NURUKA_CHANNELS_SCRAMBLE_H_
#define NURUKA_CHANNELS_SCRAMBLE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace nuruka {

// The key used when the setting NURUKA_SCRAMBLE_KEY is absent or invalid.
constexpr uint8_t kDefaultScrambleKey = 0x4b;

// Replaces *out with `text` scrambled under `key`.
void Scramble(std::string_view text, uint8_t key, std::string* out);

// Turns scrambled bytes back into plain ones, in place.
void Unscramble(std::string* bytes, uint8_t key);

// Reads the key setting: a whole number 1 to 255 written in decimal digits.
// Anything else (null, empty, signs, blanks, 0, 256, ...) gives the default.
uint8_t ScrambleKeyFromSetting(const char* setting);

}  // namespace nuruka

#endif  // NURUKA_CHANNELS_SCRAMBLE_H_
