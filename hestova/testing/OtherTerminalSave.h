#pragma once

#include "odbc/connection.h"
#include "odbc/testing/test_database.h"

#include <chrono>
#include <thread>

namespace hestova::testing {

// Another terminal in the middle of a save: it holds the rows a statement changes in an open
// transaction and commits after `holdFor`. The program's connection gives up a lock wait after one
// second meanwhile (the server ends such a wait within two), so that a save that meets the held rows
// fails at least once and must run again.
class OtherTerminalSave {
public:
    OtherTerminalSave(zv::odbc::testing::TestDatabase& database, const char* statement,
                      const zv::odbc::Params& params = {},
                      std::chrono::milliseconds holdFor = std::chrono::milliseconds(2500));
    ~OtherTerminalSave();
    OtherTerminalSave(const OtherTerminalSave&) = delete;
    OtherTerminalSave& operator=(const OtherTerminalSave&) = delete;

private:
    zv::odbc::Connection other_;
    std::thread commitLater_;
};

} // namespace hestova::testing
