// Tested by files_test.cc and, for FIFOs, devices and full disks, end to end
// by tests/file_faults_test.cc.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace nuruka {
namespace {

#if defined(_WIN32)
constexpr int kBinaryFlag = _O_BINARY;
constexpr int kNonBlocking = 0;  // Windows has no FIFOs that could block
constexpr int kCloseOnExec = _O_NOINHERIT;
int OpenFd(const std::string& path, int flags) {
  return _open(path.c_str(), flags, _S_IREAD | _S_IWRITE);
}
int CloseFd(int fd) { return _close(fd); }
bool IsRegular(int fd) {
  struct _stat64 st;
  return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}
std::FILE* StreamOf(int fd, const char* mode) { return _fdopen(fd, mode); }
int ProcessId() { return _getpid(); }
#else
constexpr int kBinaryFlag = 0;
constexpr int kNonBlocking = O_NONBLOCK;
constexpr int kCloseOnExec = O_CLOEXEC;
int OpenFd(const std::string& path, int flags) {
  int fd;
  do {
    fd = open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
int CloseFd(int fd) { return close(fd); }
bool IsRegular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
std::FILE* StreamOf(int fd, const char* mode) { return fdopen(fd, mode); }
int ProcessId() { return static_cast<int>(getpid()); }
#endif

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

class StdioWritable : public WritableFile {
 public:
  explicit StdioWritable(std::FILE* file) : file_(file) {}
  ~StdioWritable() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  StdioWritable(const StdioWritable&) = delete;
  StdioWritable& operator=(const StdioWritable&) = delete;

  bool Append(std::string_view bytes) override {
    if (failed_ || file_ == nullptr) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      failed_ = true;
    }
    return !failed_;
  }

  bool Close() override {
    if (file_ == nullptr) return false;
    const bool flushed = std::fflush(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return !failed_ && flushed && closed;
  }

 private:
  std::FILE* file_;
  bool failed_ = false;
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
  explicit DescriptorLock(int fd) : fd_(fd) {}
  ~DescriptorLock() override {
    if (fd_ >= 0) CloseFd(fd_);
  }
  DescriptorLock(const DescriptorLock&) = delete;
  DescriptorLock& operator=(const DescriptorLock&) = delete;

 private:
  int fd_;  // the lock lives as long as this descriptor stays open
};

// A name for the temporary file of Replace(), beside `path`, unlikely to be
// taken; taken names are skipped.
std::string TemporaryPath(const std::string& path, int attempt) {
  return path + ".tmp" + std::to_string(ProcessId()) + "-" +
         std::to_string(attempt);
}

bool RenameOver(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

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
  const bool binary = mode == FileMode::kBinary;
  const int fd = OpenWithoutWaiting(
      PathOf(name), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : O_APPEND) |
                        (binary ? kBinaryFlag : 0));
  if (fd < 0) return nullptr;
  std::FILE* file = StreamOf(fd, binary ? "ab" : "a");
  if (file == nullptr) {
    CloseFd(fd);
    return nullptr;
  }
  return std::make_unique<StdioWritable>(file);
}

std::unique_ptr<ReadableFile> DiskFiles::OpenRegular(const std::string& name,
                                                     FileMode mode) {
  const bool binary = mode == FileMode::kBinary;
  const int fd =
      OpenWithoutWaiting(PathOf(name), O_RDONLY | (binary ? kBinaryFlag : 0));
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
  const std::string path = PathOf(name);
  const bool binary = mode == FileMode::kBinary;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = TemporaryPath(path, attempt);
    fd = OpenWithoutWaiting(temporary, O_CREAT | O_EXCL | O_WRONLY |
                                           (binary ? kBinaryFlag : 0));
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  std::FILE* stream = StreamOf(fd, binary ? "wb" : "w");
  if (stream == nullptr) {
    CloseFd(fd);
    std::remove(temporary.c_str());
    return false;
  }
  StdioWritable file(stream);
  bool ok = file.Append(bytes);
#if !defined(_WIN32)
  // On disk before it takes the old file's place, so that a crash right
  // after the rename cannot leave an empty memory file.
  ok = ok && std::fflush(stream) == 0 && fsync(fd) == 0;
#endif
  ok = file.Close() && ok;
  ok = ok && RenameOver(temporary, path);
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

Files::LockResult DiskFiles::Lock(const std::string& name,
                                  std::unique_ptr<FileLock>* lock) {
  const int fd = OpenWithoutWaiting(PathOf(name), O_WRONLY | O_CREAT | kBinaryFlag);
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
