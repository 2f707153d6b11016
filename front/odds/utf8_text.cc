// Tested by utf8_text_test.cc.
#include "front/odds/utf8_text.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace nuruka {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the UTF-8 character at the start of `bytes` and its code
// point, or 0 when it starts with no well-formed character (overlong forms,
// surrogates and code points above U+10FFFF included).
std::size_t ReadCharacter(std::string_view bytes, uint32_t* code_point) {
  const auto byte = [&](std::size_t i) {
    return static_cast<uint8_t>(bytes[i]);
  };
  const uint8_t lead = byte(0);
  std::size_t length;
  uint32_t value;
  uint32_t least;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *code_point = value;
  return length;
}

bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// East Asian wide and full-width ranges (Unicode's EastAsianWidth W and F),
// as far as texts of this tool and typed lines can hold them.
bool IsWide(uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::string SafeText(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    uint32_t c = 0;
    const std::size_t n = ReadCharacter(bytes, &c);
    if (n == 0 || IsControl(c)) {
      text += kReplacement;
      bytes.remove_prefix(n == 0 ? 1 : n);
      continue;
    }
    text.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return text;
}

int DisplayWidth(std::string_view text) {
  int width = 0;
  while (!text.empty()) {
    uint32_t c = 0;
    std::size_t n = ReadCharacter(text, &c);
    if (n == 0) n = 1;  // not UTF-8: one column, as U+FFFD would take
    width += IsWide(c) ? 2 : 1;
    text.remove_prefix(n);
  }
  return width;
}

std::string PadLeft(std::string_view text, int width) {
  const int blanks = width - DisplayWidth(text);
  std::string padded(blanks > 0 ? static_cast<std::size_t>(blanks) : 0, ' ');
  padded.append(text);
  return padded;
}

std::string PadRight(std::string_view text, int width) {
  std::string padded(text);
  const int blanks = width - DisplayWidth(text);
  if (blanks > 0) padded.append(static_cast<std::size_t>(blanks), ' ');
  return padded;
}

std::string Percent(double chance) {
  if (chance <= 0) return "0%";
  if (chance >= 1) return "100%";
  const double percent = chance * 100;
  for (int decimals = 2; decimals <= 4; ++decimals) {
    const std::string text = Format("%.*f%%", decimals, percent);
    // Two decimals of a chance that is neither 0 nor 1 must not read as
    // either: more decimals, until they don't.
    const double shown = std::strtod(text.c_str(), nullptr);
    if (shown > 0 && shown < 100) return text;
  }
  return percent < 50 ? "<0.0001%" : ">99.9999%";
}

}  // namespace nuruka
