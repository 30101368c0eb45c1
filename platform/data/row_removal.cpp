#include "data/row_removal.h"

#include "odbc/transaction_retry.h"

namespace zv::data {

void removeCurrentRow(Dataset& dataset, const std::function<void()>& alongside) {
    if (dataset.state() == DatasetState::Insert) { // nothing stored yet
        dataset.cancel();
        return;
    }
    const auto key = dataset.currentKey();
    auto showStored = [&] {
        dataset.requery();
        return dataset.locate(key);
    };
    try {
        odbc::withTransactionRetry(dataset.connection(), [&](int attempt) {
            if (attempt > 1 && !showStored())
                return;
            dataset.remove();
            if (alongside)
                alongside();
        });
    } catch (...) {
        try {
            showStored();
        } catch (const std::exception&) {
            // Unreadable too (the connection is gone): the delete's own error is the one to tell.
        }
        throw;
    }
}

} // namespace zv::data
