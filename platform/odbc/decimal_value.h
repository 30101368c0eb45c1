#pragma once

#include "decimal/decimal.h"

namespace zv::odbc {

// Exact decimal numbers (DECIMAL columns and parameters) cross the database boundary as zv::Decimal.
// A DECIMAL wider than Decimal::maxDigits digits cannot be read.
using DecimalValue = zv::Decimal;

} // namespace zv::odbc
