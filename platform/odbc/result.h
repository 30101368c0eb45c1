#pragma once

#include "odbc/value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::odbc {

struct Column {
    std::string name; // whole, as the server names it (Chinese names included)
    ValueKind kind = ValueKind::Text;
    int sqlType = 0;      // ODBC SQL type code (SQL_WVARCHAR, SQL_DECIMAL, ...)
    std::size_t size = 0; // column size in characters or digits
    int scale = 0;        // digits after the point for decimals
    bool nullable = true;
};

using Row = std::vector<Value>;

// A whole result read into memory: column descriptions and rows in the server's order.
struct ResultSet {
    std::vector<Column> columns;
    std::vector<Row> rows;

    // Index of the column named `name` (ASCII letters compared without case), nullopt when absent.
    std::optional<std::size_t> columnIndex(std::string_view name) const;
};

// Field names compare as the server compares them: ASCII letters without case, everything else exactly.
bool sameFieldName(std::string_view a, std::string_view b);

} // namespace zv::odbc
