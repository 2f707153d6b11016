// TypedLineEncoder: turns a line typed on a UTF-8 terminal into the CP932
// (Shift-JIS) bytes nuruka reads, or says in one line why it cannot.
//
// nuruka reads only ASCII in its commands, as on the Windows console it was
// made for, so the full-width forms an input method gives (U+FF01 to U+FF5E,
// "ｒ２０＠１０") and the ideographic space (U+3000) first become their ASCII
// characters ("r20@10"); everything else keeps its own CP932 code. A line
// that is not UTF-8, or that holds a character CP932 has no code for (an
// emoji, "é"), is refused whole: sending the rest would change the command
// without the player seeing it.
#ifndef NURUKA_TEXT_TYPED_LINE_H_
#define NURUKA_TEXT_TYPED_LINE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace nuruka {

// Why a line holding `byte`, which starts no UTF-8 character, is refused:
// "byte 0xFF is not UTF-8".
std::string NotUtf8(unsigned char byte);

class TypedLineEncoder {
 public:
  // Returns an encoder.  It writes CP932 as glibc's iconv does, by a table
  // made from glibc (cp932_table.h), in every build alike.  Never nullptr;
  // callers that check are harmless.
  static std::unique_ptr<TypedLineEncoder> Create();

  TypedLineEncoder(const TypedLineEncoder&) = delete;
  TypedLineEncoder& operator=(const TypedLineEncoder&) = delete;

  // Folds `utf8` (a line without its newline) and converts it to CP932 into
  // *cp932. On failure returns false, leaves *cp932 empty and sets *why to a
  // short reason naming the first character at fault, without a newline.
  bool Encode(std::string_view utf8, std::string* cp932, std::string* why);

 private:
  TypedLineEncoder() = default;
};

}  // namespace nuruka

#endif  // NURUKA_TEXT_TYPED_LINE_H_
