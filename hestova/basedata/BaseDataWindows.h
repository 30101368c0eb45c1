#pragma once

namespace hestova {

// Registers the base-data, price, price-log, settlement-group and terminal windows with the window
// opener.
void registerBaseDataWindows();

} // namespace hestova
