#include "loop/work_dir.h"

#include <utility>

namespace nuruka {

WorkDir::WorkDir(std::string path) : prefix_(std::move(path)) {
  if (!prefix_.empty() && prefix_.back() != '/') prefix_ += '/';
}

File WorkDir::Open(const std::string& name, const char* mode) const {
  return File(std::fopen(PathOf(name).c_str(), mode));
}

std::string WorkDir::PathOf(const std::string& name) const {
  return prefix_ + name;
}

}  // namespace nuruka
