// libFuzzer target over the room export's reader (fair/export.h): the
// input is an export file as anyone may hand nuruka-verify or the page.
//
// Besides the sanitizers' findings, a run fails when the reader throws
// (none may: the verifier builds on its never doing so), refuses without
// saying why, or accepts an export that, written back and read again, is
// not the same export.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fair/export.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nuruka::fair::Export x;
  std::string why;
  if (!nuruka::fair::ParseExport(text, &x, &why)) {
    Check(!why.empty());
    return 0;
  }
  const std::string written = nuruka::fair::WriteExport(x);
  nuruka::fair::Export again;
  Check(nuruka::fair::ParseExport(written, &again, &why));
  Check(nuruka::fair::WriteExport(again) == written);
  return 0;
}
