// Tested by temporary_files_test.cc and, with real signals and a real
// SIGKILL, end to end by tests/killed_recording_test.cc.
#include "platform/temporary_files.h"

#include <cerrno>
#include <climits>
#include <cstring>

#if !defined(_WIN32)
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nuruka {
namespace {

constexpr std::string_view kMarker = ".tmp";

// Reads a number written as TemporaryName() writes one: decimal digits, no
// leading zero unless it is 0 itself, at most INT_MAX.  False otherwise.
bool ParseNumber(std::string_view digits, long* value) {
  if (digits.empty() || digits.size() > 10) return false;
  if (digits.size() > 1 && digits[0] == '0') return false;
  long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n > INT_MAX) return false;
  *value = n;
  return true;
}

#if !defined(_WIN32)

// What the signal handler removes: set while the three signals are held
// back, so the handler never sees it half written.  Process-wide because a
// signal handler can reach nothing else; only the one live
// TemporaryFileGuard sets it.
char g_guarded_path[4096];
volatile sig_atomic_t g_guarded = 0;

extern "C" void RemoveGuardedAndDie(int signal_number) {
  if (g_guarded) unlink(g_guarded_path);
  // SA_RESETHAND put the default action back on the way in; raised again,
  // and held back until this handler returns, the signal then ends the
  // process as if the handler had never been there.
  raise(signal_number);
}

sigset_t GuardedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Whether process `pid` certainly no longer exists.  EPERM means it exists
// under another user; only ESRCH says it is gone.
bool ProcessGone(long pid) {
  if (pid <= 0) return false;  // 0 and -1 would name groups of processes
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

#endif

}  // namespace

std::string TemporaryName(const std::string& path, long pid, int attempt) {
  return path + std::string(kMarker) + std::to_string(pid) + "-" +
         std::to_string(attempt);
}

bool ParseTemporaryName(std::string_view name, std::string_view* base,
                        long* pid) {
  const std::size_t marker = name.rfind(kMarker);
  if (marker == std::string_view::npos || marker == 0) return false;
  const std::string_view numbers = name.substr(marker + kMarker.size());
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos) return false;
  long process = 0;
  long attempt = 0;
  if (!ParseNumber(numbers.substr(0, dash), &process) || process <= 0 ||
      !ParseNumber(numbers.substr(dash + 1), &attempt)) {
    return false;
  }
  *base = name.substr(0, marker);
  *pid = process;
  return true;
}

#if defined(_WIN32)

// Windows: a process id cannot be told from a reused one here, and a file
// that a console handler would try to remove is still open (and so cannot
// be removed) while it is written.  Leftovers stay until removed by hand.
int RemoveStaleTemporaryFiles(const std::string&,
                              bool (*)(std::string_view)) {
  return 0;
}
TemporaryFileGuard::TemporaryFileGuard() = default;
TemporaryFileGuard::~TemporaryFileGuard() = default;
void TemporaryFileGuard::Arm(const std::string&) {}

#else

int RemoveStaleTemporaryFiles(const std::string& directory,
                              bool (*ours)(std::string_view base)) {
  DIR* entries = opendir(directory.empty() ? "." : directory.c_str());
  if (entries == nullptr) return 0;
  const std::string prefix =
      directory.empty() || directory.back() == '/' ? directory
                                                   : directory + "/";
  int removed = 0;
  while (const dirent* entry = readdir(entries)) {
    std::string_view base;
    long pid = 0;
    if (!ParseTemporaryName(entry->d_name, &base, &pid) || !ours(base) ||
        !ProcessGone(pid)) {
      continue;
    }
    const std::string path = prefix + entry->d_name;
    struct stat st;
    // lstat: a link is looked at, not followed.  Should the name become a
    // link between here and unlink, unlink removes the link, not its target.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(path.c_str()) == 0) ++removed;
  }
  closedir(entries);
  return removed;
}

TemporaryFileGuard::TemporaryFileGuard() {
  const sigset_t guarded = GuardedSignals();
  sigprocmask(SIG_BLOCK, &guarded, &held_before_);
  struct sigaction ours = {};
  ours.sa_handler = RemoveGuardedAndDie;
  ours.sa_flags = SA_RESETHAND;
  ours.sa_mask = guarded;  // one handler at a time
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kSignals[i], nullptr, &old_[i]) != 0) continue;
    // Only a signal that would end the process anyway: one that is ignored
    // (nohup, a background job) or handled must stay as it is.
    if ((old_[i].sa_flags & SA_SIGINFO) != 0 || old_[i].sa_handler != SIG_DFL) {
      continue;
    }
    installed_[i] = sigaction(kSignals[i], &ours, nullptr) == 0;
  }
}

TemporaryFileGuard::~TemporaryFileGuard() {
  const sigset_t guarded = GuardedSignals();
  sigprocmask(SIG_BLOCK, &guarded, nullptr);
  g_guarded = 0;
  for (int i = 0; i < kSignalCount; ++i) {
    if (installed_[i]) sigaction(kSignals[i], &old_[i], nullptr);
  }
  sigprocmask(SIG_SETMASK, &held_before_, nullptr);
}

void TemporaryFileGuard::Arm(const std::string& path) {
  if (released_) return;
  if (path.size() < sizeof g_guarded_path) {
    std::memcpy(g_guarded_path, path.c_str(), path.size() + 1);
    g_guarded = 1;
  }
  released_ = true;
  sigprocmask(SIG_SETMASK, &held_before_, nullptr);
}

#endif

}  // namespace nuruka
