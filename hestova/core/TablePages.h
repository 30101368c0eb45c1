#pragma once

#include "odbc/connection.h"

#include <string>
#include <vector>

namespace hestova {

// The rows of a table a page at a time in the order of its primary key, so that no more than a page
// is held; a table without a primary key comes in one page.
class TablePages {
public:
    TablePages(zv::odbc::Connection& connection, const std::string& table);

    // Reads the next page; false after the last. The first page is read also for an empty table.
    bool next();
    const zv::odbc::ResultSet& page() const { return page_; }

private:
    zv::odbc::Connection& connection_;
    std::string table_;
    std::vector<std::string> keys_;
    zv::odbc::Params after_; // the key of the last row read
    zv::odbc::ResultSet page_;
    bool first_ = true;
    bool done_ = false;
};

} // namespace hestova
