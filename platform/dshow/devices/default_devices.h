// The devices listed by the system device enumerator, from the setting ZV_CAPTURE_DEVICES: a
// comma-separated list of
//   camera        a virtual camera with audio, "Virtual Camera"
//   camera-video  a virtual camera without audio, "Virtual Camera (no audio)"
//   microphone    the virtual microphone, "Virtual Microphone"
//   sound         the sound output, "Default Sound Output" (audio renderer category)
//   xvid          the "Xvid MPEG-4 Codec" video compressor
//   ima-adpcm     the "IMA ADPCM" audio compressor
//   v4l2          every V4L2 video capture device present, by its card name
// Unset, it is "camera,microphone,sound,xvid,ima-adpcm,v4l2". Unknown names are skipped.
#pragma once

#include "dshow/devices/device_registry.h"

#include <string_view>

namespace zv::dshow {

std::vector<DeviceEntry> configuredDevices();
std::vector<DeviceEntry> devicesNamed(std::string_view list);

} // namespace zv::dshow
