// Texts inside XML written by hand: values escaped on the way in, references decoded on the way out.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// The text with & < > " ' written as character references.
std::string escapeXml(std::string_view text);

// The text with the five predefined character references decoded; anything else is kept.
std::string unescapeXml(std::string_view text);

} // namespace zv
