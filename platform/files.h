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
//    one, never a mixture or a part.
#ifndef NURUKA_PLATFORM_FILES_H_
#define NURUKA_PLATFORM_FILES_H_

#include <memory>
#include <string>
#include <string_view>

namespace nuruka {

// Text files turn each "\n" into the platform's line end (CR LF on Windows)
// when written and back when read; binary files keep every byte as it is.
enum class FileMode { kText, kBinary };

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

// Held while a run writes "Locked.dat"; releasing it (destroying it) lets
// another run take the file.
class FileLock {
 public:
  virtual ~FileLock() = default;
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
  // unreadable or anything else (a directory, a FIFO, a device).
  virtual std::unique_ptr<ReadableFile> OpenRegular(const std::string& name,
                                                    FileMode mode) = 0;

  // Replaces `name` with a file holding exactly `bytes`, atomically: it is
  // written under a temporary name in the same directory and then renamed
  // over `name`.  On any failure `name` is left as it was, the temporary
  // file is removed, and false is returned.
  virtual bool Replace(const std::string& name, std::string_view bytes,
                       FileMode mode) = 0;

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
  // content left alone), without waiting, for as long as *lock lives.
  // kHeldElsewhere if another holder has it.  A file system that keeps no
  // locks gives kLocked with nothing held: the lock is a courtesy between
  // runs, not a condition for writing.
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
                                            FileMode mode) override;
  bool Replace(const std::string& name, std::string_view bytes,
               FileMode mode) override;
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
