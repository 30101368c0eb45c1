// A save of new rows whose answer may be lost: the commit reached the server, its reply did not. Such
// a save is never run again blindly: once the connection is back, what it wrote is looked for, and it
// counts as done when it is found.
#pragma once

#include "odbc/transaction_retry.h"

#include <functional>
#include <stdexcept>

namespace hestova::workflows {

// A save whose answer was lost while the server still could not be reached to find out whether it
// was stored.
class SaveMayBeStored : public std::runtime_error {
public:
    SaveMayBeStored();
};

// A save whose answer was lost and that was found not stored.
class SaveNotStored : public std::runtime_error {
public:
    SaveNotStored();
};

// Runs the saves of one window action under the retry rule and remembers one whose outcome is not
// known yet: every later run of the action looks for it first.
class CheckedSave {
public:
    // Looks for what one attempt wrote: true, after showing it where the caller needs, when it is
    // stored. It runs after the attempt's transaction has ended, so it captures what it needs by value.
    using Check = std::function<bool()>;

    // Runs body(attempt) in a transaction under `policy`; the body returns the Check of what it
    // wrote. Returns when the action's save is stored: by an earlier run whose outcome was unknown and
    // is found now (the body then does not run), or by this run. Throws SaveMayBeStored while the
    // outcome cannot be found out, SaveNotStored when a lost answer is found not stored (the user may
    // save again), and otherwise what the save threw.
    template <class Body>
    void run(zv::odbc::Connection& connection, Body&& body, const zv::odbc::RetryPolicy& policy = {}) {
        if (unresolved_ && foundStored())
            return;
        Check written;
        try {
            zv::odbc::withTransactionRetry(
                connection,
                [&](int attempt) {
                    written = nullptr;
                    written = body(attempt);
                },
                policy);
        } catch (const zv::odbc::Error& error) {
            if (!error.outcomeUnknown() || !written)
                throw;
            unresolved_ = std::move(written);
            if (!foundStored())
                throw SaveNotStored();
        }
    }

private:
    // Runs the check of the save whose outcome is unknown; forgets that save once the check answered.
    bool foundStored();

    Check unresolved_;
};

} // namespace hestova::workflows
