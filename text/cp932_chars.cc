// Reading and writing one character by the tables of cp932_table.cc.
// Tested by cp932_table_test.cc.
#include <algorithm>

#include "text/cp932_table.h"

namespace nuruka {
namespace {

// The `to` of the pair whose `from` is `from`, or -1.
long Find(const Cp932Pair* pairs, std::size_t count, uint32_t from) {
  // std::lower_bound needs the table sorted ascending by `from`, as both decode and encode tables
  // are; it yields the first pair whose `from` is not below the key, so one equality check below
  // settles the lookup.
  const Cp932Pair* end = pairs + count;
  const Cp932Pair* it = std::lower_bound(
      pairs, end, from,
      [](const Cp932Pair& p, uint32_t value) { return p.from < value; });
  // Every `to` is a uint16_t (0..0xFFFF), so -1 can never be mistaken for a found value.
  return it != end && it->from == from ? it->to : -1;
}

bool IsLead(unsigned char byte) {
  return std::binary_search(kCp932Leads, kCp932Leads + kCp932LeadCount, byte);
}

}  // namespace

Cp932Char FirstCp932Char(std::string_view bytes) {
  Cp932Char c;
  const auto first = static_cast<unsigned char>(bytes[0]);
  // A byte that is not a lead is a whole one-byte code; if the table lacks it, `c` keeps its
  // defaults: kBad with size 0.
  if (!IsLead(first)) {
    const long code = Find(kCp932Decode, kCp932DecodeCount, first);
    if (code >= 0) {
      c.kind = Cp932Char::Kind::kChar;
      c.size = 1;
      c.code = static_cast<char32_t>(code);
    }
    return c;
  }
  if (bytes.size() < 2) {
    c.kind = Cp932Char::Kind::kIncomplete;
    return c;
  }
  const long code =
      Find(kCp932Decode, kCp932DecodeCount,
           static_cast<uint32_t>(first) << 8 |
               static_cast<unsigned char>(bytes[1]));
  // An unassigned pair such as 0x85 0x9F also stays kBad with size 0; the caller decides how many
  // bytes to skip.
  if (code >= 0) {
    c.kind = Cp932Char::Kind::kChar;
    c.size = 2;
    c.code = static_cast<char32_t>(code);
  }
  return c;
}

bool AppendCp932(char32_t code, std::string* out) {
  // Encode keys are 16-bit, so no code point above 0xFFFF can have an entry.
  if (code > 0xFFFF) return false;
  const long bytes =
      Find(kCp932Encode, kCp932EncodeCount, static_cast<uint32_t>(code));
  if (bytes < 0) return false;
  // Two-byte codes go lead first: 0x8341 writes 0x83 then 0x41.
  if (bytes > 0xFF) out->push_back(static_cast<char>(bytes >> 8));
  out->push_back(static_cast<char>(bytes & 0xFF));
  return true;
}

}  // namespace nuruka
