#pragma once
// Small rules about text that the accounts, the store service and the pages share.
#include <cstddef>
#include <string>
#include <string_view>

namespace vendrika::util {

// ASCII lower case; e-mail addresses and store handles are compared in it.
std::string lowerCase(std::string_view text);

// `text` without the spaces, tabs and line breaks at either end.
std::string_view trim(std::string_view text);

// Characters of UTF-8 text, not bytes: length limits count these.
std::size_t characterCount(std::string_view text);

// Bytes at the start of `text` that are well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF): text.size() when all of it is.
std::size_t validUtf8Length(std::string_view text);

}  // namespace vendrika::util
