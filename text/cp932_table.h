// glibc's CP932 conversion as a table, for a build whose C library has no
// CP932 converter: the page's WebAssembly verifier converts with it
// (front/web/wasm/cp932_by_table.cc), so that it reads and shows output
// exactly as the native nuruka-verify does on glibc's iconv.
//
// Made from glibc by tools/make_cp932_table.py (cp932_table.cc is
// generated); cp932_table_test.cc checks every code against glibc's iconv.
#ifndef NURUKA_TEXT_CP932_TABLE_H_
#define NURUKA_TEXT_CP932_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nuruka {

struct Cp932Pair {
  uint16_t from;
  uint16_t to;
};

// The bytes that begin a two-byte code, ascending.
extern const uint8_t kCp932Leads[];
extern const std::size_t kCp932LeadCount;
// Code (a byte, or lead << 8 | trail) to code point, ascending by code.
extern const Cp932Pair kCp932Decode[];
extern const std::size_t kCp932DecodeCount;
// Code point to code, ascending by code point: what glibc's encoder writes
// (where several codes decode to one character, the one it chooses).
extern const Cp932Pair kCp932Encode[];
extern const std::size_t kCp932EncodeCount;

// The first character of `bytes` (not empty), as glibc's iconv reads it:
//   kChar: a character of `size` bytes, code point `code`;
//   kIncomplete: a lead byte that ends `bytes` (its trail may follow);
//   kBad: no character starts here (iconv's EILSEQ).
struct Cp932Char {
  enum class Kind { kChar, kIncomplete, kBad };
  Kind kind = Kind::kBad;
  std::size_t size = 0;
  char32_t code = 0;
};
Cp932Char FirstCp932Char(std::string_view bytes);

// Appends the CP932 code of `code` to *out; false when CP932 has none.
bool AppendCp932(char32_t code, std::string* out);

}  // namespace nuruka

#endif  // NURUKA_TEXT_CP932_TABLE_H_
