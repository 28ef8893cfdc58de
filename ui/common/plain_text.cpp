/*
 * These functions share no state and judge bytes alone, never the locale; characterCount relies on
 * well-formed UTF-8, which validUtf8Length can establish.
 */
#include "ui/common/plain_text.h"

namespace vendrika::util {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(kBlanks);
  // Without this, text of blanks alone would reach substr with npos as its start, which throws.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  // Skips continuation bytes (10xxxxxx): "é" is the bytes C3 A9 and counts once.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::size_t validUtf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Length of the sequence and the allowed range of its second byte (Unicode table 3-7).
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // After E0 a smaller second byte would be an overlong form; after ED a larger one would be a
      // surrogate.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return i;
    }
    // The length is tested first, so that byte(i + 1) stays inside the text. A sequence cut off at
    // the end is not counted.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return i;
    for (std::size_t k = 2; k < length; ++k)
      if ((byte(i + k) & 0xC0) != 0x80) return i;
    i += length;
  }
  return text.size();
}

}  // namespace vendrika::util
