// Tested by cp932_stream_test.cc.
#include "text/cp932_stream.h"

#include "text/cp932_table.h"
#include "text/utf8.h"

namespace nuruka {
namespace {

bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// How many bytes at `pos` that start no character make one bad character. A lead byte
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
  return std::unique_ptr<Cp932Stream>(new Cp932Stream());
}

void Cp932Stream::Feed(const char* data, size_t size, std::string* out) {
  pending_.append(data, size);
  Convert(false, out);
}

void Cp932Stream::Finish(std::string* out) { Convert(true, out); }

void Cp932Stream::Convert(bool at_end, std::string* out) {
  size_t pos = 0;
  while (pos < pending_.size()) {
    const Cp932Char c = FirstCp932Char(std::string_view(pending_).substr(pos));
    if (c.kind == Cp932Char::Kind::kChar) {
      AppendUtf8(c.code, out);
      pos += c.size;
      continue;
    }
    // A lead byte at the end: its trail may come with the next chunk; at
    // the end of the stream it never will.
    if (c.kind == Cp932Char::Kind::kIncomplete && !at_end) break;
    out->append(kReplacement);
    pos += BadLength(pending_, pos);
  }
  pending_.erase(0, pos);
}

}  // namespace nuruka
