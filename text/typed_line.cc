// Tested by typed_line_test.cc.
#include "text/typed_line.h"

#include <cstdio>

#include "text/cp932_table.h"

namespace nuruka {
namespace {

std::string Describe(char32_t code, std::string_view bytes) {
  char name[16];
  std::snprintf(name, sizeof(name), "U+%04X", static_cast<unsigned>(code));
  return std::string(bytes) + " (" + name + ")";
}

}  // namespace

std::string NotUtf8(unsigned char byte) {
  char why[32];
  std::snprintf(why, sizeof(why), "byte 0x%02X is not UTF-8", byte);
  return why;
}

std::unique_ptr<TypedLineEncoder> TypedLineEncoder::Create() {
  // glibc's CP932 (cp932_table.h) is the Windows code page nuruka's texts
  // are in; its "SHIFT_JIS" would refuse the Windows extensions (Ⅰ, ①, 髙).
  return std::unique_ptr<TypedLineEncoder>(new TypedLineEncoder());
}

bool TypedLineEncoder::Encode(std::string_view utf8, std::string* cp932,
                              std::string* why) {
  cp932->clear();
  std::string folded = FoldFullWidth(utf8);
  // Bad UTF-8 anywhere in the line is told first, and apart from a
  // character without a CP932 code: the player needs to know which it was.
  for (std::size_t pos = 0; pos < folded.size();) {
    const Utf8Char c = FirstUtf8Char(std::string_view(folded).substr(pos));
    if (c.kind != Utf8Char::Kind::kChar) {
      *why = NotUtf8(static_cast<unsigned char>(folded[pos]));
      return false;
    }
    pos += c.size;
  }
  for (std::size_t pos = 0; pos < folded.size();) {
    const std::string_view rest = std::string_view(folded).substr(pos);
    const Utf8Char c = FirstUtf8Char(rest);
    if (!AppendCp932(c.code, cp932)) {
      *why = Describe(c.code, rest.substr(0, c.size)) + " has no CP932 code";
      cp932->clear();
      return false;
    }
    pos += c.size;
  }
  return true;
}

}  // namespace nuruka
