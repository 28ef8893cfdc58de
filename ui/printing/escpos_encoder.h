#pragma once
// Builds the command bytes of a thermal receipt printer (ESC/POS): text in code page 437 in
// the printer's columns, alignment, emphasis, tables laid out for the configured width, QR codes
// and the cut. Text is the user's (item names, comments, store texts): control characters never
// reach the printer as text, so a comment can neither cut the paper nor open the drawer.
#include <string>
#include <string_view>
#include <vector>

namespace vendrika::printing {

enum class Align { left, center, right };

// One table cell: its text and the styles it is printed in.
struct Cell {
  std::string text;
  bool bold = false;
  bool underline = false;
  Cell(std::string t) : text(std::move(t)) {}                      // NOLINT: a plain cell from text
  Cell(const char* t) : text(t) {}                                 // NOLINT
  Cell(std::string t, bool b) : text(std::move(t)), bold(b) {}
};

// A table column: its width in characters and how its text sits in it. Text longer than the
// width wraps inside the column (at blanks where it can).
struct Column {
  int width;
  Align align = Align::left;
};

class EscPosEncoder {
 public:
  // `columns`: characters per line in the normal font (32 on 58 mm paper, 42 or 48 on 80 mm).
  // Throws std::invalid_argument for fewer than 1.
  explicit EscPosEncoder(int columns = 42);

  int columns() const { return columns_; }
  // Characters per line in the current font (font B, "small", fits a third more).
  int lineWidth() const;

  // Resets the printer and selects code page 437.
  EscPosEncoder& initialize();
  EscPosEncoder& align(Align where);
  EscPosEncoder& bold(bool on);
  EscPosEncoder& invert(bool on);
  EscPosEncoder& underline(bool on);
  // true: font B ("small"); false: font A.
  EscPosEncoder& small(bool on);
  // UTF-8 text, printed in code page 437: characters it lacks are transliterated ("é" → "e",
  // "€" → "EUR") or printed as "?"; control characters are dropped. Long text is not wrapped
  // here: the printer wraps it at the paper's edge.
  EscPosEncoder& text(std::string_view utf8);
  // The text in lines of the current font's width, broken at blanks so that no word or figure
  // is split (a word longer than a line is split where the line ends); each line ends with a
  // newline. Lines print under the current alignment.
  EscPosEncoder& paragraph(std::string_view utf8);
  EscPosEncoder& newline(int count = 1);
  // Rows of cells under the columns; each row ends with a newline. Columns are separated by
  // nothing: a gap is a column of its own or part of a width. A cell's text wraps inside its
  // column, and a row prints as many lines as its tallest cell; a row may have fewer cells than
  // there are columns. Lines print under the current alignment. Throws std::invalid_argument,
  // writing nothing, for a column narrower than 1 or a row with more cells than columns.
  EscPosEncoder& table(const std::vector<Column>& columns, const std::vector<std::vector<Cell>>& rows);
  // A QR code (GS ( k): model 1 or 2, module size 1–16, error correction 'L', 'M', 'Q' or 'H'.
  // The data is text (a payment code): it is stored as it is but for control bytes, line breaks
  // among them, which are dropped like those of printed text. 1 to 7089 bytes are left. Throws
  // std::invalid_argument, writing nothing, for data or settings out of those ranges.
  EscPosEncoder& qrcode(std::string_view data, int model = 2, int moduleSize = 4, char errorLevel = 'M');
  // Feeds and cuts the paper, leaving one point uncut.
  EscPosEncoder& cutPartial();

  // The bytes so far; the encoder can go on afterwards.
  const std::string& encode() const { return bytes_; }

 private:
  int columns_;
  bool small_ = false;
  // Styles switched on for the whole text, which a styled table cell leaves on after itself.
  bool bold_ = false;
  bool underline_ = false;
  std::string bytes_;
};

// The text as code page 437 bytes, control characters dropped, other characters the code page
// lacks transliterated or "?". One output byte per printed character.
std::string toCodePage437(std::string_view utf8);

}  // namespace vendrika::printing
