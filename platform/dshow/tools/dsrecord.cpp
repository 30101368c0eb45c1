// Records from a capture device into an AVI file (MPEG-4 video, IMA ADPCM audio).
//   dsrecord --list                          lists the devices and codecs
//   dsrecord <file.avi> [seconds] [camera]   records (5 s, the first camera by default); the
//                                            camera's own audio, else the first microphone
// ZV_CAPTURE_DEVICES chooses the devices offered (see devices/default_devices.h).
#include "com/creation.h"
#include "com/property_bag.h"
#include "dshow/classes.h"
#include "dshow/interfaces.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace zv::dshow;

namespace {

// Pairs a device's friendly name with the moniker that later creates its filter.
struct Device {
    std::u16string name;
    ComPtr<IMoniker> moniker;
};

// Gives an empty list when the enumerator cannot be created or when CreateClassEnumerator returns
// S_FALSE, which it does for an empty category.
std::vector<Device> devicesOf(const GUID& category) {
    std::vector<Device> found;
    ComPtr<ICreateDevEnum> devices;
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, IID_ICreateDevEnum, devices.out())) ||
        devices->CreateClassEnumerator(category, monikers.put(), 0) != S_OK)
        return found;
    ComPtr<IMoniker> moniker;
    // Next fills one moniker per call and returns S_FALSE once none are left.
    while (monikers->Next(1, moniker.put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        // Setting vt to VT_BSTR asks Read for a string. The name is copied into a std::u16string
        // before VariantClear frees the BSTR, and a device with no readable name is skipped.
        VARIANT value{};
        value.vt = VT_BSTR;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.out())) &&
            SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)))
            found.push_back({value.bstrVal, moniker});
        VariantClear(&value);
    }
    return found;
}

// Every code unit at or above 0x80 becomes '?', so a surrogate pair prints as two question marks.
std::string narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Binds the first device whose name matches exactly, or the first one that binds at all when name
// is empty. A match that fails to bind is passed over, and nullptr means none bound.
ComPtr<IBaseFilter> bind(const GUID& category, const std::u16string& name) {
    for (const auto& device : devicesOf(category))
        if (name.empty() || device.name == name) {
            ComPtr<IBaseFilter> filter;
            if (SUCCEEDED(device.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.out())))
                return filter;
        }
    return nullptr;
}

// Prints one line per device, with the category label padded to 16 columns.
int list() {
    const std::pair<const char*, GUID> categories[] = {{"video input", CLSID_VideoInputDeviceCategory},
                                                       {"audio input", CLSID_AudioInputDeviceCategory},
                                                       {"sound output", CLSID_AudioRendererCategory},
                                                       {"video compressor", CLSID_VideoCompressorCategory},
                                                       {"audio compressor", CLSID_AudioCompressorCategory}};
    for (const auto& [label, category] : categories)
        for (const auto& device : devicesOf(category))
            std::printf("%-16s %s\n", label, narrow(device.name).c_str());
    return 0;
}

// Prints the HRESULT in hex and returns exit status 1.
int fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "dsrecord: %s (0x%08X)\n", what, static_cast<unsigned>(hr));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    registerDirectShowClasses();
    // --list is recognised only when it is the sole argument.
    if (argc == 2 && std::string(argv[1]) == "--list")
        return list();
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: dsrecord --list\n       dsrecord <file.avi> [seconds] [camera]\n");
        return 2;
    }
    const std::string path = argv[1];
    // atoi gives 0 for text that is not a number, and the check below turns that into an error.
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string cameraName = argc > 3 ? argv[3] : "";
    if (seconds <= 0)
        return fail("the seconds must be a positive number", E_INVALIDARG);

    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IMediaControl> control;
    CoCreateInstance(CLSID_FilterGraph, nullptr, IID_IGraphBuilder, graph.out());
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, IID_ICaptureGraphBuilder2, builder.out());
    builder->SetFiltergraph(graph.get());
    graph.query(IID_IMediaControl, control);

    const ComPtr<IBaseFilter> camera =
        bind(CLSID_VideoInputDeviceCategory, {cameraName.begin(), cameraName.end()});
    if (!camera)
        return fail("no such camera (dsrecord --list shows them)", VFW_E_NOT_FOUND);
    graph->AddFilter(camera.get(), u"VideoCap");
    ComPtr<IBaseFilter> mux;
    const std::u16string file(path.begin(), path.end());
    // SetOutputFileName adds an AVI mux and a file writer to the graph and returns the mux, which
    // both RenderStream calls use as their destination.
    if (const HRESULT hr = builder->SetOutputFileName(&MEDIASUBTYPE_Avi, file.c_str(), mux.put(), nullptr);
        FAILED(hr))
        return fail("the file cannot be written", hr);

    // The named compressor is optional. Without it, videoEncoder stays null and RenderStream
    // connects the camera to the mux without an intermediate filter.
    ComPtr<IBaseFilter> videoEncoder = bind(CLSID_VideoCompressorCategory, u"Xvid MPEG-4 Codec");
    if (videoEncoder)
        graph->AddFilter(videoEncoder.get(), u"video enc");
    if (const HRESULT hr =
            builder->RenderStream(nullptr, &MEDIATYPE_Video, camera.get(), videoEncoder.get(), mux.get());
        FAILED(hr))
        return fail("the camera's video cannot be recorded", hr);

    ComPtr<IPin> cameraAudio;
    ComPtr<IBaseFilter> audioSource = camera;
    // Looks for an unconnected audio output pin on the camera itself; only when there is none is
    // the first audio input device added.
    if (FAILED(builder->FindPin(camera.get(), PINDIR_OUTPUT, nullptr, &MEDIATYPE_Audio, TRUE, 0,
                                cameraAudio.put()))) {
        audioSource = bind(CLSID_AudioInputDeviceCategory, {});
        if (audioSource)
            graph->AddFilter(audioSource.get(), u"Audio source");
    }
    if (audioSource) {
        ComPtr<IBaseFilter> audioEncoder = bind(CLSID_AudioCompressorCategory, u"IMA ADPCM");
        if (audioEncoder)
            graph->AddFilter(audioEncoder.get(), u"audio enc");
        // A failed audio path does not stop the recording; the file then holds video only.
        if (FAILED(builder->RenderStream(nullptr, &MEDIATYPE_Audio, audioSource.get(), audioEncoder.get(),
                                         mux.get())))
            std::fprintf(stderr, "dsrecord: recording without sound\n");
    }
    // A reference clock is chosen before the graph runs, so both streams are timed against the
    // same clock.
    graph->SetDefaultSyncSource();
    if (const HRESULT hr = control->Run(); FAILED(hr))
        return fail("the graph does not run", hr);
    std::printf("recording %d s to %s\n", seconds, path.c_str());
    // The main thread only sleeps, and the Stop call below ends the recording.
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    if (const HRESULT hr = control->Stop(); FAILED(hr))
        return fail("the recording did not end cleanly", hr);
    return 0;
}
