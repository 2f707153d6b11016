// Test-only Files that pass everything to real ones, except what a test asks
// to fail: the writes or the close of a named file (as a full disk or a
// failed flush would), a whole Replace or WriteWhole, or opening it.
#ifndef NURUKA_TESTING_FAULTY_FILES_H_
#define NURUKA_TESTING_FAULTY_FILES_H_

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"

namespace nuruka {

class FaultyFiles : public Files {
 public:
  // `real` must outlive this.
  explicit FaultyFiles(Files& real) : real_(real) {}

  // From now on, writes to files opened under `name` fail (nothing more
  // reaches the file), and so do Replace and WriteWhole of `name`.
  void FailWrites(const std::string& name) { failing_writes_.insert(name); }
  // From now on, closing a file opened under `name` fails, after its bytes
  // have reached it (as a flush that fails at close would report).
  void FailCloses(const std::string& name) { failing_closes_.insert(name); }
  // From now on, `name` cannot be opened or created.
  void FailOpens(const std::string& name) { failing_opens_.insert(name); }

  CreateResult CreateNew(const std::string& name) override {
    if (failing_opens_.count(name)) return CreateResult::kFailed;
    return real_.CreateNew(name);
  }
  std::unique_ptr<WritableFile> OpenForWriting(const std::string& name,
                                               FileMode mode,
                                               bool truncate) override {
    if (failing_opens_.count(name)) return nullptr;
    return Wrap(name, real_.OpenForWriting(name, mode, truncate));
  }
  std::unique_ptr<ReadableFile> OpenRegular(const std::string& name,
                                            FileMode mode,
                                            Links links) override {
    if (failing_opens_.count(name)) return nullptr;
    return real_.OpenRegular(name, mode, links);
  }
  bool Replace(const std::string& name, std::string_view bytes,
               FileMode mode) override {
    if (failing_writes_.count(name) || failing_opens_.count(name)) {
      return false;
    }
    return real_.Replace(name, bytes, mode);
  }
  int RemoveStaleTemporaries(NameFilter ours) override {
    return real_.RemoveStaleTemporaries(ours);
  }
  bool WriteWhole(const std::string& name, std::string_view bytes,
                  FileMode mode) override {
    if (failing_writes_.count(name) || failing_opens_.count(name)) {
      return false;
    }
    return real_.WriteWhole(name, bytes, mode);
  }
  // The writers of a locked file fail as those opened under its name do.
  LockResult Lock(const std::string& name,
                  std::unique_ptr<FileLock>* lock) override {
    if (failing_opens_.count(name)) return LockResult::kFailed;
    std::unique_ptr<FileLock> real_lock;
    const LockResult result = real_.Lock(name, &real_lock);
    if (result == LockResult::kLocked) {
      *lock = std::make_unique<FaultyLock>(this, name, std::move(real_lock));
    }
    return result;
  }

 private:
  class FaultyLock : public FileLock {
   public:
    FaultyLock(FaultyFiles* owner, std::string name,
               std::unique_ptr<FileLock> lock)
        : owner_(owner), name_(std::move(name)), lock_(std::move(lock)) {}
    std::unique_ptr<WritableFile> OpenForWriting(bool truncate) override {
      return owner_->Wrap(name_, lock_->OpenForWriting(truncate));
    }

   private:
    FaultyFiles* owner_;
    std::string name_;
    std::unique_ptr<FileLock> lock_;
  };

  class Faulty : public WritableFile {
   public:
    Faulty(std::unique_ptr<WritableFile> file, bool fail_writes,
           bool fail_close)
        : file_(std::move(file)),
          fail_writes_(fail_writes),
          fail_close_(fail_close) {}
    bool Append(std::string_view bytes) override {
      if (fail_writes_) failed_ = true;
      return !failed_ && file_->Append(bytes);
    }
    bool Close() override {
      const bool closed = file_->Close();
      return closed && !failed_ && !fail_close_;
    }

   private:
    std::unique_ptr<WritableFile> file_;
    bool fail_writes_;
    bool fail_close_;
    bool failed_ = false;
  };

  // `file`, opened under `name`, failing as the test asked; null stays null.
  std::unique_ptr<WritableFile> Wrap(const std::string& name,
                                     std::unique_ptr<WritableFile> file) {
    if (file == nullptr) return nullptr;
    return std::make_unique<Faulty>(std::move(file),
                                    failing_writes_.count(name) > 0,
                                    failing_closes_.count(name) > 0);
  }

  Files& real_;
  std::set<std::string> failing_writes_;
  std::set<std::string> failing_closes_;
  std::set<std::string> failing_opens_;
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_FAULTY_FILES_H_
