// MemoryFiles: Files kept in memory, a map from name to bytes with nothing
// on disk.  The room server runs each member's nuruka on one (the member's
// files live in its database, never on disk); tests and the fuzz target use
// it to run whole sessions fast and to look at files as values.
//
// What it promises, beyond files.h:
//  - nothing fails and nothing waits; bytes are kept exactly as the console
//    program writes them on a POSIX system (text and binary modes alike);
//  - it knows what changed since TakeChanges() was last called, and how:
//    bytes appended at a file's end (a play log, the scrambled log), or a
//    file written anew (Replace, a truncating open, a new file), so that a
//    store keeps a growing log by appending to it instead of rewriting it;
//  - a reader keeps the text it opened even if the name is replaced
//    meanwhile, as an open file on disk does;
//  - locks are held per MemoryFiles, as a disk's are per file system.
//
// Tested by memory_files_test.cc.
#ifndef NURUKA_PLATFORM_MEMORY_FILES_H_
#define NURUKA_PLATFORM_MEMORY_FILES_H_

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"

namespace nuruka {

// What happened to one file since changes were last taken.
struct FileChange {
  enum class Kind {
    kAppended,  // `bytes` were added at the end of the file
    kReplaced,  // the file now holds exactly `bytes` (created if new)
    kRemoved,   // the file is gone
  };
  Kind kind = Kind::kReplaced;
  std::string bytes;

  static FileChange Appended(std::string bytes) {
    return FileChange{Kind::kAppended, std::move(bytes)};
  }
  static FileChange Replaced(std::string bytes) {
    return FileChange{Kind::kReplaced, std::move(bytes)};
  }
  static FileChange Removed() { return FileChange{Kind::kRemoved, ""}; }
  bool operator==(const FileChange& o) const {
    return kind == o.kind && bytes == o.bytes;
  }
};

// Applies `change` to `*files` (name to bytes), as a store does.
void ApplyFileChange(const std::string& name, const FileChange& change,
                     std::map<std::string, std::string>* files);

class MemoryFiles : public Files {
 public:
  // Starts with `files` (name to bytes), none of them changed.
  explicit MemoryFiles(std::map<std::string, std::string> files = {})
      : files_(std::move(files)) {}
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // The bytes of every file, by name.  Changes made through the non-const
  // one are the caller's to know: TakeChanges() does not see them.  A name
  // that is erased while a writer or a lock has it open is written anew.
  std::map<std::string, std::string>& contents() { return files_; }
  const std::map<std::string, std::string>& contents() const { return files_; }
  // The bytes of all files together, names included.
  std::size_t total_bytes() const;
  // The files open at this moment (readers, writers and locks).
  int open_files() const { return open_; }

  // Removes `name`; false if there is none.
  bool Remove(const std::string& name);

  // What changed since the last call, by name; forgets it.  A file opened
  // for appending that got no bytes is not listed; one opened truncated or
  // created is, whole, even if it ends as it was.
  std::map<std::string, FileChange> TakeChanges();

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
  LockResult Lock(const std::string& name,
                  std::unique_ptr<FileLock>* lock) override;

 private:
  class Writer;
  class Reader;
  class Held;

  // How a file changed since the last TakeChanges().
  struct Mark {
    bool whole = false;    // written anew: its whole content is the change
    std::size_t from = 0;  // else: the bytes from here on were appended
    bool removed = false;
  };
  void MarkWhole(const std::string& name);
  void MarkAppend(const std::string& name);

  std::map<std::string, std::string> files_;
  std::map<std::string, Mark> changed_;
  std::set<std::string> locked_;
  int open_ = 0;
};

}  // namespace nuruka

#endif  // NURUKA_PLATFORM_MEMORY_FILES_H_
