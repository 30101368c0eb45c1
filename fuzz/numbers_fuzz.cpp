// Decimal texts and FormatFloat patterns: a parsed value prints as text that parses to the same value;
// any pattern either formats or is refused, as is a value it cannot round to its places.
#include "decimal/decimal.h"
#include "fuzz_input.h"
#include "text/format_float.h"

#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::fuzz::Input input(data, size);
    const std::string_view number = input.piece('\n');
    const std::string_view pattern = input.rest();
    const auto value = zv::Decimal::parse(number);
    if (!value)
        return 0;
    const auto again = zv::Decimal::parse(value->toString());
    if (!again || *again != *value)
        std::abort();
    try {
        (void)zv::formatFloat(pattern, *value);
    } catch (const std::invalid_argument&) {
    } catch (const std::overflow_error&) {
        // Rounding to the pattern's places needs more digits than a decimal holds.
    }
    return 0;
}
