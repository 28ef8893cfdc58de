#include "ui/common/input_checks.h"

#include <algorithm>

namespace vendrika::util {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The code point starting at `at` in UTF-8 text and its length in bytes; a byte that does not
// start a valid sequence stands for itself.
std::pair<char32_t, std::size_t> codePointAt(std::string_view s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 0;
  if (length <= 1 || at + length > s.size()) return {lead, 1};
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(s[at + i]);
    if (next >> 6 != 0x2) return {lead, 1};
    cp = cp << 6 | (next & 0x3F);
  }
  return {cp, length};
}

// The blanks of JavaScript's \s.
bool isBlank(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool hasBlank(std::string_view s) {
  for (std::size_t at = 0; at < s.size();) {
    auto [cp, length] = codePointAt(s, at);
    if (isBlank(cp)) return true;
    at += length;
  }
  return false;
}

}  // namespace

bool numbersOnly(std::string_view key, std::string_view current, std::optional<int> decimals) {
  const bool isPoint = key == ".";
  if (!(key.size() == 1 && isDigit(key[0])) && !(isPoint && !current.empty())) return false;
  const auto point = current.find('.');
  if (point == std::string_view::npos) return true;
  if (isPoint) return false;
  return !decimals || static_cast<int>(current.size() - point - 1) < *decimals;
}

bool validateEmail(std::string_view email) {
  if (std::count(email.begin(), email.end(), '@') != 1 || hasBlank(email)) return false;
  const auto at = email.find('@');
  const std::string_view domain = email.substr(at + 1);
  // Some "." must have text on both sides within the domain.
  const auto dot = domain.find('.', 1);
  return at > 0 && dot != std::string_view::npos && dot + 1 < domain.size();
}

}  // namespace vendrika::util
