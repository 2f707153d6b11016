// nuruka-verify EXPORT.json: checks a room's export (doc/fair-dice.md) and
// prints a report in UTF-8.  Exit status 0 when everything revealed
// verifies, 1 when anything fails, 2 on a bad file or usage.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "front/fair/export.h"
#include "front/fair/fair.h"
#include "front/verify/verify.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs("usage: nuruka-verify EXPORT.json\n", stderr);
    return 2;
  }
  if (!nuruka::fair::Init()) {
    std::fputs("nuruka-verify: libsodium cannot start\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "nuruka-verify: cannot read %s\n", argv[1]);
    return 2;
  }
  nuruka::fair::Export x;
  std::string why;
  if (!nuruka::fair::ParseExport(text.str(), &x, &why)) {
    std::fprintf(stderr, "nuruka-verify: %s: %s\n", argv[1], why.c_str());
    return 2;
  }
  const nuruka::VerifyReport report = nuruka::Verify(x);
  std::fputs(nuruka::FormatReport(report).c_str(), stdout);
  return report.ok() ? 0 : 1;
}
