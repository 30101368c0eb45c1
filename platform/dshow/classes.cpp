/*
 * Registers this layer's COM classes once per process. Graph and device classes come through their
 * own registration functions; the four filters are registered through one template, and the
 * configured devices are then stored in the device registry.
 */
#include "dshow/classes.h"

#include "com/creation.h"
#include "dshow/avi/avi_mux.h"
#include "dshow/avi/file_writer.h"
#include "dshow/devices/default_devices.h"
#include "dshow/devices/device_registry.h"
#include "dshow/graph/filter_graph.h"
#include "dshow/renderers/audio_renderer.h"
#include "dshow/renderers/video_renderer.h"

#include <mutex>

namespace zv::dshow {
namespace {

template <class Filter>
void registerFilter(const CLSID& clsid) {
    com::registerInProcessClass(clsid, [](IUnknown* outer, const IID& iid, void** object) {
        // Aggregation is refused: any outer object fails with CLASS_E_NOAGGREGATION.
        return outer ? CLASS_E_NOAGGREGATION : createFilter<Filter>(iid, object);
    });
}

} // namespace

void registerDirectShowClasses() {
    static std::once_flag once;
    // call_once makes repeated or concurrent calls register each class only one time.
    std::call_once(once, [] {
        registerGraphClasses();
        registerDeviceClasses();
        registerFilter<VideoRenderer>(CLSID_VideoRenderer);
        registerFilter<AudioRenderer>(CLSID_AudioRender);
        registerFilter<AviMux>(CLSID_AviDest);
        registerFilter<FileWriter>(CLSID_FileWriter);
        // The device list is set last, after every class has been registered.
        DeviceRegistry::instance().setDevices(configuredDevices());
    });
}

} // namespace zv::dshow
