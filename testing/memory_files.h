// Test-only Files kept in memory: a map from name to bytes, with nothing on
// disk.  Fast and self-contained, for harnesses that run many whole
// sessions (the fuzz target) and for tests that look at files as values.
// Locks are held per MemoryFiles, as a disk's are per file system.  A file
// here is nothing but its name: a locked file removed from contents() is
// written anew under that name.  Nothing is ever left behind by Replace().
#ifndef NURUKA_TESTING_MEMORY_FILES_H_
#define NURUKA_TESTING_MEMORY_FILES_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/files.h"

namespace nuruka {

class MemoryFiles : public Files {
 public:
  // The bytes of every file, by name.
  std::map<std::string, std::string>& contents() { return files_; }
  const std::map<std::string, std::string>& contents() const { return files_; }
  // The files open at this moment (readers, writers and locks).
  int open_files() const { return open_; }

  CreateResult CreateNew(const std::string& name) override {
    if (files_.count(name)) return CreateResult::kNameTaken;
    files_[name];
    return CreateResult::kCreated;
  }
  std::unique_ptr<WritableFile> OpenForWriting(const std::string& name,
                                               FileMode, bool truncate) override {
    std::string& bytes = files_[name];
    if (truncate) bytes.clear();
    return std::make_unique<Writer>(this, &bytes);
  }
  std::unique_ptr<ReadableFile> OpenRegular(const std::string& name, FileMode,
                                            Links) override {
    auto found = files_.find(name);
    if (found == files_.end()) return nullptr;
    // Like an open file on disk, the reader keeps the text it opened even
    // if the name is replaced meanwhile.
    return std::make_unique<Reader>(this, found->second);
  }
  bool Replace(const std::string& name, std::string_view bytes,
               FileMode) override {
    files_[name].assign(bytes);
    return true;
  }
  int RemoveStaleTemporaries(NameFilter) override { return 0; }
  LockResult Lock(const std::string& name,
                  std::unique_ptr<FileLock>* lock) override {
    if (locked_.count(name)) return LockResult::kHeldElsewhere;
    files_[name];
    *lock = std::make_unique<Held>(this, name);
    return LockResult::kLocked;
  }

 private:
  class Writer : public WritableFile {
   public:
    Writer(MemoryFiles* owner, std::string* bytes)
        : owner_(owner), bytes_(bytes) {
      ++owner_->open_;
    }
    ~Writer() override { Close(); }
    bool Append(std::string_view bytes) override {
      if (bytes_ == nullptr) return false;
      bytes_->append(bytes);
      return true;
    }
    bool Close() override {
      if (bytes_ == nullptr) return false;
      bytes_ = nullptr;
      --owner_->open_;
      return true;
    }

   private:
    MemoryFiles* owner_;
    std::string* bytes_;  // null once closed; map nodes never move
  };

  class Reader : public ReadableFile {
   public:
    Reader(MemoryFiles* owner, std::string bytes)
        : owner_(owner), bytes_(std::move(bytes)) {
      ++owner_->open_;
    }
    ~Reader() override { --owner_->open_; }
    bool ReadPiece(std::size_t max_bytes, std::string* piece) override {
      const std::string_view rest = std::string_view(bytes_).substr(pos_);
      const std::size_t n = LineLength(rest, max_bytes);
      piece->assign(rest.substr(0, n));
      pos_ += n;
      return n > 0;
    }
    bool failed() const override { return false; }

   private:
    MemoryFiles* owner_;
    std::string bytes_;
    std::size_t pos_ = 0;
  };

  class Held : public FileLock {
   public:
    Held(MemoryFiles* owner, std::string name)
        : owner_(owner), name_(std::move(name)) {
      owner_->locked_.insert(name_);
      ++owner_->open_;
    }
    ~Held() override {
      owner_->locked_.erase(name_);
      --owner_->open_;
    }
    std::unique_ptr<WritableFile> OpenForWriting(bool truncate) override {
      return owner_->OpenForWriting(name_, FileMode::kBinary, truncate);
    }

   private:
    MemoryFiles* owner_;
    std::string name_;
  };

  std::map<std::string, std::string> files_;
  std::set<std::string> locked_;
  int open_ = 0;
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_MEMORY_FILES_H_
