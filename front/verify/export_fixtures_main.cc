// nuruka_export_fixtures DIR: writes the exports that the page's verifier
// and nuruka-verify must judge alike (front/web/test/verify.test.mjs):
//   DIR/honest.json     the room of testing/tampered_exports.h, honest
//   DIR/NAME.json       one per tampering of it (tampered::Cases)
//   DIR/key.txt         the room's server key, hex: the key expected
//   DIR/cases.json      [{"file", "name", "expected"}], what the verifier's
//                       own tests expect of each (verify_test.cc)
// Test-only: built with the tests, never installed.
#include <cstdio>
#include <fstream>
#include <string>

#include <boost/json.hpp>

#include "fair/export.h"
#include "fair/fair.h"
#include "testing/tampered_exports.h"

namespace {

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "nuruka_export_fixtures: cannot write %s\n",
                         path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nuruka;  // NOLINT: a test program's main
  if (argc != 2) {
    std::fputs("usage: nuruka_export_fixtures DIR\n", stderr);
    return 2;
  }
  if (!fair::Init()) return 2;
  const std::string dir = argv[1];
  bool ok = Write(dir + "/honest.json",
                  fair::WriteExport(tampered::Room()) + "\n") &&
            Write(dir + "/key.txt",
                  fair::Hex(tampered::Key(1).public_key()) + "\n");
  boost::json::array cases;
  for (const tampered::Case& c : tampered::Cases()) {
    fair::Export x = tampered::Room();
    c.tamper(&x);
    ok = ok && Write(dir + "/" + c.file + ".json", fair::WriteExport(x) + "\n");
    cases.push_back(boost::json::object{
        {"file", c.file}, {"name", c.name}, {"expected", c.expected}});
  }
  ok = ok && Write(dir + "/cases.json", boost::json::serialize(cases) + "\n");
  return ok ? 0 : 1;
}
