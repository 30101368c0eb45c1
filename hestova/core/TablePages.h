#pragma once

#include "odbc/connection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hestova {

// The rows of a table a page at a time in the order of its primary key, so that no more than a page
// is held. A table without a primary key is paged in the server's order of its rows, which stays the
// same within one transaction's snapshot: read such a table inside a transaction.
class TablePages {
public:
    TablePages(zv::odbc::Connection& connection, const std::string& table, int pageRows = 5000);

    // Reads the next page; false after the last. The first page is read also for an empty table.
    bool next();
    const zv::odbc::ResultSet& page() const { return page_; }
    // The page read, moved out.
    zv::odbc::ResultSet takePage() { return std::move(page_); }

private:
    zv::odbc::Connection& connection_;
    std::string table_;
    int pageRows_;
    std::int64_t offset_ = 0; // rows read so far, for a table without a primary key
    std::vector<std::string> keys_;
    zv::odbc::Params after_; // the key of the last row read
    zv::odbc::ResultSet page_;
    bool first_ = true;
    bool done_ = false;
};

} // namespace hestova
