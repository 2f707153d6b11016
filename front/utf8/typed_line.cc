// Tested by typed_line_test.cc.
#include "front/utf8/typed_line.h"

#include <cerrno>
#include <cstdio>

namespace nuruka {
namespace {

constexpr char32_t kFullWidthFirst = 0xFF01;  // "！"
constexpr char32_t kFullWidthLast = 0xFF5E;   // "～"
constexpr char32_t kIdeographicSpace = 0x3000;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::string Describe(char32_t code, std::string_view bytes) {
  char name[16];
  std::snprintf(name, sizeof(name), "U+%04X", static_cast<unsigned>(code));
  return std::string(bytes) + " (" + name + ")";
}

}  // namespace

Utf8Char FirstUtf8Char(std::string_view bytes) {
  if (bytes.empty()) return {Utf8Char::Kind::kIncomplete};
  const unsigned char lead = static_cast<unsigned char>(bytes[0]);
  std::size_t size;
  char32_t code;
  char32_t smallest;  // below this the same code has a shorter form
  if (lead < 0x80) return {Utf8Char::Kind::kChar, lead, 1};
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, code = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, code = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return {Utf8Char::Kind::kInvalid};
  }
  for (std::size_t i = 1; i < size; ++i) {
    if (i == bytes.size()) return {Utf8Char::Kind::kIncomplete};
    const unsigned char next = static_cast<unsigned char>(bytes[i]);
    if (!IsContinuation(next)) return {Utf8Char::Kind::kInvalid};
    code = (code << 6) | (next & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return {Utf8Char::Kind::kInvalid};
  }
  return {Utf8Char::Kind::kChar, code, size};
}

std::string FoldFullWidth(std::string_view utf8) {
  std::string folded;
  folded.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const Utf8Char c = FirstUtf8Char(utf8.substr(pos));
    if (c.kind != Utf8Char::Kind::kChar) {
      folded += utf8[pos++];
      continue;
    }
    if (c.code >= kFullWidthFirst && c.code <= kFullWidthLast) {
      folded += static_cast<char>(c.code - kFullWidthFirst + '!');
    } else if (c.code == kIdeographicSpace) {
      folded += ' ';
    } else {
      folded.append(utf8, pos, c.size);
    }
    pos += c.size;
  }
  return folded;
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
      char byte[32];
      std::snprintf(byte, sizeof(byte), "byte 0x%02X is not UTF-8",
                    static_cast<unsigned char>(folded[pos]));
      *why = byte;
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
