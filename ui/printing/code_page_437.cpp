#include "ui/printing/code_page_437.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace vendrika::printing {

namespace {

// The characters of bytes 0x80 to 0xFF.
constexpr std::array<char32_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

using Entry = std::pair<char32_t, unsigned char>;

// kUpperHalf by character, for a binary search per character.
const std::array<Entry, 128>& upperHalfByCharacter() {
  static const std::array<Entry, 128> entries = [] {
    std::array<Entry, 128> sorted{};
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i)
      sorted[i] = {kUpperHalf[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }();
  return entries;
}

// Letters of U+00C0 to U+017F without their accents. Those the code page has are found in
// kUpperHalf first; the rest print as their base letters.
// clang-format off
constexpr std::array<std::string_view, 192> kLatinLetters = {
    "A", "A", "A",  "A",  "A", "A", "AE", "C", "E", "E", "E",  "E",  "I", "I", "I", "I",   // U+00C0
    "D", "N", "O",  "O",  "O", "O", "O",  "x", "O", "U", "U",  "U",  "U", "Y", "Th", "ss", // U+00D0
    "a", "a", "a",  "a",  "a", "a", "ae", "c", "e", "e", "e",  "e",  "i", "i", "i", "i",   // U+00E0
    "d", "n", "o",  "o",  "o", "o", "o",  "/", "o", "u", "u",  "u",  "u", "y", "th", "y",  // U+00F0
    "A", "a", "A",  "a",  "A", "a", "C",  "c", "C", "c", "C",  "c",  "C", "c", "D", "d",   // U+0100
    "D", "d", "E",  "e",  "E", "e", "E",  "e", "E", "e", "E",  "e",  "G", "g", "G", "g",   // U+0110
    "G", "g", "G",  "g",  "H", "h", "H",  "h", "I", "i", "I",  "i",  "I", "i", "I", "i",   // U+0120
    "I", "i", "IJ", "ij", "J", "j", "K",  "k", "k", "L", "l",  "L",  "l", "L", "l", "L",   // U+0130
    "l", "L", "l",  "N",  "n", "N", "n",  "N", "n", "n", "N",  "n",  "O", "o", "O", "o",   // U+0140
    "O", "o", "OE", "oe", "R", "r", "R",  "r", "R", "r", "S",  "s",  "S", "s", "S", "s",   // U+0150
    "S", "s", "T",  "t",  "T", "t", "T",  "t", "U", "u", "U",  "u",  "U", "u", "U", "u",   // U+0160
    "U", "u", "U",  "u",  "W", "w", "Y",  "y", "Y", "Z", "z",  "Z",  "z", "Z", "z", "s",   // U+0170
};
// clang-format on

// Stand-ins for other characters of shop texts that the code page lacks.
constexpr std::pair<char32_t, std::string_view> kStandIns[] = {
    {0x0218, "S"},    {0x0219, "s"},   {0x021A, "T"},  {0x021B, "t"},  // Romanian S and T with comma below
    {0x20AC, "EUR"},  {0x2026, "..."},                                 //
    {0x2018, "'"},    {0x2019, "'"},   {0x201A, "'"},  {0x201B, "'"},  {0x2032, "'"},   //
    {0x201C, "\""},   {0x201D, "\""},  {0x201E, "\""}, {0x201F, "\""}, {0x2033, "\""},  //
    {0x2010, "-"},    {0x2011, "-"},   {0x2012, "-"},  {0x2013, "-"},  {0x2014, "-"},   //
    {0x2015, "-"},    {0x2212, "-"},                                                    //
    {0x2022, "\xF9"},  // a bullet prints as the code page's bullet operator
};

std::string_view standIn(char32_t c) {
  if (c >= 0x00C0 && c <= 0x017F) return kLatinLetters[c - 0x00C0];
  for (const auto& [character, text] : kStandIns)
    if (character == c) return text;
  return "?";
}

// Characters that print as nothing: combining accents (their letter prints bare), zero-width
// characters and variation selectors.
bool printsNothing(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x0300 && c <= 0x036F) ||
         (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F);
}

// Line breaks and wide or narrow blanks; dates formatted for the locale hold U+202F.
bool printsBlank(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

void appendCodePage437(char32_t character, std::string& out) {
  if (printsBlank(character)) {
    out += ' ';
  } else if (printsNothing(character)) {
    // Dropped: a control byte in the user's text would be a printer command.
  } else if (character < 0x80) {
    out += static_cast<char>(character);
  } else {
    const auto& entries = upperHalfByCharacter();
    const auto found = std::lower_bound(entries.begin(), entries.end(), Entry{character, 0});
    if (found != entries.end() && found->first == character)
      out += static_cast<char>(found->second);
    else
      out += standIn(character);
  }
}

char32_t codePage437Character(unsigned char byte) {
  if (byte >= 0x80) return kUpperHalf[byte - 0x80];
  if (byte >= 0x20 && byte != 0x7F) return byte;
  return 0xFFFD;
}

}  // namespace vendrika::printing
