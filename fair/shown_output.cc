// Tested by verify/verify_test.cc, against the room server's own events too.
#include "fair/shown_output.h"

#include <algorithm>
#include <memory>

#include "text/cp932_stream.h"

namespace nuruka {
namespace fair {

std::string ShownOutput(const std::string& cp932, std::size_t cap, bool* cut) {
  // Only the first `cap` CP932 bytes matter: a character never takes fewer
  // bytes in UTF-8 than in CP932.
  std::string utf8;
  std::unique_ptr<Cp932Stream> stream = Cp932Stream::Create();
  *cut = false;
  if (stream == nullptr) return utf8;
  const std::size_t take = std::min(cp932.size(), cap);
  stream->Feed(cp932.data(), take, &utf8);
  if (take == cp932.size()) stream->Finish(&utf8);
  std::size_t end = utf8.size();
  if (end > cap) {
    end = cap;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xc0) == 0x80) {
      --end;
    }
  }
  *cut = take < cp932.size() || end < utf8.size();
  utf8.resize(end);
  return utf8;
}

}  // namespace fair
}  // namespace nuruka
