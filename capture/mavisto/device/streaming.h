// How a device's four graphs start, stop and freeze together: the partner graphs hang off the
// capture graph's sinkers and always start after it and stop with it.
#pragma once

#include "dshow/types.h"

namespace mavisto {

class CDSCapture;
using zv::dshow::HRESULT;
using zv::dshow::OAHWND;
using zv::dshow::RECT;

// Build the capture graph when it is stopped (a failure stops every graph), then run or pause it
// and the partner graphs that are on.
HRESULT DeviceRun(CDSCapture& device);
HRESULT DevicePause(CDSCapture& device);
// Stops and tears down all four graphs, detaching every source with its forwarding flag at 0.
void StopDeviceGraphs(CDSCapture& device);
// A null owner stops the preview.
int StartPreview(CDSCapture& device, OAHWND owner, const RECT* rect);
int FreezePreview(CDSCapture& device, int freeze);
int SetSoundOut(CDSCapture& device, int on);
// A null path stops the recording.
int StartCapture(CDSCapture& device, const char* path, int withAudio);
int FreezeCapture(CDSCapture& device, int freeze);

} // namespace mavisto
