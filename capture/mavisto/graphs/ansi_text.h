// The library's "ANSI" text is UTF-8: conversions to and from the UTF-16 of names and paths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mavisto {

// Invalid sequences become U+FFFD.
std::string toAnsi(std::u16string_view text);
std::u16string fromAnsi(std::string_view text);
// Copies text into a buffer of size bytes with its terminator, cut at a character boundary.
void copyAnsi(char* buffer, std::size_t size, std::string_view text);

} // namespace mavisto
