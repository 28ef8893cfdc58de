#pragma once
// The one writer of diagnostic lines on stderr: "source: text". What reaches a line may come
// from a client (ids, names), so control characters are escaped and the text is cut short: one
// event can never forge a second line or flood the console.
#include <string>
#include <string_view>

namespace vendrika::runtime {

inline constexpr std::size_t kConsoleLineMax = 400;

// The text as it is written: control characters as \n, \r, \t or \xNN, at most kConsoleLineMax
// bytes (then "...").
std::string consoleSafe(std::string_view text);
void consoleLine(std::string_view source, std::string_view text);

}  // namespace vendrika::runtime
