#include "ui/printing/escpos_encoder.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

#include "ui/common/plain_text.h"
#include "ui/printing/code_page_437.h"

namespace vendrika::printing {

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char GS = 0x1D;
constexpr char LF = '\n';

// The most data one QR store command takes: its length field counts the data and 3 more bytes,
// up to 7092.
constexpr std::size_t kMaxQrData = 7089;

void append(std::string& out, std::initializer_list<unsigned char> bytes) {
  for (unsigned char b : bytes) out += static_cast<char>(b);
}

// One QR function: GS ( k pL pH cn=49 fn, then its parameters, pL pH counting cn, fn and them.
void appendQrFunction(std::string& out, unsigned char fn, std::string_view parameters) {
  const std::size_t length = parameters.size() + 2;
  append(out, {GS, '(', 'k', static_cast<unsigned char>(length & 0xFF),
               static_cast<unsigned char>(length >> 8), 49, fn});
  out += parameters;
}

// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

char32_t decodeSequence(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  char32_t c = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i)
    c = c << 6 | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return c;
}

// Lines of at most `width` characters: broken at the last blank that lets a line fit, a word
// longer than the width split where the width ends. The blank a line breaks at is not printed.
std::vector<std::string> wrapped(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  while (text.size() > width) {
    const std::size_t blank = text.rfind(' ', width);
    if (blank == std::string_view::npos || text.find_first_not_of(' ') >= blank) {
      lines.emplace_back(text.substr(0, width));
      text.remove_prefix(width);
    } else {
      lines.emplace_back(text.substr(0, text.find_last_not_of(' ', blank) + 1));
      text.remove_prefix(blank + 1);
    }
    // A line that continues a wrapped cell starts at its next word.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  }
  if (lines.empty() || !text.empty()) lines.emplace_back(text);
  return lines;
}

}  // namespace

std::string toCodePage437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = sequenceLength(static_cast<unsigned char>(utf8[at]));
    const std::string_view sequence = utf8.substr(at, length);
    if (length == 0 || util::validUtf8Length(sequence) != length) {
      out += '?';
      ++at;
      continue;
    }
    at += length;
    // CR LF is one line break, one blank.
    if (sequence == "\r" && at < utf8.size() && utf8[at] == '\n') continue;
    appendCodePage437(decodeSequence(sequence), out);
  }
  return out;
}

EscPosEncoder::EscPosEncoder(int columns) : columns_(columns) {
  if (columns < 1) throw std::invalid_argument("a receipt line needs at least one column");
}

int EscPosEncoder::lineWidth() const { return small_ ? columns_ * 4 / 3 : columns_; }

EscPosEncoder& EscPosEncoder::initialize() {
  append(bytes_, {ESC, '@', ESC, 't', 0});
  small_ = bold_ = underline_ = false;
  return *this;
}

EscPosEncoder& EscPosEncoder::align(Align where) {
  append(bytes_, {ESC, 'a',
                  static_cast<unsigned char>(where == Align::left     ? 0
                                             : where == Align::center ? 1
                                                                      : 2)});
  return *this;
}

EscPosEncoder& EscPosEncoder::bold(bool on) {
  append(bytes_, {ESC, 'E', on});
  bold_ = on;
  return *this;
}

EscPosEncoder& EscPosEncoder::invert(bool on) {
  append(bytes_, {GS, 'B', on});
  return *this;
}

EscPosEncoder& EscPosEncoder::underline(bool on) {
  append(bytes_, {ESC, '-', on});
  underline_ = on;
  return *this;
}

EscPosEncoder& EscPosEncoder::small(bool on) {
  append(bytes_, {ESC, 'M', on});
  small_ = on;
  return *this;
}

EscPosEncoder& EscPosEncoder::text(std::string_view utf8) {
  bytes_ += toCodePage437(utf8);
  return *this;
}

EscPosEncoder& EscPosEncoder::paragraph(std::string_view utf8) {
  for (const std::string& line : wrapped(toCodePage437(utf8), static_cast<std::size_t>(lineWidth())))
    bytes_ += line + LF;
  return *this;
}

EscPosEncoder& EscPosEncoder::newline(int count) {
  bytes_.append(static_cast<std::size_t>(std::max(count, 0)), LF);
  return *this;
}

EscPosEncoder& EscPosEncoder::table(const std::vector<Column>& columns,
                                    const std::vector<std::vector<Cell>>& rows) {
  for (const Column& column : columns)
    if (column.width < 1) throw std::invalid_argument("a table column needs a width of at least 1");
  for (const auto& row : rows)
    if (row.size() > columns.size())
      throw std::invalid_argument("a table row has more cells than the table has columns");

  for (const auto& row : rows) {
    std::vector<std::vector<std::string>> cellLines(columns.size());
    std::size_t height = 1;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      cellLines[c] = wrapped(c < row.size() ? toCodePage437(row[c].text) : "",
                             static_cast<std::size_t>(columns[c].width));
      height = std::max(height, cellLines[c].size());
    }
    for (std::size_t line = 0; line < height; ++line) {
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string& piece = line < cellLines[c].size() ? cellLines[c][line] : "";
        const std::size_t padding = static_cast<std::size_t>(columns[c].width) - piece.size();
        const std::size_t before = columns[c].align == Align::left     ? 0
                                   : columns[c].align == Align::center ? padding / 2
                                                                       : padding;
        bytes_.append(before, ' ');
        // Styles cover the text only: an underline under the padding would draw a rule.
        const bool boldHere = c < row.size() && row[c].bold && !bold_ && !piece.empty();
        const bool underlineHere = c < row.size() && row[c].underline && !underline_ && !piece.empty();
        if (boldHere) append(bytes_, {ESC, 'E', 1});
        if (underlineHere) append(bytes_, {ESC, '-', 1});
        bytes_ += piece;
        if (underlineHere) append(bytes_, {ESC, '-', 0});
        if (boldHere) append(bytes_, {ESC, 'E', 0});
        bytes_.append(padding - before, ' ');
      }
      bytes_ += LF;
    }
  }
  return *this;
}

EscPosEncoder& EscPosEncoder::qrcode(std::string_view data, int model, int moduleSize, char errorLevel) {
  std::string stored;
  std::copy_if(data.begin(), data.end(), std::back_inserter(stored),
               [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F; });
  if (stored.empty() || stored.size() > kMaxQrData)
    throw std::invalid_argument("a QR code holds 1 to " + std::to_string(kMaxQrData) + " bytes");
  if (model != 1 && model != 2) throw std::invalid_argument("a QR code is of model 1 or 2");
  if (moduleSize < 1 || moduleSize > 16) throw std::invalid_argument("a QR code's module size is 1 to 16");
  const std::string_view levels = "LMQH";
  const std::size_t level = levels.find(errorLevel);
  if (level == std::string_view::npos)
    throw std::invalid_argument("a QR code's error correction is L, M, Q or H");

  appendQrFunction(bytes_, 65, std::string{static_cast<char>(48 + model), '\0'});
  appendQrFunction(bytes_, 67, std::string(1, static_cast<char>(moduleSize)));
  appendQrFunction(bytes_, 69, std::string(1, static_cast<char>(48 + level)));
  appendQrFunction(bytes_, 80, "0" + stored);
  appendQrFunction(bytes_, 81, "0");
  return *this;
}

EscPosEncoder& EscPosEncoder::cutPartial() {
  // GS V 66 n feeds the last printed line past the cutter before cutting; GS V 1 would cut where
  // the paper stands, through or above the last lines still between the head and the blade.
  append(bytes_, {GS, 'V', 66, 3});
  return *this;
}

}  // namespace vendrika::printing
