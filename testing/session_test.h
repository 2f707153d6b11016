// Test-only fixture: a whole Session on a fake console, a fixed clock and a
// scripted random source, in a fresh temporary working directory.
#ifndef NURUKA_TESTING_SESSION_TEST_H_
#define NURUKA_TESTING_SESSION_TEST_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "channels/scramble.h"
#include "engine/engine.h"
#include "engine/session.h"
#include "testing/fake_clock.h"
#include "testing/fake_console.h"
#include "testing/faulty_files.h"
#include "testing/scripted_random.h"
#include "testing/temp_dir.h"

namespace nuruka {

class SessionTest : public ::testing::Test {
 protected:
  static constexpr uint8_t kKey = 0x4b;
  static constexpr const char* kLogName = "20260102030405.txt";

  SessionTest() : disk_(dir_.path()) { NewSession(); }

  // Starts over with a new Session in the same directory.
  void NewSession() {
    session_.reset();
    console_ = std::make_unique<FakeConsole>();
    rng_ = std::make_unique<ScriptedRandom>();
    files_ = std::make_unique<FaultyFiles>(disk_);
    session_ = std::make_unique<Session>(*console_, clock_, *rng_, *files_,
                                         kKey);
  }

  // Ends the Session, releasing all it holds (as the end of the process
  // would).
  void EndSession() { session_.reset(); }

  // Runs a whole run on `input`: starts it, feeds the engine each line
  // typed, one at a time (the console's read hook runs before each, while
  // the engine waits), until the run ends or the input does; returns the
  // exit status.
  int Run(const std::string& input) {
    console_->Type(input);
    Outcome outcome = Start(*session_);
    std::string line;
    while (!outcome.ended) {
      outcome = console_->ReadLine(&line) ? Feed(*session_, line)
                                          : EndOfInput(*session_);
    }
    return outcome.status;
  }

  // What the console showed after the banner and the first prompt.
  std::string Shown() const {
    const std::string start = std::string(kBanner) + kFirstPrompt;
    const std::string& all = console_->shown();
    if (all.compare(0, start.size(), start) == 0) return all.substr(start.size());
    return all;
  }

  // Starts the run as the engine does (the banner is cleared away), so that
  // a test can call handlers directly.
  void StartHandlers() {
    ASSERT_FALSE(Start(*session_).ended);
    console_->ClearShown();
  }
  // Ends the command the way the engine does, closing both logs.
  void EndCommand() { session_->out.EndCommand(); }

  std::string ReadFile(const std::string& name) const {
    std::ifstream in(dir_.path() + "/" + name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_.path() + "/" + name, std::ios::binary) << bytes;
  }
  void RemoveFile(const std::string& name) const {
    std::filesystem::remove_all(dir_.path() + "/" + name);
  }
  void MakeDirectory(const std::string& name) const {
    std::filesystem::create_directory(dir_.path() + "/" + name);
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(dir_.path() + "/" + name);
  }
  std::string PlayLog() const { return ReadFile(kLogName); }
  // Locked.dat read back in plain form.
  std::string Unscrambled() const {
    std::string bytes = ReadFile("Locked.dat");
    Unscramble(&bytes, kKey);
    return bytes;
  }

  Session& s() { return *session_; }
  FakeConsole& console() { return *console_; }
  ScriptedRandom& rng() { return *rng_; }
  FaultyFiles& files() { return *files_; }
  const std::string& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  DiskFiles disk_;
  std::unique_ptr<FaultyFiles> files_;
  FakeClock clock_;
  std::unique_ptr<FakeConsole> console_;
  std::unique_ptr<ScriptedRandom> rng_;
  std::unique_ptr<Session> session_;
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_SESSION_TEST_H_
