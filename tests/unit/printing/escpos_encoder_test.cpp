/*
 * Checks the printer encoder and its code page conversion byte by byte, and the table layout by
 * decoding the bytes back into lines. One receipt is compared first with a literal byte string and
 * then with the test decoder's reading of it, which gives the later tests grounds to rely on that
 * decoder. Text passes through the code page 437 conversion before it is measured or wrapped, so
 * widths count printed characters. Tables and QR codes with bad arguments must throw before a
 * single byte is added to what the encoder already holds.
 */
#include "ui/printing/escpos_encoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "tests/unit/printing/escpos_text.h"
#include "ui/printing/code_page_437.h"

namespace vendrika::printing {
namespace {

using namespace std::string_literals;
using testing::markedLines;
using testing::printedLines;
using testing::printedWidth;
using Lines = std::vector<std::string>;

// ESC is "\033" and GS "\035": an octal escape ends after three digits, so "\033E" is ESC then 'E'.
const std::string kHeaderSequenceBytes =
    "\033@\033t\000"s                            // initialize, code page 437
    "\033a\001\033E\001Duka la Mama\033E\000\n"  // centred, bold title, bold off
    "\033a\000"                                  // left
    "\033E\001Chai\033E\000      "               // bold cell in 10 columns: style around the text only
    " 50.00\n"                                   // right-aligned amount in 6
    "\035(k\004\0001A1\000"                      // QR model 1
    "\035(k\003\0001C\004"                       // module size 4
    "\035(k\003\0001E1"                          // error correction M
    "\035(k\006\0001P0PAY"                       // store 3 bytes: pL = 3 + 3
    "\035(k\003\0001Q0"                          // print
    "\035VB\003";                                // feed and partial cut (function B, 66)

// Builds the receipt that both the byte test and the decoder test use, so the two speak about the
// same output. Its table takes 10 + 6 of the 32 columns.
EscPosEncoder headerSequence() {
  EscPosEncoder encoder(32);
  encoder.initialize().align(Align::center).bold(true).text("Duka la Mama").bold(false).newline();
  encoder.align(Align::left).table({{10}, {6, Align::right}}, {{Cell("Chai", true), "50.00"}});
  encoder.qrcode("PAY", 1, 4, 'M').cutPartial();
  return encoder;
}

TEST(EscPosEncoder, WritesTheCommandBytesOfAReceipt) {
  // The expected bytes contain NULs. The `s` suffix on one of the adjacent literals applies to the
  // whole joined string and keeps it from ending at the first NUL.
  EXPECT_EQ(headerSequence().encode(), kHeaderSequenceBytes);
}

// Many tests below judge the encoder through this decoder, so its reading is pinned here against
// known bytes.
TEST(EscPosEncoder, TestDecoderReadsTheReceiptBack) {
  const std::string bytes = headerSequence().encode();
  // Marks stand where the commands do: the style marks hug "Chai" and leave its padding outside.
  EXPECT_EQ(markedLines(bytes), (Lines{"[INIT][CP437][C][B]Duka la Mama[/B]", "[L][B]Chai[/B]       50.00",
                                       "[QR model=1 size=4 ec=M data=PAY][CUT]"}));
  // The plain reading drops the commands, and the line that held only the QR code and the cut
  // disappears with them.
  EXPECT_EQ(printedLines(bytes), (Lines{"Duka la Mama", "Chai       50.00"}));
}

// Expected bytes that include a NUL need the `s` suffix, because a plain literal would be cut off
// there on its way into the `std::string`.
TEST(EscPosEncoder, WritesEachStyleCommand) {
  const struct {
    const char* name;
    std::function<void(EscPosEncoder&)> write;
    std::string bytes;
  } cases[] = {
      {"align right", [](EscPosEncoder& e) { e.align(Align::right); }, "\033a\002"},
      {"invert", [](EscPosEncoder& e) { e.invert(true).invert(false); }, "\035B\001\035B\000"s},
      {"underline", [](EscPosEncoder& e) { e.underline(true).underline(false); }, "\033-\001\033-\000"s},
      {"font B and back", [](EscPosEncoder& e) { e.small(true).small(false); }, "\033M\001\033M\000"s},
      {"newlines", [](EscPosEncoder& e) { e.newline(3); }, "\n\n\n"},
      {"no newline for a count below 1", [](EscPosEncoder& e) { e.newline(0).newline(-2); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh encoder writes nothing by itself, so the result holds the case's bytes alone.
    EscPosEncoder encoder;
    c.write(encoder);
    EXPECT_EQ(encoder.encode(), c.bytes);
  }
}

TEST(EscPosEncoder, LineWidthGrowsByAThirdInFontB) {
  // The width in font B is columns * 4 / 3 rounded down: 42 gives 56, 48 gives 64, and 32 gives 42
  // rather than 42.67.
  for (const auto& [columns, small] : {std::pair{42, 56}, {32, 42}, {48, 64}}) {
    EscPosEncoder encoder(columns);
    EXPECT_EQ(encoder.lineWidth(), columns);
    encoder.small(true);
    EXPECT_EQ(encoder.lineWidth(), small);
    // The printer's reset also ends font B, so the encoder's own record of the font must be reset
    // with it or later tables would be laid out too wide.
    encoder.initialize();
    EXPECT_EQ(encoder.lineWidth(), columns) << "initializing returns to font A";
  }
  // No text could ever fit on a line of zero columns.
  EXPECT_THROW(EscPosEncoder(0), std::invalid_argument);
}

TEST(CodePage437, PrintsUserTextAsOneByteACharacterWithoutControlBytes) {
  // Invalid UTF-8 gives a question mark for each bad byte, and reading resumes at the next byte
  // that can start a character: in "\xE2\x82\xC3\xA9" the first two bytes fail and the last two
  // still print as one letter. The backslashes in "?\?\?!" keep the compiler from seeing a
  // trigraph.
  const struct {
    const char* name;
    std::string utf8;
    std::string cp437;
  } cases[] = {
      {"plain ASCII", "Soda 500ml @ 60.00", "Soda 500ml @ 60.00"},
      {"letters the code page has", "é ñ Ñ Ü ß", "\x82 \xA4 \xA5 \x9A \xE1"},
      {"symbols the code page has", "£ ° ½ ± ·", "\x9C \xF8 \xAB \xF1 \xFA"},
      {"accents mixed", "Crème brûlée", "Cr\212me br\226l\202e"},
      {"accented letters the code page lacks lose the accent", "ā ő Ł Ø ã ý Œ ț", "a o L O a y OE t"},
      {"accent written as a combining mark", "Cafe\u0301", "Cafe"},
      {"euro", "€5", "EUR5"},
      {"typographic quotes, dashes and ellipsis", "“Chai” ‘moto’ – — …", "\"Chai\" 'moto' - - ..."},
      {"no-break blanks", "12\u00A0kg 9:30\u202FPM", "12\xFFkg 9:30 PM"},
      {"no stand-in", "Kuku 🍗 ❤️ 中", "Kuku ? ? ?"},
      {"a comment holding printer commands", "no\033d\005 onions\035V\020\177!", "nod onionsV!"},
      {"cash drawer kick and reset", "\033p\000\031\033@x"s, "p@x"},
      {"tab and line breaks become blanks", "a\tb\nc\r\nd\re", "a b c d e"},
      {"C1 controls dropped", "a\u0085b\u009Bc", "abc"},
      {"invalid bytes", "a\377b\300\257c", "a?b??c"},
      {"encoded surrogate", "\xED\xA0\x80!", "?\?\?!"},
      {"truncated sequence", "x\xE2\x82", "x??"},
      {"sequence cut by another lead byte", "\xE2\x82\xC3\xA9", "??\x82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toCodePage437(c.utf8), c.cp437);
    // Checks that `text()` applies the same conversion, so callers need not clean their texts
    // first.
    EXPECT_EQ(EscPosEncoder().text(c.utf8).encode(), c.cp437) << "text() prints the same bytes";
  }
}

// Sends each upper byte to its character and back. If two bytes shared a character, or one had
// none, at least one of them would not return as itself.
TEST(CodePage437, EveryUpperByteIsTheOnlyByteOfItsCharacter) {
  // The counter is an `int` because an `unsigned char` could never exceed 0xFF and the loop would
  // not end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string utf8;
    testing::appendUtf8(codePage437Character(static_cast<unsigned char>(byte)), utf8);
    EXPECT_EQ(toCodePage437(utf8), std::string(1, static_cast<char>(byte))) << "byte " << byte;
  }
}

// The lines of a one-column table holding `text`.
Lines wrappedCell(std::string_view text, int width) {
  // The decoder turns the bytes back into UTF-8, so expected lines can be written with their
  // accents.
  return printedLines(EscPosEncoder().table({{width}}, {{Cell(std::string(text))}}).encode());
}

// Each line is padded to the column's full width. A break uses up the whole run of blanks around
// it: "ab   cd" in 3 columns gives "ab " and "cd ". Leading blanks are kept and never broken at,
// as that would produce an empty first line.
TEST(EscPosTable, WrapsACellInsideItsColumn) {
  // The euro case shows that wrapping follows the conversion: "a €" has three characters, but "a
  // EUR" has five and no longer fits in 4 columns.
  const struct {
    const char* name;
    std::string text;
    int width;
    Lines lines;
  } cases[] = {
      {"fits exactly", "abcd", 4, {"abcd"}},
      {"empty cell prints its blanks", "", 3, {"   "}},
      {"breaks at a blank", "ab cd ef", 5, {"ab cd", "ef   "}},
      {"blank right after the width", "abcd efg", 4, {"abcd", "efg "}},
      {"a run of blanks at the break", "ab   cd", 3, {"ab ", "cd "}},
      {"word longer than the column split", "abcdefghij", 4, {"abcd", "efgh", "ij  "}},
      {"short word then a long one", "ab cdefghij", 4, {"ab  ", "cdef", "ghij"}},
      {"leading blanks are no place to break", "  abcdefg", 4, {"  ab", "cdef", "g   "}},
      {"line break in the text", "ab\ncd", 5, {"ab cd"}},
      {"width counts printed characters, not UTF-8 bytes", "éééé ñ", 4, {"éééé", "ñ   "}},
      {"a stand-in counts its characters", "a €", 4, {"a   ", "EUR "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wrappedCell(c.text, c.width), c.lines);
  }
}

// The item column gets 18, 28 or 34 characters. At 32 columns "2 X Nyama choma ya" is exactly 18
// long and fills it; at 42 "ugali" would bring the first line to 33, so it moves down, while at 48
// it fits.
TEST(EscPosTable, WrapsALongItemBesideALargeAmountAtEachPaperWidth) {
  const std::string name = "2 X Nyama choma ya mbuzi na ugali (family platter) @ 500000.00";
  // The gap of 2 and the amount column of 12, both blank on the lines where only the item text
  // goes on.
  const std::string pad14(14, ' ');
  const struct {
    int columns;
    Lines lines;
  } cases[] = {
      {32,
       {"2 X Nyama choma ya  1,000,000.00", "mbuzi na ugali    " + pad14, "(family platter) @" + pad14,
        "500000.00         " + pad14}},
      {42,
       {"2 X Nyama choma ya mbuzi na   1,000,000.00", "ugali (family platter) @    " + pad14,
        "500000.00                   " + pad14}},
      {48,
       {"2 X Nyama choma ya mbuzi na ugali   1,000,000.00", "(family platter) @ 500000.00      " + pad14}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    EscPosEncoder encoder(c.columns);
    // The name takes what the gap and the amount leave.
    encoder.table({{c.columns - 14}, {2}, {12, Align::right}}, {{name, "", "1,000,000.00"}});
    const Lines lines = printedLines(encoder.encode());
    EXPECT_EQ(lines, c.lines);
    // Lines without an amount are padded to the paper's width as well.
    for (const std::string& line : lines)
      EXPECT_EQ(printedWidth(line), static_cast<std::size_t>(c.columns)) << line;
  }
}

// Padding has to stay unstyled, since an underline would otherwise run on through the blanks to
// the next column.
TEST(EscPosTable, StylesCoverACellsTextOnly) {
  // The widths add up to 19. Centring "cd" in 7 leaves 5 blanks, 2 on the left and 3 on the right,
  // so the odd one goes right.
  const std::vector<Column> columns = {{6}, {7, Align::center}, {6, Align::right}};
  Cell underlined("cd");
  underlined.underline = true;

  EscPosEncoder one;
  one.table(columns, {{Cell("ab", true), underlined, "ef"}});
  EXPECT_EQ(markedLines(one.encode()), (Lines{"[B]ab[/B]      [U]cd[/U]       ef"}));

  EscPosEncoder wrapped;
  // "ab cd" breaks into two lines while "1" needs one, so the second line has a blank right cell.
  // The row with "x" has fewer cells than columns, which is allowed.
  wrapped.table({{4}, {4, Align::right}}, {{Cell("ab cd", true), Cell("1", true)}, {"x"}});
  EXPECT_EQ(markedLines(wrapped.encode()), (Lines{"[B]ab[/B]     [B]1[/B]", "[B]cd[/B]      ", "x       "}))
      << "each wrapped line is styled, an empty piece or a missing cell prints blanks only";

  EscPosEncoder alreadyBold;
  // "ab" and 17 blanks make the 19 columns. Had the cell switched bold off at its end, the text
  // after the table would have lost the style its caller set.
  alreadyBold.bold(true).table(columns, {{Cell("ab", true)}}).text("total");
  EXPECT_EQ(markedLines(alreadyBold.encode()), (Lines{"[B]ab" + std::string(17, ' '), "total"}))
      << "a bold cell inside bold text leaves bold on";
}

// In the second case the first row is fine and only the second has a cell too many. All rows must
// therefore be checked before the first is written, or half a table would reach the printer.
TEST(EscPosTable, RefusesABadLayoutWritingNothing) {
  const struct {
    const char* name;
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
  } cases[] = {
      {"column without width", {{4}, {0}}, {{"a", "b"}}},
      {"more cells than columns", {{4}}, {{"a"}, {"b", "c"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EscPosEncoder encoder;
    // Earlier output must survive the failed call unchanged.
    encoder.text("kept");
    EXPECT_THROW(encoder.table(c.columns, c.rows), std::invalid_argument);
    EXPECT_EQ(encoder.encode(), "kept");
  }
}

TEST(EscPosQrCode, StoresDataWithItsLengthInTwoBytes) {
  // 300 bytes is too much for a one-byte length, so the high length byte is put to use.
  const std::string data(300, 'x');
  EscPosEncoder encoder;
  encoder.qrcode(data, 2, 8, 'H');
  // The stored length counts three bytes besides the data: 303 is 0x012F, sent low byte first as
  // 0x2F (octal 057) and then 0x01.
  const std::string expected =
      "\035(k\004\0001A2\000"s  // model 2
      "\035(k\003\0001C\010"    // module size 8
      "\035(k\003\0001E3"       // error correction H
      "\035(k\057\0011P0" +     // store: 300 + 3 = 0x012F
      data +
      "\035(k\003\0001Q0"s;  // print
  EXPECT_EQ(encoder.encode(), expected);

  // Control bytes are dropped from the data: line breaks would split it into lines of their own
  // on the wire.
  EXPECT_EQ(EscPosEncoder().qrcode("pay\r\nGET /\x1b\x7f", 2, 4, 'M').encode(),
            EscPosEncoder().qrcode("payGET /", 2, 4, 'M').encode());

  // The level letter is sent as a digit, '0' for L up to '3' for H.
  for (const auto& [level, n] : {std::pair{'L', '0'}, {'M', '1'}, {'Q', '2'}, {'H', '3'}}) {
    const std::string bytes = EscPosEncoder().qrcode("a", 2, 4, level).encode();
    // The model command takes 9 bytes and the size command 8, so the third starts at 17. Its
    // function byte follows six others, at 23, with the level right after it. The braces matter:
    // they make a string of two characters, where parentheses would mean a count and a character.
    EXPECT_EQ(bytes.substr(23, 2), (std::string{'E', n})) << "function 69 and the level of " << level;
  }
}

TEST(EscPosQrCode, RefusesWhatThePrinterCannotStoreWritingNothing) {
  // The longest data accepted, also the most digits a QR code can hold; one more is refused in the
  // first case below.
  EXPECT_NO_THROW(EscPosEncoder().qrcode(std::string(7089, '1')));
  const struct {
    const char* name;
    std::string data;
    int model;
    int moduleSize;
    char errorLevel;
  } cases[] = {
      {"longer than the store command takes", std::string(7090, '1'), 2, 4, 'M'},
      {"no data", "", 2, 4, 'M'},
      {"nothing but control bytes", "\r\n\x1b", 2, 4, 'M'},
      {"model 3", "a", 3, 4, 'M'},
      {"module size 0", "a", 2, 0, 'M'},
      {"module size 17", "a", 2, 17, 'M'},
      {"unknown error correction", "a", 2, 4, 'X'},
      {"no error correction", "a", 2, 4, '\0'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EscPosEncoder encoder;
    EXPECT_THROW(encoder.qrcode(c.data, c.model, c.moduleSize, c.errorLevel), std::invalid_argument);
    // The QR code takes several commands, so all arguments must be checked before the first is
    // written; otherwise a bad error correction level would leave the model and size commands
    // behind.
    EXPECT_EQ(encoder.encode(), "");
  }
}

}  // namespace
}  // namespace vendrika::printing
