// Where two byte strings first differ, shown as a person reads it: the
// stretch of each around the first difference, as one line of UTF-8 text
// (control characters written out), for the verifier's report.
#ifndef NURUKA_VERIFY_BYTE_DIFFERENCE_H_
#define NURUKA_VERIFY_BYTE_DIFFERENCE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace nuruka {

struct ByteDifference {
  std::size_t at = 0;  // the first byte that differs (or the shorter's end)
  std::string first;   // the stretch of the first string around it
  std::string second;  // and of the second
};

// `cp932`: the strings are CP932, converted for the stretches and cut at
// their characters' starts; otherwise they are UTF-8.
ByteDifference FindDifference(std::string_view first, std::string_view second,
                              bool cp932);

// CP932 bytes as UTF-8; bytes that are no character become U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);

}  // namespace nuruka

#endif  // NURUKA_VERIFY_BYTE_DIFFERENCE_H_
