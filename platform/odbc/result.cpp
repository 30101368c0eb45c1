/*
 * Finds result columns by name, comparing ASCII letters without case; other bytes, such as those
 * of UTF-8 names, must match exactly.
 */
#include "odbc/result.h"

#include <algorithm>

namespace zv::odbc {

bool sameFieldName(std::string_view a, std::string_view b) {
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // Names of different lengths never match.
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::size_t> ResultSet::columnIndex(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (sameFieldName(columns[i].name, name))
            return i;
    return std::nullopt;
}

} // namespace zv::odbc
