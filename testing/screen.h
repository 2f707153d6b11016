// Test-only: a small terminal screen that takes the bytes a program writes
// to its terminal and keeps the text a player would see. It knows what
// libedit and nuruka-utf8 write on an xterm for plain editing: UTF-8 text
// (East Asian wide characters take two columns), CR, LF, BS, BEL and the
// CSI sequences for cursor moves, erasing, inserting and deleting. Anything
// else is recorded in error(), so a test sees it rather than a wrong screen.
//
// The screen has no bottom: it grows instead of scrolling, so a whole
// session can be read back.
#ifndef NURUKA_TESTING_SCREEN_H_
#define NURUKA_TESTING_SCREEN_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace nuruka {

class Screen {
 public:
  explicit Screen(int width) : width_(width) {}

  void Feed(std::string_view bytes) {
    for (const char c : bytes) FeedByte(static_cast<unsigned char>(c));
  }

  // Every row, trailing blanks removed, in UTF-8.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const auto& cells : rows_) {
      std::string row;
      for (const char32_t c : cells) {
        if (c != kRightHalf) AppendUtf8(c, &row);
      }
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
    }
    return rows;
  }

  const std::string& error() const { return error_; }

 private:
  static constexpr char32_t kRightHalf = 0xFFFFFFFF;  // a wide character's

  static int Width(char32_t c) {
    const bool wide =
        (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
        c >= 0x1F300;
    return wide ? 2 : 1;
  }

  std::vector<char32_t>& Row() {
    if (row_ < 0) row_ = 0;
    if (static_cast<std::size_t>(row_) >= rows_.size()) rows_.resize(row_ + 1);
    auto& cells = rows_[row_];
    if (cells.size() < static_cast<std::size_t>(width_))
      cells.resize(width_, ' ');
    return cells;
  }

  void FeedByte(unsigned char byte) {
    if (!csi_.empty()) return FeedCsi(byte);
    if (escape_) {
      escape_ = false;
      if (byte == '[') {
        csi_ = "[";
      } else {
        error_ += "ESC " + std::string(1, static_cast<char>(byte)) + "; ";
      }
      return;
    }
    if (utf8_left_ > 0) {
      code_ = (code_ << 6) | (byte & 0x3F);
      if (--utf8_left_ == 0) Put(code_);
      return;
    }
    if (byte >= 0xF0) {
      code_ = byte & 0x07, utf8_left_ = 3;
    } else if (byte >= 0xE0) {
      code_ = byte & 0x0F, utf8_left_ = 2;
    } else if (byte >= 0xC0) {
      code_ = byte & 0x1F, utf8_left_ = 1;
    } else if (byte == 0x1B) {
      escape_ = true;
    } else if (byte == '\r') {
      column_ = 0;
    } else if (byte == '\n') {
      ++row_;
    } else if (byte == '\b') {
      column_ = std::max(0, column_ - 1);
    } else if (byte == '\a') {
    } else if (byte >= 0x20 && byte < 0x7F) {
      Put(byte);
    } else {
      error_ += "byte " + std::to_string(byte) + "; ";
    }
  }

  void Put(char32_t c) {
    const int width = Width(c);
    if (column_ + width > width_) {
      ++row_;
      column_ = 0;
    }
    auto& cells = Row();
    cells[column_] = c;
    if (width == 2) cells[column_ + 1] = kRightHalf;
    column_ += width;
  }

  void FeedCsi(unsigned char byte) {
    if (byte < 0x40 || byte > 0x7E) {
      csi_ += static_cast<char>(byte);
      return;
    }
    const std::string params = csi_.substr(1);
    csi_.clear();
    const int n = params.empty() || params[0] == '?' ? 1 : std::stoi(params);
    auto& cells = Row();
    switch (byte) {
      case 'A':
        row_ -= n;
        break;
      case 'B':
        row_ += n;
        break;
      case 'C':
        column_ = std::min(width_ - 1, column_ + n);
        break;
      case 'D':
        column_ = std::max(0, column_ - n);
        break;
      case 'K':
        std::fill(cells.begin() + column_, cells.end(), ' ');
        break;
      case 'J':
        std::fill(cells.begin() + column_, cells.end(), ' ');
        rows_.resize(row_ + 1);
        break;
      case 'P':
        cells.erase(cells.begin() + column_,
                    cells.begin() + std::min<int>(column_ + n, width_));
        cells.resize(width_, ' ');
        break;
      case '@':
        cells.insert(cells.begin() + column_, n, ' ');
        cells.resize(width_);
        break;
      case 'm':
        break;
      default:
        error_ += "CSI " + params + static_cast<char>(byte) + "; ";
    }
  }

  int width_;
  std::vector<std::vector<char32_t>> rows_;
  int row_ = 0;
  int column_ = 0;
  bool escape_ = false;
  std::string csi_;  // "[" and the parameters of a CSI sequence being read
  char32_t code_ = 0;
  int utf8_left_ = 0;
  std::string error_;
};

}  // namespace nuruka

#endif  // NURUKA_TESTING_SCREEN_H_
