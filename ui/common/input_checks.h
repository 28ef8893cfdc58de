#pragma once
// Checks of what the user types: the numeric key filter, e-mail addresses and phone numbers.
#include <optional>
#include <string>
#include <string_view>

namespace vendrika::util {

// Whether a numeric field accepts the pressed `key` given its `current` text: digits always, "."
// only after something and only once, and nothing more once `decimals` digits follow the ".".
bool numbersOnly(std::string_view key, std::string_view current, std::optional<int> decimals = std::nullopt);

// Whole text of the form "x@y.z", where x, y and z are non-empty and hold no blank and no "@".
bool validateEmail(std::string_view email);

// The phone normalised to the stored 12-character form beginning with 254 ("0712345678" and
// "712345678" give "254712345678"), or nothing when it cannot be.
std::optional<std::string> validatePhone(std::string_view phone);

}  // namespace vendrika::util
