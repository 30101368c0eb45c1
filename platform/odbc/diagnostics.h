#pragma once

#include <sql.h>

namespace zv::odbc::detail {

// The process's ODBC 3 environment, created on first use.
SQLHENV environment();
// Throws odbc::Error built from the handle's diagnostic records when `rc` is an error.
void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what);

} // namespace zv::odbc::detail
