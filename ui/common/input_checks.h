#pragma once
// Checks of what the user types: the numeric key filter and e-mail addresses (phone numbers:
// phone_number.h).
#include <optional>
#include <string_view>

namespace vendrika::util {

// Whether a numeric field accepts the pressed `key` given its `current` text: digits always, "."
// only after something and only once, and nothing more once `decimals` digits follow the ".".
bool numbersOnly(std::string_view key, std::string_view current, std::optional<int> decimals = std::nullopt);

// Whole text of the form "x@y.z", where x, y and z are non-empty and hold no blank and no "@".
bool validateEmail(std::string_view email);

}  // namespace vendrika::util
