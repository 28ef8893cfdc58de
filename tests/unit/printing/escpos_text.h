#pragma once
// Reads receipt-printer bytes back as the lines they print, for tests of printed layouts:
//
//   printedLines(bytes)  the text of each line in UTF-8, commands dropped;
//   markedLines(bytes)   the same lines with each command as a marker where it was sent:
//     [INIT] ESC @          [CP437] ESC t 0        [L] [C] [R] ESC a
//     [B] [/B] ESC E        [U] [/U] ESC -         [I] [/I] GS B        [S] [/S] ESC M (font B)
//     [QR model=2 size=4 ec=M data=...] the GS ( k functions of one code, where it is printed
//     [CUT] GS V 66 n or GS V 1
//
// Every LF ends a line; what follows the last LF is a line when it holds anything. Any other
// command or control byte throws std::runtime_error: the layout sent something unexpected.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/common/plain_text.h"
#include "ui/printing/code_page_437.h"

namespace vendrika::printing::testing {

inline void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Characters of a decoded line: the columns it takes on paper.
inline std::size_t printedWidth(std::string_view line) { return util::characterCount(line); }

namespace detail {

class EscPosReader {
 public:
  EscPosReader(std::string_view bytes, bool markers) : bytes_(bytes), markers_(markers) {}

  std::vector<std::string> lines() {
    while (at_ < bytes_.size()) {
      const auto b = static_cast<unsigned char>(bytes_[at_++]);
      if (b == '\n') {
        endLine();
      } else if (b == 0x1B) {
        escape();
      } else if (b == 0x1D) {
        groupSeparator();
      } else if (b < 0x20 || b == 0x7F) {
        fail("control byte");
      } else {
        appendUtf8(codePage437Character(b), line_);
        open_ = true;
      }
    }
    if (open_) endLine();
    return std::move(lines_);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("unexpected " + what + " at byte " + std::to_string(at_ - 1));
  }

  unsigned char next() {
    if (at_ >= bytes_.size()) fail("end inside a command");
    return static_cast<unsigned char>(bytes_[at_++]);
  }

  void mark(std::string_view marker) {
    if (markers_) line_ += marker;
    open_ = true;
  }

  void endLine() {
    lines_.push_back(std::move(line_));
    line_.clear();
    open_ = false;
  }

  // ESC commands switch a style on with 1 (or '1') and off with 0 (or '0').
  void onOff(std::string_view on, std::string_view off) {
    const unsigned char n = next();
    if (n == 1 || n == '1')
      mark(on);
    else if (n == 0 || n == '0')
      mark(off);
    else
      fail("switch value");
  }

  void escape() {
    switch (next()) {
      case '@':
        mark("[INIT]");
        break;
      case 't':
        if (next() != 0) fail("code page");
        mark("[CP437]");
        break;
      case 'a': {
        const unsigned char n = next();
        if (n > 2) fail("alignment");
        mark(n == 0 ? "[L]" : n == 1 ? "[C]" : "[R]");
        break;
      }
      case 'E':
        onOff("[B]", "[/B]");
        break;
      case '-':
        onOff("[U]", "[/U]");
        break;
      case 'M':
        onOff("[S]", "[/S]");
        break;
      default:
        fail("ESC command");
    }
  }

  void groupSeparator() {
    switch (next()) {
      case 'B':
        onOff("[I]", "[/I]");
        break;
      case 'V': {
        const unsigned char m = next();
        if (m == 66)
          next();
        else if (m != 1)
          fail("cut");
        mark("[CUT]");
        break;
      }
      case '(':
        qrFunction();
        break;
      default:
        fail("GS command");
    }
  }

  // GS ( k pL pH cn fn parameters, cn 49 for QR codes.
  void qrFunction() {
    if (next() != 'k') fail("GS ( function");
    const std::size_t low = next();
    const std::size_t length = low | static_cast<std::size_t>(next()) << 8;
    if (length < 2 || at_ + length > bytes_.size()) fail("QR function length");
    const std::string_view function = bytes_.substr(at_, length);
    at_ += length;
    if (function[0] != 49) fail("symbol other than QR");
    const std::string_view parameters = function.substr(2);
    switch (function[1]) {
      case 65:
        qrModel_ = std::to_string(parameters.at(0) - 48);
        break;
      case 67:
        qrSize_ = std::to_string(static_cast<int>(parameters.at(0)));
        break;
      case 69:
        qrLevel_ =
            std::string(1, std::string_view("LMQH").at(static_cast<std::size_t>(parameters.at(0) - 48)));
        break;
      case 80:
        qrData_ = std::string(parameters.substr(1));
        break;
      case 81:
        mark("[QR model=" + qrModel_ + " size=" + qrSize_ + " ec=" + qrLevel_ + " data=" + qrData_ + "]");
        break;
      default:
        fail("QR function");
    }
  }

  std::string_view bytes_;
  bool markers_;
  std::size_t at_ = 0;
  std::vector<std::string> lines_;
  std::string line_;
  bool open_ = false;  // the current line holds text or a marker
  std::string qrModel_ = "?", qrSize_ = "?", qrLevel_ = "?", qrData_;
};

}  // namespace detail

inline std::vector<std::string> printedLines(std::string_view bytes) {
  std::vector<std::string> lines = detail::EscPosReader(bytes, false).lines();
  // Commands after the last LF leave a line without text that prints nothing.
  if (!lines.empty() && lines.back().empty() && !bytes.empty() && bytes.back() != '\n') lines.pop_back();
  return lines;
}

inline std::vector<std::string> markedLines(std::string_view bytes) {
  return detail::EscPosReader(bytes, true).lines();
}

}  // namespace vendrika::printing::testing
