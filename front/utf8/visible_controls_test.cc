// Output on its way to the terminal. Texts are u8 literals, which stay UTF-8
// whatever the execution character set of this file.
#include "front/utf8/visible_controls.h"

#include <gtest/gtest.h>

namespace nuruka {
namespace {

TEST(VisibleControlsTest, OnlyNewlinesAndTabsPassAsThemselves) {
  static const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {u8"[1,2]=3\n\tア", u8"[1,2]=3\n\tア"},
      // A window title, a clipboard write (OSC 52), clearing the screen.
      {"\x1b]0;pwned\x07", "^[]0;pwned^G"},
      {"\x1b]52;c;cGF5bG9hZA==\x07", "^[]52;c;cGF5bG9hZA==^G"},
      {"\x1b[2J\r\x7f", "^[[2J^M^?"},
      // C1 controls (U+009B is a one-character CSI); U+00A0 and on stay.
      {"\xC2\x9B" "2J\xC2\xA0", u8"\uFFFD2J\u00A0"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.out, VisibleControls(c.in)) << c.in;
}

}  // namespace
}  // namespace nuruka
