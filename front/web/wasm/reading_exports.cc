// The C functions through which the page reads a line back before it is
// sent, and shows its command reference (front/web/page/page.js asks the
// worker, which calls these).
//
//   nuruka_read_back(bytes, n)  what the run would do with the typed line
//                               `bytes` (CP932, without its newline): a
//                               zero-terminated UTF-8 text whose first byte
//                               is '!' when the line does something other
//                               than it looks and '-' otherwise, then the
//                               words to show
//   nuruka_help()               the command reference, UTF-8: one command a
//                               line, "example\twhat it does", then an empty
//                               line, then the surprises, one a line
//
// The texts stay valid until the next call.
#include <emscripten.h>

#include <cstring>
#include <string>
#include <string_view>

#include "engine/reading_state.h"
#include "reading/help.h"
#include "reading/read_back.h"
#include "front/web/wasm/current_run.h"

// Writes the CP932 `bytes` as zero-terminated UTF-8 into `out` (room for
// 3 * size + 1 bytes: no CP932 byte takes more than three in UTF-8), with
// the decoder that shows the transcript (transcript.js).
EM_JS(void, nuruka_cp932_to_utf8, (const char* bytes, int size, char* out),
      {
        const text = new TextDecoder('shift_jis')
                         .decode(HEAPU8.subarray(bytes, bytes + size));
        stringToUTF8(text, out, 3 * size + 1);
      });

namespace nuruka {
namespace {

std::string& Answer() {
  static std::string answer;
  return answer;
}

std::string FromCp932(std::string_view bytes) {
  std::string utf8(3 * bytes.size() + 1, '\0');
  nuruka_cp932_to_utf8(bytes.data(), static_cast<int>(bytes.size()), &utf8[0]);
  utf8.resize(std::strlen(utf8.c_str()));
  return utf8;
}

}  // namespace
}  // namespace nuruka

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* nuruka_read_back(const char* bytes,
                                                   int size) {
  using nuruka::LineState;
  const std::string_view typed(bytes, size < 0 ? 0 : static_cast<std::size_t>(size));
  nuruka::Session* session = nuruka::CurrentSession();
  const LineState state =
      session != nullptr ? nuruka::ReadingState(*session) : LineState();
  const nuruka::ReadBack back =
      nuruka::ReadLineBack(typed, state, nuruka::FromCp932);
  nuruka::Answer() = (back.warn ? "!" : "-") + back.text;
  return nuruka::Answer().c_str();
}

EMSCRIPTEN_KEEPALIVE const char* nuruka_help() {
  nuruka::Answer() = nuruka::JapaneseHelpText();
  return nuruka::Answer().c_str();
}

}  // extern "C"
