#include "channels/channels.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "channels/scramble.h"

namespace nuruka {

Channels::Channels(Console& console, Files& files)
    : console_(console), files_(files) {}

bool Channels::CreatePlayLog(const std::string& stamp) {
  // Created exclusively, so two runs started in the same second, even at the
  // same moment, each get a log of their own.
  for (int n = 1; n < 1000000; ++n) {
    std::string name = stamp;
    if (n > 1) name += "-" + std::to_string(n);
    name += ".txt";
    switch (files_.CreateNew(name)) {
      case Files::CreateResult::kCreated:
        filename_ = name;
        return ReopenPlayLog();
      case Files::CreateResult::kNameTaken:
        continue;
      case Files::CreateResult::kFailed:
        return false;
    }
  }
  return false;
}

bool Channels::ReopenPlayLog() {
  fp_ = files_.OpenForWriting(filename_, FileMode::kText, false);
  return fp_ != nullptr;
}

Channels::StartResult Channels::LockScrambledLog() {
  switch (files_.Lock(kScrambledLogName, &lock_)) {
    case Files::LockResult::kLocked:
      return StartResult::kStarted;
    case Files::LockResult::kHeldElsewhere:
      return StartResult::kHeldElsewhere;
    case Files::LockResult::kFailed:
      break;
  }
  return StartResult::kFailed;
}

bool Channels::StartScrambledLog() {
  code_ = true;
  if (lock_ == nullptr) return false;
  fpc_ = lock_->OpenForWriting(/*truncate=*/true);
  return fpc_ != nullptr;
}

bool Channels::ReopenScrambledLog() {
  if (!code_) return true;
  if (lock_ == nullptr) return false;
  fpc_ = lock_->OpenForWriting(/*truncate=*/false);
  return fpc_ != nullptr;
}

bool Channels::EndCommand() {
  log_text("\n");
  CloseLog(&fp_);
  CloseLog(&fpc_);
  return !write_failed_;
}

void Channels::CloseLog(std::unique_ptr<WritableFile>* file) {
  if (*file == nullptr) return;
  if (!(*file)->Close()) write_failed_ = true;
  file->reset();
}

void Channels::emit(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(Route::kEmit, format, args);
  va_end(args);
}

void Channels::EmitText(std::string_view text) { Write(Route::kEmit, text); }

void Channels::log_text(std::string_view text) { Write(Route::kLog, text); }

void Channels::WritePlayAndConsole(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(Route::kPlayAndConsole, format, args);
  va_end(args);
}

void Channels::WriteGrowthLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(Route::kGrowth, format, args);
  va_end(args);
}

void Channels::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(Route::kConsole, format, args);
  va_end(args);
}

void Channels::PrintText(std::string_view text) { Write(Route::kConsole, text); }

void Channels::WriteFormatted(Route route, const char* format, va_list args) {
  // Most texts written are fixed ones ("[", "(", a message): a format with no
  // conversion is its own text, and formatting it would only copy it.
  if (std::strchr(format, '%') == nullptr) {
    Write(route, format);
    return;
  }
  Write(route, Format(format, args));
}

void Channels::Write(Route route, std::string_view text) {
  switch (route) {
    case Route::kEmit:
      ToPlayLog(text);
      ToScrambledLog(text);
      console_.Write(text);
      break;
    case Route::kLog:
      ToPlayLog(text);
      ToScrambledLog(text);
      break;
    case Route::kPlayAndConsole:
      ToPlayLog(text);
      console_.Write(text);
      break;
    case Route::kGrowth:
      ToPlayLog(text);
      console_.Write(text);
      ToScrambledLog(text);
      break;
    case Route::kConsole:
      console_.Write(text);
      break;
  }
}

std::string_view Channels::Format(const char* format, va_list args) {
  char small[256];
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) n = 0;
  if (static_cast<std::size_t>(n) < sizeof small) {
    text_.assign(small, static_cast<std::size_t>(n));
  } else {
    text_.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text_.data(), text_.size(), format, again);
    text_.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return text_;
}

void Channels::ToPlayLog(std::string_view text) {
  if (fp_ && !fp_->Append(text)) write_failed_ = true;
}

void Channels::ToScrambledLog(std::string_view text) {
  if (!code_ || !fpc_) return;
  Scramble(text, code_num_, &codes_);
  if (!fpc_->Append(codes_)) write_failed_ = true;
}

}  // namespace nuruka
