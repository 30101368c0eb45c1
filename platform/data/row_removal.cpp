/*
 * Deletes the current row inside odbc::withTransactionRetry. On a final failure it requeries and
 * goes back to the same row by key through readAgainOnFailure.
 */
#include "data/row_removal.h"

#include "data/read_again.h"
#include "odbc/transaction_retry.h"

namespace zv::data {

void removeCurrentRow(Dataset& dataset, const std::function<void()>& alongside) {
    if (dataset.state() == DatasetState::Insert) { // nothing stored yet
        dataset.cancel();
        return;
    }
    // The key is taken before any attempt, because after a requery the current row may be a
    // different one.
    const auto key = dataset.currentKey();
    auto showStored = [&] {
        dataset.requery();
        return dataset.locate(key);
    };
    readAgainOnFailure(
        [&] {
            odbc::withTransactionRetry(dataset.connection(), [&](int attempt) {
                // Any attempt after the first requeries and locates the row by key. When the row
                // is gone, the attempt ends without deleting, so no other row that became current
                // is removed.
                if (attempt > 1 && !showStored())
                    return;
                dataset.remove();
                if (alongside)
                    alongside();
            });
        },
        showStored);
}

} // namespace zv::data
