/*
 * Turns a comma-separated list of names into registry entries. Each known name adds one entry
 * whose create function builds its filter, and "v4l2" adds one entry per camera found at that
 * moment. configuredDevices reads the list from the environment, with a default when the variable
 * is unset.
 */
#include "dshow/devices/default_devices.h"

#include "dshow/classes.h"
#include "dshow/codecs/ima_adpcm_encoder.h"
#include "dshow/codecs/xvid_encoder.h"
#include "dshow/devices/v4l2_camera.h"
#include "dshow/devices/virtual_camera.h"
#include "dshow/renderers/audio_renderer.h"

#include <cstdlib>

namespace zv::dshow {
namespace {

// Gives the camera-video entry a class of its own, since entry passes only a type to createFilter;
// it builds VirtualCamera with false.
class CameraWithoutAudio : public VirtualCamera {
public:
    CameraWithoutAudio() : VirtualCamera(false) {}
};

template <class Filter>
DeviceEntry entry(const GUID& category, std::u16string id, std::u16string name) {
    return {category, std::move(id), std::move(name), createFilter<Filter>};
}

// The device is opened when its moniker is bound: it may have gone since it was listed.
DeviceEntry v4l2Entry(const V4l2DeviceInfo& camera) {
    // The path is captured by value and the device is opened anew on every bind; if opening fails
    // the bind gets VFW_E_NOT_FOUND and no filter is made.
    const auto create = [path = camera.path](const IID& iid, void** object) {
        auto device = openV4l2Device(path);
        if (!device)
            return VFW_E_NOT_FOUND;
        auto* filter = new V4l2Camera(std::move(device));
        // The reference held across the query keeps the filter alive while it is queried; once it
        // is dropped, only the references the query handed out remain.
        filter->NonDelegatingAddRef();
        const HRESULT hr = filter->NonDelegatingQueryInterface(iid, object);
        filter->NonDelegatingRelease();
        return hr;
    };
    // The id is "v4l2" followed by the path widened byte by byte, so "/dev/video0" becomes
    // "v4l2/dev/video0".
    return {CLSID_VideoInputDeviceCategory, u"v4l2" + std::u16string(camera.path.begin(), camera.path.end()),
            camera.name, create};
}

} // namespace

std::vector<DeviceEntry> devicesNamed(std::string_view list) {
    std::vector<DeviceEntry> devices;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        // The last name has no comma after it, so the rest becomes empty and the loop ends. A name
        // between adjacent commas, like the empty one in "camera,,sound", matches nothing and adds
        // nothing.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (name == "camera")
            devices.push_back(
                entry<VirtualCamera>(CLSID_VideoInputDeviceCategory, u"virtual-camera", u"Virtual Camera"));
        else if (name == "camera-video")
            devices.push_back(entry<CameraWithoutAudio>(
                CLSID_VideoInputDeviceCategory, u"virtual-camera-video", u"Virtual Camera (no audio)"));
        else if (name == "microphone")
            devices.push_back(entry<VirtualMicrophone>(CLSID_AudioInputDeviceCategory, u"virtual-microphone",
                                                       u"Virtual Microphone"));
        else if (name == "sound")
            devices.push_back(
                entry<AudioRenderer>(CLSID_AudioRendererCategory, u"default-sound", u"Default Sound Output"));
        else if (name == "xvid")
            devices.push_back(
                entry<XvidEncoder>(CLSID_VideoCompressorCategory, u"xvid", u"Xvid MPEG-4 Codec"));
        else if (name == "ima-adpcm")
            devices.push_back(
                entry<ImaAdpcmEncoder>(CLSID_AudioCompressorCategory, u"ima-adpcm", u"IMA ADPCM"));
        else if (name == "v4l2")
            for (const auto& camera : findV4l2Cameras())
                devices.push_back(v4l2Entry(camera));
    }
    return devices;
}

std::vector<DeviceEntry> configuredDevices() {
    const char* setting = std::getenv("ZV_CAPTURE_DEVICES");
    // A variable set to an empty string gives no devices at all, unlike an unset one.
    return devicesNamed(setting ? setting : "camera,microphone,sound,xvid,ima-adpcm,v4l2");
}

} // namespace zv::dshow
