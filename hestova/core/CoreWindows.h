#pragma once

namespace hestova {

// Registers the device windows with the ribbon's window opener: the scale settings TfmComSet.
void registerDeviceWindows();

} // namespace hestova
