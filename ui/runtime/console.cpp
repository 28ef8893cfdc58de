/*
 * Escapes and shortens both parts of a diagnostic line, then writes it to stderr in one call.
 */
#include "ui/runtime/console.h"

#include <algorithm>
#include <cstdio>

namespace vendrika::runtime {

std::string consoleSafe(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), kConsoleLineMax) + 3);
  for (unsigned char c : text) {
    // Checked before each character, so 400 plain bytes pass without dots and a 401st brings them.
    if (out.size() >= kConsoleLineMax) {
      out += "...";
      break;
    }
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Needs the unsigned type: bytes from 0x80 up, as in UTF-8, pass unchanged.
        if (c < 0x20 || c == 0x7f) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

void consoleLine(std::string_view source, std::string_view text) {
  const std::string line = consoleSafe(source) + ": " + consoleSafe(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vendrika::runtime
