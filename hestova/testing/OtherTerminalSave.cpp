/*
 * Opens a second connection, runs the statement inside an open transaction so its rows stay
 * locked, and shortens the program's lock wait. A thread commits after holdFor; the destructor
 * joins that thread before restoring the lock wait.
 */
#include "OtherTerminalSave.h"

#include "TDM.h"

namespace hestova::testing {

OtherTerminalSave::OtherTerminalSave(zv::odbc::testing::TestDatabase& database, const char* statement,
                                     const zv::odbc::Params& params, std::chrono::milliseconds holdFor)
    : other_(database.connect()) {
    other_.exec("start transaction");
    other_.exec(statement, params);
    DM->ado.exec("set session innodb_lock_wait_timeout = 1");
    commitLater_ = std::thread([this, holdFor] {
        std::this_thread::sleep_for(holdFor);
        other_.exec("commit");
    });
}

OtherTerminalSave::~OtherTerminalSave() {
    // Joined before other_ is destroyed, because the thread still uses that connection to commit.
    commitLater_.join();
    DM->ado.exec("set session innodb_lock_wait_timeout = default");
}

} // namespace hestova::testing
