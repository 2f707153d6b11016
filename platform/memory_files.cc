#include "platform/memory_files.h"

#include <utility>

#include "platform/console.h"

namespace nuruka {

void ApplyFileChange(const std::string& name, const FileChange& change,
                     std::map<std::string, std::string>* files) {
  switch (change.kind) {
    case FileChange::Kind::kAppended:
      (*files)[name].append(change.bytes);
      break;
    case FileChange::Kind::kReplaced:
      (*files)[name] = change.bytes;
      break;
    case FileChange::Kind::kRemoved:
      files->erase(name);
      break;
  }
}

// Writes by name, not through a pointer into the map: the name may be
// removed while the file is open, and is then written anew.
class MemoryFiles::Writer : public WritableFile {
 public:
  Writer(MemoryFiles* owner, std::string name)
      : owner_(owner), name_(std::move(name)) {
    ++owner_->open_;
  }
  ~Writer() override { Close(); }
  bool Append(std::string_view bytes) override {
    if (closed_) return false;
    if (bytes.empty()) return true;
    owner_->MarkAppend(name_);
    owner_->files_[name_].append(bytes);
    return true;
  }
  bool Close() override {
    if (closed_) return false;
    closed_ = true;
    --owner_->open_;
    return true;
  }

 private:
  MemoryFiles* owner_;
  std::string name_;
  bool closed_ = false;
};

class MemoryFiles::Reader : public ReadableFile {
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

class MemoryFiles::Held : public FileLock {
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

std::size_t MemoryFiles::total_bytes() const {
  std::size_t total = 0;
  for (const auto& [name, bytes] : files_) total += name.size() + bytes.size();
  return total;
}

void MemoryFiles::MarkWhole(const std::string& name) {
  changed_[name] = Mark{true, 0, false};
}

// Only the first append since the last TakeChanges() sets where the new
// bytes begin; a file already marked whole or removed becomes whole.
void MemoryFiles::MarkAppend(const std::string& name) {
  auto found = changed_.find(name);
  if (found == changed_.end()) {
    auto file = files_.find(name);
    if (file == files_.end()) {
      MarkWhole(name);
    } else {
      changed_[name] = Mark{false, file->second.size(), false};
    }
  } else if (found->second.removed) {
    MarkWhole(name);
  }
}

bool MemoryFiles::Remove(const std::string& name) {
  if (files_.erase(name) == 0) return false;
  changed_[name] = Mark{false, 0, true};
  return true;
}

std::map<std::string, FileChange> MemoryFiles::TakeChanges() {
  std::map<std::string, FileChange> changes;
  for (const auto& [name, mark] : changed_) {
    auto file = files_.find(name);
    if (mark.removed || file == files_.end()) {
      changes[name] = FileChange::Removed();
    } else if (mark.whole) {
      changes[name] = FileChange::Replaced(file->second);
    } else if (mark.from < file->second.size()) {
      changes[name] = FileChange::Appended(file->second.substr(mark.from));
    }
  }
  changed_.clear();
  return changes;
}

Files::CreateResult MemoryFiles::CreateNew(const std::string& name) {
  if (files_.count(name)) return CreateResult::kNameTaken;
  files_[name];
  MarkWhole(name);
  return CreateResult::kCreated;
}

std::unique_ptr<WritableFile> MemoryFiles::OpenForWriting(
    const std::string& name, FileMode, bool truncate) {
  auto found = files_.find(name);
  if (found == files_.end() || truncate) {
    files_[name].clear();
    MarkWhole(name);
  }
  return std::make_unique<Writer>(this, name);
}

std::unique_ptr<ReadableFile> MemoryFiles::OpenRegular(const std::string& name,
                                                       FileMode, Links) {
  auto found = files_.find(name);
  if (found == files_.end()) return nullptr;
  return std::make_unique<Reader>(this, found->second);
}

bool MemoryFiles::Replace(const std::string& name, std::string_view bytes,
                          FileMode) {
  files_[name].assign(bytes);
  MarkWhole(name);
  return true;
}

int MemoryFiles::RemoveStaleTemporaries(NameFilter) { return 0; }

Files::LockResult MemoryFiles::Lock(const std::string& name,
                                    std::unique_ptr<FileLock>* lock) {
  if (locked_.count(name)) return LockResult::kHeldElsewhere;
  if (!files_.count(name)) {
    files_[name];
    MarkWhole(name);
  }
  *lock = std::make_unique<Held>(this, name);
  return LockResult::kLocked;
}

}  // namespace nuruka
