#pragma once

#include "data/dataset.h"

#include <functional>

namespace zv::data {

// Deletes the dataset's current row as Dataset::remove() does, under the retry rule
// (odbc/transaction_retry.h). An attempt after a failed one reads the rows again and deletes the row
// with the same key, or nothing when another terminal removed it meanwhile. `alongside` runs in the
// same transaction after the delete. When the delete fails for good, the rows are read again (the
// row stays current while it is there) and the error goes to the caller. A row being inserted is only
// cancelled.
void removeCurrentRow(Dataset& dataset, const std::function<void()>& alongside = {});

} // namespace zv::data
