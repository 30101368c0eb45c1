// Delphi FormatFloat on exact decimals.
#pragma once

#include "decimal/decimal.h"

#include <string>
#include <string_view>

namespace zv {

// Formats value by a Delphi FormatFloat pattern (UTF-8):
//   0   digit, always shown        #   digit, shown when significant
//   .   decimal point (the first one counts)
//   ,   anywhere: thousands separated by ","
//   'x' "x" quoted text; other characters are shown as they stand
//   ;   sections: positive;negative;zero. The negative section is shown without a minus sign;
//       the zero section is used when the value rounds to zero; an empty section falls back to
//       the first one.
// The value is rounded to the number of fraction placeholders, halves away from zero. Text is
// allowed before the first and after the last placeholder; text between placeholders and the
// exponent forms ("0.0E+00") throw std::invalid_argument. An empty pattern prints the value's
// plain digits without trailing fraction zeros.
std::string formatFloat(std::string_view pattern, const Decimal& value);

} // namespace zv
