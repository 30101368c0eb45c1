// Numbers read from and written to texts the same way whatever the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace invoice {

// The decimal floating-point number at the start of text (white space skipped, optional sign,
// digits, decimal point, exponent); 0 when there is none. The rest is ignored.
double leadingDouble(std::string_view text);
// The decimal integer at the start of text (white space skipped, optional sign, digits), modulo 2^32;
// 0 when there are no digits.
std::uint32_t leadingInteger(std::string_view text);
// value with exactly four decimals, as "%.4f" in the C locale.
std::string fixedFourDecimals(double value);

} // namespace invoice
