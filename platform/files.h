// Files: the one way nuruka reaches the files of its working directory (the
// play logs, the scrambled log "Locked.dat" and the memory files M<n>.txt).
//
// Abstract so that tests can run a whole session on files that fail on
// demand (testing/faulty_files.h); main.cc builds DiskFiles on the current
// directory.
//
// Promises of every implementation:
//  - nothing here ever waits: a FIFO, a device or anything else that is not
//    a regular file is never read as one, and opening one never blocks;
//  - every write error is reported, also one that only shows when buffered
//    bytes are pushed out (a full disk, a file too large): a WritableFile
//    remembers its first failure and Close() reports it;
//  - a file written whole by Replace() is either the old file or the new
//    one, never a mixture or a part;
//  - a symbolic link is never written through where a name is locked
//    (Lock()) or replaced (Replace() puts the new file in the link's place),
//    and read through only where the caller allows it (Links).
#ifndef NURUKA_PLATFORM_FILES_H_
#define NURUKA_PLATFORM_FILES_H_

#include <memory>
#include <string>
#include <string_view>

namespace nuruka {

// Text files turn each "\n" into the platform's line end (CR LF on Windows)
// when written and back when read; binary files keep every byte as it is.
enum class FileMode { kText, kBinary };

// Whether opening a name that is a symbolic link (on Windows, any reparse
// point) opens the file it points to, or fails as a missing file would.
enum class Links { kFollow, kRefuse };

// A file open for writing.  Destroying it closes it; Close() first to learn
// whether everything reached the file.
class WritableFile {
 public:
  virtual ~WritableFile() = default;

  // Writes `bytes` at the end.  False if this or any earlier write failed;
  // after a failure nothing more is written, so no later text lands behind
  // a gap.
  virtual bool Append(std::string_view bytes) = 0;

  // Pushes out what is buffered and closes.  False if anything written since
  // the file was opened did not reach it.  Call at most once.
  virtual bool Close() = 0;
};

// A regular file open for reading.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;

  // Reads the next piece: the bytes up to and including the next byte 10,
  // at most `max_bytes` (fewer at the end of the file).  False, with *piece
  // empty, at the end of the file or on a read error.
  virtual bool ReadPiece(std::size_t max_bytes, std::string* piece) = 0;

  // Whether reading stopped on an error rather than at the end of the file.
  virtual bool failed() const = 0;
};

// A file locked and kept open while a run writes "Locked.dat"; releasing it
// (destroying it) lets another run take the file.  The run writes the file
// only through the lock: if the name is removed or replaced meanwhile, the
// writes go on into the locked file, and whatever now bears the name (a new
// file that another run may lock, a link, a directory) is never touched.
class FileLock {
 public:
  virtual ~FileLock() = default;

  // A writer at the end of the locked file, or, with `truncate`, of the file
  // emptied first.  Its Close() pushes out what it buffered and leaves the
  // file open and locked.  Null if the file cannot be emptied.
  virtual std::unique_ptr<WritableFile> OpenForWriting(bool truncate) = 0;
};

class Files {
 public:
  enum class CreateResult { kCreated, kNameTaken, kFailed };
  enum class LockResult { kLocked, kHeldElsewhere, kFailed };

  virtual ~Files() = default;

  // Creates `name` as a new, empty file, exclusively: kNameTaken if the name
  // exists, even when another process creates it at the same moment.
  virtual CreateResult CreateNew(const std::string& name) = 0;

  // Opens `name` for writing at its end (created if missing), or, with
  // `truncate`, emptied first.  Null if it cannot be opened; never waits
  // (a FIFO that no one reads cannot be opened).
  virtual std::unique_ptr<WritableFile> OpenForWriting(const std::string& name,
                                                       FileMode mode,
                                                       bool truncate) = 0;

  // Opens `name` for reading if it is a regular file; null if it is missing,
  // unreadable or anything else (a directory, a FIFO, a device), and, with
  // Links::kRefuse, if it is a symbolic link.
  virtual std::unique_ptr<ReadableFile> OpenRegular(const std::string& name,
                                                    FileMode mode,
                                                    Links links) = 0;

  // Replaces `name` with a file holding exactly `bytes`, atomically: it is
  // written under a temporary name in the same directory and then renamed
  // over `name` (a link of that name is replaced, not written through).  On
  // any failure `name` is left as it was, the temporary file is removed, and
  // false is returned.  A process ended meanwhile by SIGTERM, SIGINT or
  // SIGHUP removes the temporary file first (on POSIX systems); one killed
  // outright leaves it, for RemoveStaleTemporaries().
  virtual bool Replace(const std::string& name, std::string_view bytes,
                       FileMode mode) = 0;

  // Whether a name is one that Replace() may have been given; see
  // RemoveStaleTemporaries().
  using NameFilter = bool (*)(std::string_view name);

  // Removes the temporary files that Replace() of a name accepted by `ours`
  // left behind in a process that no longer runs, and returns how many.
  // Only regular files named exactly as Replace() names them are removed,
  // never a link, and only where the process that wrote one can be known to
  // be gone; on a system where that cannot be checked (Windows), none.
  virtual int RemoveStaleTemporaries(NameFilter ours) = 0;

  // Gives `name` exactly `bytes`, in the way that suits what is there:
  //  - a regular file or a new name: Replace(), atomically;
  //  - a symbolic link (followed through every link to its end): the same
  //    for the file it leads to, created if it is missing; the new file is
  //    renamed over that file, so the link stays a link to the same name;
  //  - anything else (a device, a FIFO, a terminal): opened and written as
  //    it is, never renamed over, truncated or removed.  A FIFO that no one
  //    reads, a socket or a directory cannot be written.
  // False if anything failed, as a write error that only shows at the end
  // (a full device) does; a regular file is then left as it was.  Files
  // that hold only regular files need not override it.
  virtual bool WriteWhole(const std::string& name, std::string_view bytes,
                          FileMode mode) {
    return Replace(name, bytes, mode);
  }

  // Takes an exclusive advisory lock on `name` (created if missing, its
  // content left alone), without waiting, for as long as *lock lives, and
  // keeps the file open for writing through *lock.  kHeldElsewhere if
  // another holder has it; kFailed if it cannot be opened, and if `name` is
  // a symbolic link.  A file system that keeps no locks gives kLocked with
  // only the open file: the lock is a courtesy between runs, not a
  // condition for writing.
  virtual LockResult Lock(const std::string& name,
                          std::unique_ptr<FileLock>* lock) = 0;
};

// The files of a directory on disk.
class DiskFiles : public Files {
 public:
  // `directory`: empty means the process's current directory.
  explicit DiskFiles(std::string directory = "");

  CreateResult CreateNew(const std::string& name) override;
  std::unique_ptr<WritableFile> OpenForWriting(const std::string& name,
                                               FileMode mode,
                                               bool truncate) override;
  std::unique_ptr<ReadableFile> OpenRegular(const std::string& name,
                                            FileMode mode,
                                            Links links) override;
  bool Replace(const std::string& name, std::string_view bytes,
               FileMode mode) override;
  int RemoveStaleTemporaries(NameFilter ours) override;
  bool WriteWhole(const std::string& name, std::string_view bytes,
                  FileMode mode) override;
  LockResult Lock(const std::string& name,
                  std::unique_ptr<FileLock>* lock) override;

  // The path of `name` inside the directory.
  std::string PathOf(const std::string& name) const;

 private:
  std::string prefix_;  // "" or the directory with a trailing '/'
};

}  // namespace nuruka

#endif  // NURUKA_PLATFORM_FILES_H_
