#pragma once

namespace hestova {

// Registers the backup, restore and upload windows with the window opener.
void registerExchangeWindows();

} // namespace hestova
