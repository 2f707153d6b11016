// RunFiles: a member's files (play logs, Locked.dat, memory files M<n>.txt)
// kept in memory while the member's run works on them, and which of them a
// command line changed.
//
// nuruka-table keeps every member's files in its store, never on disk: the
// run works on this map, and after each line the server commits the whole
// new content of the files the line changed (RoomService::Line).  Bytes are
// kept exactly as the console program writes them on a POSIX system (text
// and binary modes alike), so a download equals the console program's file.
// Locks are held per RunFiles: a member's runs follow one another, never
// overlap.  Nothing here fails and nothing ever waits.
#ifndef NURUKA_FRONT_TABLE_RUN_FILES_H_
#define NURUKA_FRONT_TABLE_RUN_FILES_H_

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace nuruka {

class RunFiles : public Files {
 public:
  // Starts with `files` (name to bytes), none of them changed.
  explicit RunFiles(std::map<std::string, std::string> files = {})
      : files_(std::move(files)) {}
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;

  const std::map<std::string, std::string>& contents() const {
    return files_;
  }
  // The bytes of all files together.
  std::size_t total_bytes() const;

  // The files written, created or locked since the last call, with their
  // whole content now; forgets them.  A file opened for writing counts as
  // changed even if nothing was written: the store then keeps the same
  // bytes again, which is harmless.
  std::map<std::string, std::string> TakeChanged();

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

  std::map<std::string, std::string> files_;
  std::set<std::string> changed_;
  std::set<std::string> locked_;
};

}  // namespace nuruka

#endif  // NURUKA_FRONT_TABLE_RUN_FILES_H_
