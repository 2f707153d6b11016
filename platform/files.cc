// Tested by files_test.cc and, for FIFOs, devices and full disks, end to end
// by tests/file_faults_test.cc.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/temporary_files.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace nuruka {
namespace {

#if defined(_WIN32)
constexpr int kBinaryFlag = _O_BINARY;
constexpr int kTextFlag = _O_TEXT;  // _write turns each "\n" into CR LF
constexpr int kNonBlocking = 0;  // Windows has no FIFOs that could block
constexpr int kCloseOnExec = _O_NOINHERIT;
constexpr int kNoFollow = 0;  // see RefusedLink()
int OpenFd(const std::string& path, int flags) {
  return _open(path.c_str(), flags, _S_IREAD | _S_IWRITE);
}
int CloseFd(int fd) { return _close(fd); }
long WriteFd(int fd, const char* bytes, std::size_t n) {
  return _write(fd, bytes, static_cast<unsigned>(n));
}
bool WaitUntilWritable(int) { return false; }
bool IsRegular(int fd) {
  struct _stat64 st;
  return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}
std::FILE* StreamOf(int fd, const char* mode) { return _fdopen(fd, mode); }
int ProcessId() { return _getpid(); }
bool Truncate(int fd) { return _chsize_s(fd, 0) == 0; }
// Windows has no O_NOFOLLOW: a name that is a symbolic link or any other
// reparse point is refused before it is opened.  (The name could still
// become one between the look and the open; making a link there takes a
// privilege that a prank in a shared folder does not usually have.)
bool RefusedLink(const std::string& path, Links links) {
  if (links == Links::kFollow) return false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
#else
constexpr int kBinaryFlag = 0;
constexpr int kTextFlag = 0;
constexpr int kNonBlocking = O_NONBLOCK;
constexpr int kCloseOnExec = O_CLOEXEC;
// A link as the last part of the name makes open fail (ELOOP), in the same
// step as the open itself, so the name cannot be swapped between a look
// and the open.
constexpr int kNoFollow = O_NOFOLLOW;
int OpenFd(const std::string& path, int flags) {
  int fd;
  do {
    fd = open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
int CloseFd(int fd) { return close(fd); }
long WriteFd(int fd, const char* bytes, std::size_t n) {
  return static_cast<long>(write(fd, bytes, n));
}
// A file that is no regular file (a FIFO with a reader, a terminal) keeps
// the non-blocking mode it was opened in: a write that finds it full waits
// here, so writing never fails for want of patience.
bool WaitUntilWritable(int fd) {
  pollfd ready = {};
  ready.fd = fd;
  ready.events = POLLOUT;
  return poll(&ready, 1, -1) >= 0 || errno == EINTR;
}
bool IsRegular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
std::FILE* StreamOf(int fd, const char* mode) { return fdopen(fd, mode); }
int ProcessId() { return static_cast<int>(getpid()); }
bool Truncate(int fd) {
  int done;
  do {
    done = ftruncate(fd, 0);
  } while (done != 0 && errno == EINTR);
  return done == 0;
}
bool RefusedLink(const std::string&, Links) { return false; }
#endif

int NoFollowFlag(Links links) { return links == Links::kRefuse ? kNoFollow : 0; }

// Opened without waiting: a FIFO opened for writing with no reader fails at
// once (ENXIO) instead of blocking until one comes.  Anything that did open
// and is not a regular file gets back the blocking mode that stdio expects.
int OpenWithoutWaiting(const std::string& path, int flags) {
  const int fd = OpenFd(path, flags | kNonBlocking | kCloseOnExec);
#if !defined(_WIN32)
  if (fd >= 0 && !IsRegular(fd)) {
    const int old = fcntl(fd, F_GETFL);
    if (old != -1) fcntl(fd, F_SETFL, old & ~O_NONBLOCK);
  }
#endif
  return fd;
}

// Writes through a buffer of its own straight to the descriptor: a log is
// opened and closed around every command, and stdio would add a seek, a
// stat and a mode check to each opening for nothing.
class DescriptorWritable : public WritableFile {
 public:
  // With `sync`, Close() puts the bytes on the disk itself before it closes.
  // Without `owned`, Close() leaves the descriptor open for its owner.
  explicit DescriptorWritable(int fd, bool sync = false, bool owned = true)
      : fd_(fd), sync_(sync), owned_(owned) {}
  ~DescriptorWritable() override {
    if (fd_ >= 0) Close();
  }
  DescriptorWritable(const DescriptorWritable&) = delete;
  DescriptorWritable& operator=(const DescriptorWritable&) = delete;

  bool Append(std::string_view bytes) override {
    if (failed_ || fd_ < 0) return false;
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferBytes) Drain();
    return !failed_;
  }

  bool Close() override {
    if (fd_ < 0) return false;
    Drain();
#if !defined(_WIN32)
    if (sync_ && !failed_ && fsync(fd_) != 0) failed_ = true;
#endif
    if (owned_ && CloseFd(fd_) != 0) failed_ = true;
    fd_ = -1;
    return !failed_;
  }

 private:
  static constexpr std::size_t kBufferBytes = 64 * 1024;

  // Writes out the buffer; a failure (a full disk, a file too large) or a
  // write that makes no progress marks the file failed, and nothing more is
  // written to it.
  void Drain() {
    std::size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
      const long n = WriteFd(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
                 WaitUntilWritable(fd_)) {
        continue;
      } else {
        failed_ = true;
      }
    }
    buffer_.clear();
  }

  int fd_;
  const bool sync_;
  const bool owned_;
  bool failed_ = false;
  std::string buffer_;
};

class StdioReadable : public ReadableFile {
 public:
  explicit StdioReadable(std::FILE* file) : file_(file) {}
  ~StdioReadable() override { std::fclose(file_); }
  StdioReadable(const StdioReadable&) = delete;
  StdioReadable& operator=(const StdioReadable&) = delete;

  bool ReadPiece(std::size_t max_bytes, std::string* piece) override {
    piece->clear();
    while (piece->size() < max_bytes) {
      const int c = std::getc(file_);
      if (c == EOF) break;
      piece->push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    return !piece->empty();
  }

  bool failed() const override { return std::ferror(file_) != 0; }

 private:
  std::FILE* file_;
};

class DescriptorLock : public FileLock {
 public:
  // `fd` is open for appending, in binary mode.
  explicit DescriptorLock(int fd) : fd_(fd) {}
  ~DescriptorLock() override {
    if (fd_ >= 0) CloseFd(fd_);
  }
  DescriptorLock(const DescriptorLock&) = delete;
  DescriptorLock& operator=(const DescriptorLock&) = delete;

  // The file is never opened again by name: what bears the name by now may
  // be another file, unlocked, or one that another run has locked.
  std::unique_ptr<WritableFile> OpenForWriting(bool truncate) override {
    if (truncate && !Truncate(fd_)) return nullptr;
    return std::make_unique<DescriptorWritable>(fd_, /*sync=*/false,
                                                /*owned=*/false);
  }

 private:
  int fd_;  // the lock lives as long as this descriptor stays open
};

bool RenameOver(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Replace() of a path: written under a temporary name beside it, then
// renamed over it.
bool ReplacePath(const std::string& path, std::string_view bytes,
                 bool binary) {
  std::string temporary;
  int fd = -1;
  // From before the temporary file exists until it is gone, one way or
  // another: a signal that ends the process meanwhile removes it first.
  TemporaryFileGuard guard;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = TemporaryName(path, ProcessId(), attempt);
    fd = OpenWithoutWaiting(temporary, O_CREAT | O_EXCL | O_WRONLY |
                                           (binary ? kBinaryFlag : kTextFlag));
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  guard.Arm(temporary);
  // On disk before it takes the old file's place, so that a crash right
  // after the rename cannot leave an empty memory file.
  DescriptorWritable file(fd, /*sync=*/true);
  bool ok = file.Append(bytes);
  ok = file.Close() && ok;
  ok = ok && RenameOver(temporary, path);
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

// What WriteWhole() does with a path.
enum class Way { kReplace, kInPlace, kFail };

#if defined(_WIN32)
// Windows: no links to follow here, and its devices (NUL, CON) are no
// regular files.
Way WayToWrite(const std::string& path, std::string* target) {
  *target = path;
  struct _stat64 st;
  if (_stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) != _S_IFREG) {
    return Way::kInPlace;
  }
  return Way::kReplace;
}
#else
// The directory part of `path`, with its trailing '/', or "".
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Decides by what `path` leads to, links followed: a regular file is
// replaced where it is (its real path, so a link is never renamed over),
// a missing name is created at the end of its chain of links, and
// anything else is written in place.
Way WayToWrite(const std::string& path, std::string* target) {
  *target = path;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return Way::kInPlace;
    struct stat own;
    if (lstat(path.c_str(), &own) != 0) return Way::kFail;
    if (!S_ISLNK(own.st_mode)) return Way::kReplace;
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return Way::kFail;
    *target = real;
    std::free(real);
    return Way::kReplace;
  }
  if (errno != ENOENT) return Way::kFail;
  // Nothing there, or a link that leads to a name not made yet: follow the
  // links by hand (realpath() fails on a missing end) to the new name.
  for (int links = 0; links < 40; ++links) {
    if (lstat(target->c_str(), &st) != 0) {
      return errno == ENOENT ? Way::kReplace : Way::kFail;
    }
    if (!S_ISLNK(st.st_mode)) return Way::kFail;
    // Not st_size: some file systems give 0 for a link.
    std::string next(4096, '\0');
    const ssize_t n = readlink(target->c_str(), &next[0], next.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= next.size()) {
      return Way::kFail;
    }
    next.resize(static_cast<std::size_t>(n));
    *target = next[0] == '/' ? next : DirectoryOf(*target) + next;
  }
  return Way::kFail;  // a loop of links
}
#endif

}  // namespace

DiskFiles::DiskFiles(std::string directory) : prefix_(std::move(directory)) {
  if (!prefix_.empty() && prefix_.back() != '/') prefix_ += '/';
}

std::string DiskFiles::PathOf(const std::string& name) const {
  return prefix_ + name;
}

Files::CreateResult DiskFiles::CreateNew(const std::string& name) {
  const int fd =
      OpenWithoutWaiting(PathOf(name), O_CREAT | O_EXCL | O_WRONLY | kBinaryFlag);
  if (fd < 0) {
    return errno == EEXIST ? CreateResult::kNameTaken : CreateResult::kFailed;
  }
  return CloseFd(fd) == 0 ? CreateResult::kCreated : CreateResult::kFailed;
}

std::unique_ptr<WritableFile> DiskFiles::OpenForWriting(const std::string& name,
                                                        FileMode mode,
                                                        bool truncate) {
  // Opened non-blocking, so that a FIFO with no reader fails at once
  // instead of waiting for one; a regular file ignores the mode.
  const int fd = OpenFd(PathOf(name),
                        O_WRONLY | O_CREAT | (truncate ? O_TRUNC : O_APPEND) |
                            kNonBlocking | kCloseOnExec |
                            (mode == FileMode::kBinary ? kBinaryFlag : kTextFlag));
  if (fd < 0) return nullptr;
  return std::make_unique<DescriptorWritable>(fd);
}

std::unique_ptr<ReadableFile> DiskFiles::OpenRegular(const std::string& name,
                                                     FileMode mode,
                                                     Links links) {
  const bool binary = mode == FileMode::kBinary;
  const std::string path = PathOf(name);
  if (RefusedLink(path, links)) return nullptr;
  const int fd = OpenWithoutWaiting(
      path, O_RDONLY | NoFollowFlag(links) | (binary ? kBinaryFlag : 0));
  if (fd < 0) return nullptr;
  if (!IsRegular(fd)) {
    CloseFd(fd);
    return nullptr;
  }
  std::FILE* file = StreamOf(fd, binary ? "rb" : "r");
  if (file == nullptr) {
    CloseFd(fd);
    return nullptr;
  }
  return std::make_unique<StdioReadable>(file);
}

bool DiskFiles::Replace(const std::string& name, std::string_view bytes,
                        FileMode mode) {
  return ReplacePath(PathOf(name), bytes, mode == FileMode::kBinary);
}

bool DiskFiles::WriteWhole(const std::string& name, std::string_view bytes,
                           FileMode mode) {
  const bool binary = mode == FileMode::kBinary;
  std::string target;
  switch (WayToWrite(PathOf(name), &target)) {
    case Way::kReplace:
      return ReplacePath(target, bytes, binary);
    case Way::kFail:
      return false;
    case Way::kInPlace:
      break;
  }
  // Neither created nor truncated: a device or a FIFO is written as it is.
  const int fd = OpenWithoutWaiting(
      target, O_WRONLY | (binary ? kBinaryFlag : kTextFlag));
  if (fd < 0) return false;
  if (IsRegular(fd)) {
    // It became a regular file since it was looked at: no mixture of old
    // and new bytes, ever.
    CloseFd(fd);
    return ReplacePath(target, bytes, binary);
  }
  DescriptorWritable file(fd);
  const bool ok = file.Append(bytes);
  return file.Close() && ok;
}

int DiskFiles::RemoveStaleTemporaries(NameFilter ours) {
  return RemoveStaleTemporaryFiles(prefix_, ours);
}

Files::LockResult DiskFiles::Lock(const std::string& name,
                                  std::unique_ptr<FileLock>* lock) {
  // Never through a link: "Locked.dat" pointing at another file would have
  // nuruka empty that file and fill it with its records.
  const std::string path = PathOf(name);
  if (RefusedLink(path, Links::kRefuse)) return LockResult::kFailed;
  const int fd = OpenWithoutWaiting(
      path, O_WRONLY | O_CREAT | O_APPEND | kNoFollow | kBinaryFlag);
  if (fd < 0) return LockResult::kFailed;
#if defined(_WIN32)
  // Windows byte-range locks are mandatory: a range far past any data the
  // log will hold keeps other handles free to write the file itself.
  OVERLAPPED where = {};
  where.OffsetHigh = 0x7fffffff;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                  0, 1, 0, &where)) {
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      CloseFd(fd);
      return LockResult::kHeldElsewhere;
    }
  }
#else
  // flock, not fcntl: an fcntl lock would be dropped the moment nuruka
  // closes any other descriptor of the same file, which it does after every
  // command.
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) {
    CloseFd(fd);
    return LockResult::kHeldElsewhere;
  }
#endif
  *lock = std::make_unique<DescriptorLock>(fd);
  return LockResult::kLocked;
}

}  // namespace nuruka
