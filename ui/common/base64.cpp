/*
 * Converts between bytes and Base64 text, three bytes to four symbols. Both directions rest on
 * kAlphabet: the encoder indexes it by value, and the decoder looks symbols up in kValues, its
 * inverse built at compile time.
 */
#include "ui/common/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vendrika::util {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> makeValues() {
  std::array<int, 256> values{};
  // -1 marks a byte outside the alphabet, which decodeBase64 refuses.
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return values;
}
constexpr std::array<int, 256> kValues = makeValues();

bool isAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

std::string encodeBase64(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 symbols.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) group = group << 8 | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0);
    // n bytes fill n + 1 symbols and the rest is padding: "M" alone gives "TQ==".
    for (std::size_t j = 0; j < 4; ++j) out += j <= n ? kAlphabet[group >> (18 - 6 * j) & 0x3F] : '=';
  }
  return out;
}

std::optional<std::string> decodeBase64(std::string_view text) {
  std::string symbols;
  symbols.reserve(text.size());
  for (char c : text) {
    if (!isAsciiBlank(c)) symbols += c;
  }
  // Padding comes off only at a full multiple of four, and at most two signs; an "=" left over
  // fails the lookup below.
  if (symbols.size() % 4 == 0) {
    for (int i = 0; i < 2 && !symbols.empty() && symbols.back() == '='; ++i) symbols.pop_back();
  }
  // A single symbol over carries six bits, too few for a byte.
  if (symbols.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(symbols.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : symbols) {
    const int value = kValues[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    buffer = buffer << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Older bits stay in the buffer above the wanted eight, so the mask is needed. Fewer than
      // eight bits left at the end are dropped.
      out += static_cast<char>(buffer >> bits & 0xFF);
    }
  }
  return out;
}

}  // namespace vendrika::util
