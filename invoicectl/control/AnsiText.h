// Texts between the UTF-16 strings of the interface and the engine's ANSI text (code page 936,
// whatever the locale). A character GBK lacks becomes "?"; an ANSI text ends at its first zero.
#pragma once

#include <string>
#include <string_view>

namespace quillary {

std::string toAnsi(std::u16string_view text);
std::u16string fromAnsi(std::string_view text);

} // namespace quillary
