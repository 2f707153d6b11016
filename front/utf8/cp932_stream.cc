// Tested by cp932_stream_test.cc.
#include "front/utf8/cp932_stream.h"

#include <cerrno>

namespace nuruka {
namespace {

bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// How many bytes at `pos` iconv refused make one bad character. A lead byte
// followed by a byte from the upper half is one unassigned two-byte code, as
// a CP932 terminal would take it; but an ASCII byte after a lead byte (such
// as the newline lr prints after a cut character) is a character of its own
// and must not be swallowed.
size_t BadLength(const std::string& bytes, size_t pos) {
  if (pos + 1 >= bytes.size()) return 1;
  const unsigned char lead = static_cast<unsigned char>(bytes[pos]);
  const unsigned char next = static_cast<unsigned char>(bytes[pos + 1]);
  return IsLeadByte(lead) && next >= 0x80 && next <= 0xFC ? 2 : 1;
}

}  // namespace

std::unique_ptr<Cp932Stream> Cp932Stream::Create() {
  // glibc's name for the Windows code page; "SHIFT_JIS" would differ in the
  // Windows extensions nuruka uses (Ⅰ, Ⅱ) and in backslash and tilde.
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::unique_ptr<Cp932Stream>(new Cp932Stream(cd));
}

Cp932Stream::~Cp932Stream() { iconv_close(cd_); }

void Cp932Stream::Feed(const char* data, size_t size, std::string* out) {
  pending_.append(data, size);
  Convert(false, out);
}

void Cp932Stream::Finish(std::string* out) { Convert(true, out); }

void Cp932Stream::Convert(bool at_end, std::string* out) {
  size_t pos = 0;
  while (pos < pending_.size()) {
    char buffer[4096];
    char* in = &pending_[pos];
    size_t in_left = pending_.size() - pos;
    char* to = buffer;
    size_t to_left = sizeof(buffer);
    const size_t result = iconv(cd_, &in, &in_left, &to, &to_left);
    const int error = errno;
    out->append(buffer, static_cast<size_t>(to - buffer));
    pos = pending_.size() - in_left;
    if (result != static_cast<size_t>(-1)) break;
    if (error == E2BIG) continue;
    // EINVAL: the input ends inside a character. Its rest may come with the
    // next chunk; at the end of the stream it never will.
    if (error == EINVAL && !at_end) break;
    out->append(kReplacement);
    pos += BadLength(pending_, pos);
  }
  pending_.erase(0, pos);
}

}  // namespace nuruka
