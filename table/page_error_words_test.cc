// Every refusal the room server sends has words on the browser page: each
// code of Refusal, and each code the HTTP and WebSocket side writes itself,
// is a key of the page's error words (front/web/page/room_errors.js).  It
// runs with the server's tests, so that a code added to the server without
// words on the page fails where it is added.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "table/refusals.h"
#include "test_paths.h"  // NURUKA_SOURCE_DIR (the build's own)

namespace nuruka {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = NURUKA_SOURCE_DIR;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Refusal's codes but kOk's.
std::set<std::string> RefusalCodes() {
  std::set<std::string> codes;
  for (const RefusalRow& row : kRefusals) {
    if (row.refusal != Refusal::kOk) codes.insert(row.code);
  }
  return codes;
}

// The codes that table/'s sources write as they are, outside Refusal: the
// code argument of JsonError(status, "code", ...), ErrorJson("code", ...),
// a session's Refuse("code", ...) and the protocol's Fail(error, "code",
// ...), and the "code" of an answer written out whole (the busy answer of
// server.cc).
std::set<std::string> WrittenCodes() {
  static const std::regex kCode(
      R"re((?:JsonError\s*\([^,()]*,|ErrorJson\s*\(|Refuse\s*\(|Fail\s*\([^,()]*,)\s*)re"
      R"re("([a-z]+(?:_[a-z]+)*)"|\\"code\\":\s*\\"([a-z]+(?:_[a-z]+)*)\\")re");
  std::set<std::string> codes;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "table")) {
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cc" && ext != ".h") ||
        name.find("_test") != std::string::npos) {
      continue;
    }
    const std::string text = ReadAll(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), kCode), end;
         it != end; ++it) {
      codes.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    }
  }
  return codes;
}

// The keys of the page's words: the lines "  code: ..." of its kWords.
std::set<std::string> PageCodes() {
  static const std::regex kKey(R"(\s*([a-z]+(?:_[a-z]+)*):\s.*)");
  std::ifstream in(kSource / "front/web/page/room_errors.js");
  std::set<std::string> codes;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("const kWords = {", 0) == 0) {
      inside = true;
    } else if (inside && line.rfind("};", 0) == 0) {
      break;
    } else if (std::smatch m; inside && std::regex_match(line, m, kKey)) {
      codes.insert(m[1].str());
    }
  }
  return codes;
}

TEST(PageErrorWordsTest, EveryCodeTheServerSendsHasWords) {
  const std::set<std::string> page = PageCodes();
  ASSERT_FALSE(page.empty()) << "no kWords in room_errors.js";
  const std::set<std::string> refusals = RefusalCodes();
  const std::set<std::string> written = WrittenCodes();
  // The scan still sees how each kind of code is written (a renamed
  // function would hide its codes from it).
  for (const char* known : {"bad_method", "no_such_file", "too_large", "bad_json",
                            "hello_timeout", "busy"}) {
    EXPECT_TRUE(written.count(known)) << known << " not found in table/";
  }
  EXPECT_TRUE(refusals.count("bad_name"));
  for (const std::set<std::string>* codes : {&refusals, &written}) {
    for (const std::string& code : *codes) {
      EXPECT_TRUE(page.count(code))
          << "the server sends \"" << code
          << "\": give it words in front/web/page/room_errors.js";
    }
  }
}

}  // namespace
}  // namespace nuruka
