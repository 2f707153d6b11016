// nuruka_typed_line_chars: what the room server makes of each character
// typed alone (TypedLineEncoder, text/typed_line.h), for the page's CP932
// encoder to agree with (front/web/test/cp932.test.mjs).  Every Unicode
// scalar value, in order; for each that it takes, one line:
//
//   CODE BYTES      the code point and the CP932 bytes, in hex: "3042 82a0"
//
// A character without a line is refused.  Test-only: built with the tests,
// never installed.
#include <cstdio>
#include <string>

#include "text/typed_line.h"
#include "text/utf8.h"

int main() {
  const auto encoder = nuruka::TypedLineEncoder::Create();
  std::string out;
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;  // surrogates: no characters
    std::string typed;
    nuruka::AppendUtf8(code, &typed);
    std::string cp932;
    std::string why;
    if (!encoder->Encode(typed, &cp932, &why)) continue;
    char line[16];
    std::snprintf(line, sizeof line, "%04x ", static_cast<unsigned>(code));
    out += line;
    for (const char byte : cp932) {
      std::snprintf(line, sizeof line, "%02x", static_cast<unsigned char>(byte));
      out += line;
    }
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
