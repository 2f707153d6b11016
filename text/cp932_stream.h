// Cp932Stream: turns CP932 (Shift-JIS) bytes into UTF-8 as they arrive, for
// showing nuruka's console output on a UTF-8 terminal.
//
// Input comes in chunks of any size, as a pipe delivers it, so a two-byte
// character may be split between two chunks: its lead byte is held back and
// converted with the next chunk. Bytes that are no CP932 character (a lead
// byte without its trail byte, as lr can print, or an unassigned code) become
// U+FFFD and the conversion goes on with the bytes that follow.
#ifndef NURUKA_TEXT_CP932_STREAM_H_
#define NURUKA_TEXT_CP932_STREAM_H_

#include <cstddef>
#include <memory>
#include <string>

namespace nuruka {

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

class Cp932Stream {
 public:
  // Returns a converter.  It reads CP932 as glibc's iconv does, by a table
  // made from glibc (cp932_table.h), so that the same bytes give the same
  // text in every build, the WebAssembly verifier's included, whose C
  // library has no CP932.  Never nullptr; callers that check are harmless.
  static std::unique_ptr<Cp932Stream> Create();

  Cp932Stream(const Cp932Stream&) = delete;
  Cp932Stream& operator=(const Cp932Stream&) = delete;

  // Converts the next `size` bytes of the stream and appends the UTF-8 text
  // of every character they complete to `*out`. A lead byte at the end is
  // kept for the next call.
  void Feed(const char* data, size_t size, std::string* out);

  // Ends the stream: a lead byte still held becomes U+FFFD.
  void Finish(std::string* out);

 private:
  Cp932Stream() = default;

  // Converts pending_ as far as it goes; with `at_end`, also what is left.
  void Convert(bool at_end, std::string* out);

  std::string pending_;  // bytes received but not converted yet
};

}  // namespace nuruka

#endif  // NURUKA_TEXT_CP932_STREAM_H_
