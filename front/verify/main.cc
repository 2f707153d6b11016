// nuruka-verify [--key HEX] EXPORT.json: checks a room's export
// (doc/fair-dice.md) and prints a report in UTF-8; with --key, the export
// must also be signed by that key (the one the server shows on its page).
// Exit status 0 when everything revealed verifies, 1 when anything fails
// or a run is not protected (its seed's client seed did not come after the
// commitment), 2 on a bad file or usage (an export of version 1 among
// them: doc/fair-dice.md says why).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "fair/export.h"
#include "fair/fair.h"
#include "verify/verify.h"

namespace {

int Usage() {
  std::fputs("usage: nuruka-verify [--key SERVER_KEY_HEX] EXPORT.json\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  nuruka::fair::Bytes32 key;
  const nuruka::fair::Bytes32* expected_key = nullptr;
  int at = 1;
  if (argc == 4 && std::string(argv[1]) == "--key") {
    if (!nuruka::fair::FromHex(argv[2], &key)) return Usage();
    expected_key = &key;
    at = 3;
  }
  if (argc != at + 1 || argv[at][0] == '-') return Usage();
  const char* path = argv[at];
  if (!nuruka::fair::Init()) {
    std::fputs("nuruka-verify: libsodium cannot start\n", stderr);
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "nuruka-verify: cannot read %s\n", path);
    return 2;
  }
  nuruka::fair::Export x;
  std::string why;
  if (!nuruka::fair::ParseExport(text.str(), &x, &why)) {
    std::fprintf(stderr, "nuruka-verify: %s: %s\n", path, why.c_str());
    return 2;
  }
  const nuruka::VerifyReport report = nuruka::Verify(x, expected_key);
  std::fputs(nuruka::FormatReport(report).c_str(), stdout);
  return report.ok() ? 0 : 1;
}
