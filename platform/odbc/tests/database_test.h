#pragma once

#include "odbc/connection.h"
#include "odbc/testing/test_database.h"

#include <gtest/gtest.h>

namespace zv::odbc {

// A suite on the program's test database, made once per suite, with a fresh connection per test.
class DatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new testing::TestDatabase; }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }
    void SetUp() override { c = db->connect(); }

    static inline testing::TestDatabase* db = nullptr;
    Connection c;
};

} // namespace zv::odbc
