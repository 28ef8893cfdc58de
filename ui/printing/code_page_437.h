#pragma once
// Code page 437, the receipt printer's character set: which byte prints a character, and what
// stands in for the characters it lacks.
#include <string>

namespace vendrika::printing {

// Appends what the printer prints for `character`: its code page 437 byte; or a plain stand-in
// for a character the code page lacks ("ā" → "a", "€" → "EUR", "…" → "..."), "?" when there is
// none; a blank for a tab or line break; nothing for other control characters, combining accents
// and zero-width characters. Never appends a byte below 0x20 or 0x7F.
void appendCodePage437(char32_t character, std::string& out);

// The character a printable code page 437 byte (0x20 and above, but 0x7F) prints; U+FFFD for the
// others.
char32_t codePage437Character(unsigned char byte);

}  // namespace vendrika::printing
