// Tested by visible_controls_test.cc and tests/utf8_companion_test.cc.
#include "front/utf8/visible_controls.h"

namespace nuruka {

std::string VisibleControls(std::string_view utf8) {
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
      text += utf8[i];
    } else if (byte < 0x20) {
      text += '^';
      text += static_cast<char>(byte + 0x40);
    } else if (byte == 0x7F) {
      text += "^?";
    } else if (byte == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      // U+0080 to U+009F: C2 80 to C2 9F.  A C2 before any other byte
      // starts an ordinary character.
      text += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
    } else {
      text += utf8[i];
    }
  }
  return text;
}

}  // namespace nuruka
