// The temporary files of DiskFiles::Replace(): how they are named, how one
// is removed when a signal ends the process while it is being written, and
// which ones a process killed outright left behind for others to remove.
//
// A temporary name is "<file>.tmp<pid>-<n>": the name of the file it is to
// replace, the id of the process writing it and a counter that skips names
// already taken.  The pid is what makes a leftover safe to remove: while
// that process runs, its file may still be about to take its place.
//
// Signals and process ids are POSIX matters: on Windows the guard does
// nothing and no leftover is ever removed.
#ifndef NURUKA_PLATFORM_TEMPORARY_FILES_H_
#define NURUKA_PLATFORM_TEMPORARY_FILES_H_

#include <signal.h>

#include <string>
#include <string_view>

namespace nuruka {

// The temporary name for `path`, written by process `pid`, try `attempt`.
std::string TemporaryName(const std::string& path, long pid, int attempt);

// Whether `name` (a directory entry, no directory part) is exactly a
// temporary name "<base>.tmp<pid>-<n>", both numbers written as
// TemporaryName() writes them (decimal, no sign, no leading zero, pid > 0).
// If so, sets *base and *pid.
bool ParseTemporaryName(std::string_view name, std::string_view* base,
                        long* pid);

// Removes from `directory` ("" for the current one) every regular file,
// never a link or anything else, whose name is a temporary name with a base
// that `ours` accepts and whose process no longer exists (kill(pid, 0)
// fails with ESRCH; a pid that is alive, or not ours to ask about, keeps
// its file).  Returns how many were removed.  Windows: none.
int RemoveStaleTemporaryFiles(const std::string& directory,
                              bool (*ours)(std::string_view base));

// Guards one temporary file while it is written: as long as the guard
// lives, SIGTERM, SIGINT or SIGHUP removes the file named by Arm() and then
// ends the process as that signal would have ended it without the guard,
// with the same status.  A signal the process ignores or handles itself is
// left alone.  The name is kept in a fixed buffer, since a signal handler
// may not allocate; a path too long for it is not guarded (a leftover is
// then removed later, as after SIGKILL).  Windows: does nothing.
//
// At most one guard may live at a time: DiskFiles::Replace() is the only
// user and runs on one thread.
class TemporaryFileGuard {
 public:
  // Holds the three signals back until Arm() or the end of the guard, so
  // that none can come between creating the file and naming it here.
  TemporaryFileGuard();
  // Forgets the file, restores the signals' actions and lets in any held
  // back meanwhile.
  ~TemporaryFileGuard();
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

  // `path` exists now and is this process's to remove; the signals are let
  // in from here on.  Call at most once.
  void Arm(const std::string& path);

 private:
#if !defined(_WIN32)
  static constexpr int kSignals[] = {SIGHUP, SIGINT, SIGTERM};
  static constexpr int kSignalCount = 3;

  sigset_t held_before_;                     // the mask to return to
  struct sigaction old_[kSignalCount] = {};  // actions to restore
  bool installed_[kSignalCount] = {};        // ours replaced the default
  bool released_ = false;                    // the signals are let in
#endif
};

}  // namespace nuruka

#endif  // NURUKA_PLATFORM_TEMPORARY_FILES_H_
