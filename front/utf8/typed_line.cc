// Tested by typed_line_test.cc.
#include "front/utf8/typed_line.h"

#include <cerrno>
#include <cstdio>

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
  // glibc's CP932 is the Windows code page nuruka's texts are in; its
  // "SHIFT_JIS" would refuse the Windows extensions (Ⅰ, ①, 髙).
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::unique_ptr<TypedLineEncoder>(new TypedLineEncoder(cd));
}

TypedLineEncoder::~TypedLineEncoder() { iconv_close(cd_); }

bool TypedLineEncoder::Encode(std::string_view utf8, std::string* cp932,
                              std::string* why) {
  cp932->clear();
  std::string folded = FoldFullWidth(utf8);
  // iconv's own errors do not tell bad UTF-8 from a character without a
  // CP932 code, and the player needs to know which it was.
  for (std::size_t pos = 0; pos < folded.size();) {
    const Utf8Char c = FirstUtf8Char(std::string_view(folded).substr(pos));
    if (c.kind != Utf8Char::Kind::kChar) {
      *why = NotUtf8(static_cast<unsigned char>(folded[pos]));
      return false;
    }
    pos += c.size;
  }

  iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh start
  char* in = folded.data();
  std::size_t in_left = folded.size();
  while (in_left > 0) {
    char buffer[1024];
    char* to = buffer;
    std::size_t to_left = sizeof(buffer);
    const std::size_t result = iconv(cd_, &in, &in_left, &to, &to_left);
    const int error = errno;
    cp932->append(buffer, static_cast<std::size_t>(to - buffer));
    if (result != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) continue;
    const std::string_view rest(in, in_left);
    const Utf8Char c = FirstUtf8Char(rest);
    *why = Describe(c.code, rest.substr(0, c.size)) + " has no CP932 code";
    cp932->clear();
    return false;
  }
  return true;
}

}  // namespace nuruka
