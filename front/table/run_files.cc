// Tested by member_run_test.cc, through whole runs.
#include "front/table/run_files.h"

#include <utility>

#include "platform/console.h"

namespace nuruka {

// Writes into the map's node, which never moves while the name exists;
// RunFiles never erases a name.
class RunFiles::Writer : public WritableFile {
 public:
  explicit Writer(std::string* bytes) : bytes_(bytes) {}
  bool Append(std::string_view bytes) override {
    if (bytes_ == nullptr) return false;
    bytes_->append(bytes);
    return true;
  }
  bool Close() override {
    const bool open = bytes_ != nullptr;
    bytes_ = nullptr;
    return open;
  }

 private:
  std::string* bytes_;  // null once closed
};

// Keeps the text it opened, as an open file on disk does when its name is
// replaced meanwhile (a memory file recorded while it is replayed).
class RunFiles::Reader : public ReadableFile {
 public:
  explicit Reader(std::string bytes) : bytes_(std::move(bytes)) {}
  bool ReadPiece(std::size_t max_bytes, std::string* piece) override {
    const std::string_view rest = std::string_view(bytes_).substr(pos_);
    const std::size_t n = LineLength(rest, max_bytes);
    piece->assign(rest.substr(0, n));
    pos_ += n;
    return n > 0;
  }
  bool failed() const override { return false; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

class RunFiles::Held : public FileLock {
 public:
  Held(RunFiles* owner, std::string name)
      : owner_(owner), name_(std::move(name)) {
    owner_->locked_.insert(name_);
  }
  ~Held() override { owner_->locked_.erase(name_); }
  std::unique_ptr<WritableFile> OpenForWriting(bool truncate) override {
    return owner_->OpenForWriting(name_, FileMode::kBinary, truncate);
  }

 private:
  RunFiles* owner_;
  std::string name_;
};

std::size_t RunFiles::total_bytes() const {
  std::size_t total = 0;
  for (const auto& [name, bytes] : files_) total += name.size() + bytes.size();
  return total;
}

std::map<std::string, std::string> RunFiles::TakeChanged() {
  std::map<std::string, std::string> changed;
  for (const std::string& name : changed_) changed[name] = files_[name];
  changed_.clear();
  return changed;
}

Files::CreateResult RunFiles::CreateNew(const std::string& name) {
  if (files_.count(name)) return CreateResult::kNameTaken;
  files_[name];
  changed_.insert(name);
  return CreateResult::kCreated;
}

std::unique_ptr<WritableFile> RunFiles::OpenForWriting(const std::string& name,
                                                       FileMode,
                                                       bool truncate) {
  std::string& bytes = files_[name];
  if (truncate) bytes.clear();
  changed_.insert(name);
  return std::make_unique<Writer>(&bytes);
}

std::unique_ptr<ReadableFile> RunFiles::OpenRegular(const std::string& name,
                                                    FileMode, Links) {
  auto found = files_.find(name);
  if (found == files_.end()) return nullptr;
  return std::make_unique<Reader>(found->second);
}

bool RunFiles::Replace(const std::string& name, std::string_view bytes,
                       FileMode) {
  files_[name].assign(bytes);
  changed_.insert(name);
  return true;
}

int RunFiles::RemoveStaleTemporaries(NameFilter) { return 0; }

Files::LockResult RunFiles::Lock(const std::string& name,
                                 std::unique_ptr<FileLock>* lock) {
  if (locked_.count(name)) return LockResult::kHeldElsewhere;
  if (!files_.count(name)) changed_.insert(name);
  files_[name];
  *lock = std::make_unique<Held>(this, name);
  return LockResult::kLocked;
}

}  // namespace nuruka
