#pragma once

#include <sqltypes.h>
#include <string>
#include <string_view>

namespace zv::odbc::detail {

// UTF-8 <-> UTF-16 as unixODBC's SQLWCHAR carries it. Invalid UTF-8 becomes U+FFFD.
std::basic_string<SQLWCHAR> toWide(std::string_view utf8);
std::string fromWide(const SQLWCHAR* text, std::size_t length);
// Up to the first NUL, never past `capacity` units.
std::string fromWideUntilNul(const SQLWCHAR* text, std::size_t capacity);

} // namespace zv::odbc::detail
