#pragma once

#include "odbc/connection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hestova {

// The rows of a table a page at a time in the order of its primary key, so that no more than a page
// is held; dates and times come as the server's text, so that zero dates come through. A table without
// a primary key has no order to page it by at a cost that grows with its rows alone: it comes whole in
// one page. Read the pages inside a transaction, so that they are of one snapshot.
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
    std::string columns_; // the select list
    std::vector<std::string> keys_;
    zv::odbc::Params after_; // the key of the last row read; empty before the first page
    zv::odbc::ResultSet page_;
    bool done_ = false;
};

} // namespace hestova
