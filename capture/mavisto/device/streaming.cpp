#include "device/streaming.h"

#include "device/cap_manager.h"

#include <initializer_list>

namespace mavisto {
namespace {

constexpr int WrongState = -3;
constexpr int MissingPartner = -4;

// A partner source fed by a capture graph sinker.
struct Feed {
    IMultiGraphSinker* sinker;
    IMultiGraphSource* source;
};

void SetForwarding(IMultiGraphSource* source, int value) {
    CComPtr<IMultiGraphSourceMisc> misc;
    if (source &&
        SUCCEEDED(source->QueryInterface(IID_IMultiGraphSourceMisc, reinterpret_cast<void**>(&misc))))
        misc->GetForwardingFlag()->store(value);
}

void SetForwarding(std::initializer_list<Feed> feeds, int value) {
    for (const Feed& feed : feeds)
        SetForwarding(feed.source, value);
}

void Detach(std::initializer_list<Feed> feeds) {
    for (const Feed& feed : feeds)
        if (feed.sinker && feed.source)
            feed.sinker->Detach(feed.source);
}

// Attaches the sources with forwarding off: no sample reaches a source while its graph is being built.
HRESULT Attach(std::initializer_list<Feed> feeds) {
    for (const Feed& feed : feeds) {
        if (!feed.source)
            return E_POINTER;
        SetForwarding(feed.source, 0);
        if (const HRESULT hr = feed.sinker->Attach(feed.source); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Takes a partner graph off its feeds: forwarding off, the graph stopped (which frees a delivery
// waiting for its buffer), the sources detached (which waits for a delivery in progress), and only
// then its connections taken apart.
HRESULT StopPartner(CDSGraph& graph, std::initializer_list<Feed> feeds, HRESULT result = S_OK) {
    SetForwarding(feeds, 0);
    graph.Stop();
    Detach(feeds);
    graph.TeardownGraph();
    return result;
}

// Built and joined: running, then forwarding on.
void RunPartner(CDSGraph& graph, std::initializer_list<Feed> feeds) {
    graph.Run();
    SetForwarding(feeds, 1);
}

int StateOf(CDSGraph& graph) {
    int state = 0;
    graph.GetState(&state);
    return state;
}

// Running and freezing: forwarding off, then pause; paused and unfreezing: run, then forwarding on.
int Freeze(CDSGraph& graph, std::initializer_list<Feed> feeds, int freeze) {
    const int state = StateOf(graph);
    if (state == State_Stopped)
        return WrongState;
    if (state == State_Running && freeze) {
        SetForwarding(feeds, 0);
        graph.Pause();
    } else if (state == State_Paused && !freeze) {
        RunPartner(graph, feeds);
    }
    return 0;
}

template <class Change>
HRESULT BuildAndChange(CDSCapture& device, Change change) {
    if (device.capture.IsStopped()) {
        const HRESULT hr = device.capture.BuildGraph();
        if (FAILED(hr)) {
            StopDeviceGraphs(device);
            return hr;
        }
    }
    change();
    return S_OK;
}

} // namespace

HRESULT DeviceRun(CDSCapture& device) {
    return BuildAndChange(device, [&] {
        device.capture.Run();
        for (CDSGraph* partner : device.Partners())
            if (!partner->IsStopped())
                partner->Run();
    });
}

HRESULT DevicePause(CDSCapture& device) {
    return BuildAndChange(device, [&] {
        device.capture.Pause();
        for (CDSGraph* partner : device.Partners())
            if (StateOf(*partner) == State_Running)
                partner->Pause();
    });
}

void StopDeviceGraphs(CDSCapture& device) {
    CComPtr<IMultiGraphSinker> video;
    CComPtr<IMultiGraphSinker> audio;
    device.capture.GetSinker(0, &video);
    device.capture.GetSinker(1, &audio);
    CComPtr<IMultiGraphSource> preview, recordingVideo, sound, recordingAudio;
    device.preview.GetSource(&preview);
    device.recording.GetSource(0, &recordingVideo);
    device.sound.GetSource(&sound);
    device.recording.GetSource(1, &recordingAudio);
    const auto feeds = {Feed{video, preview}, Feed{video, recordingVideo}, Feed{audio, sound},
                        Feed{audio, recordingAudio}};
    SetForwarding(feeds, 0);
    // Partners first: stopping one frees a capture thread waiting for its buffer.
    for (CDSGraph* partner : device.Partners())
        partner->Stop();
    device.capture.Stop();
    Detach(feeds);
    device.capture.TeardownGraph();
    for (CDSGraph* partner : device.Partners())
        partner->TeardownGraph();
}

int StartPreview(CDSCapture& device, OAHWND owner, const RECT* rect) {
    if (device.capture.IsStopped())
        return WrongState;
    CComPtr<IMultiGraphSinker> video;
    CComPtr<IMultiGraphSource> source;
    device.capture.GetSinker(0, &video);
    device.preview.GetSource(&source);
    if (!video)
        return MissingPartner;
    if (!owner)
        return StopPartner(device.preview, {{video, source}});
    if (device.preview.IsStopped()) {
        const HRESULT hr = Attach({{video, source}});
        if (FAILED(hr))
            return StopPartner(device.preview, {{video, source}}, hr);
        device.preview.BuildGraph();
        RunPartner(device.preview, {{video, source}});
    }
    return device.preview.SetOwnerWindow(owner, rect);
}

int FreezePreview(CDSCapture& device, int freeze) {
    CComPtr<IMultiGraphSource> source;
    device.preview.GetSource(&source);
    return Freeze(device.preview, {{nullptr, source}}, freeze);
}

int SetSoundOut(CDSCapture& device, int on) {
    if (device.capture.IsStopped())
        return WrongState;
    CComPtr<IMultiGraphSinker> audio;
    CComPtr<IMultiGraphSource> source;
    device.capture.GetSinker(1, &audio);
    device.sound.GetSource(&source);
    if (!audio || !source)
        return MissingPartner;
    if (!device.sound.IsStopped())
        StopPartner(device.sound, {{audio, source}});
    if (!on)
        return 0;
    HRESULT hr = Attach({{audio, source}});
    if (SUCCEEDED(hr)) {
        device.sound.SelectSoundDevice(nullptr);
        hr = device.sound.BuildGraph();
    }
    // A failed start leaves nothing attached.
    if (FAILED(hr))
        return StopPartner(device.sound, {{audio, source}}, hr);
    RunPartner(device.sound, {{audio, source}});
    return 0;
}

int StartCapture(CDSCapture& device, const char* path, int withAudio) {
    if (device.capture.IsStopped())
        return WrongState;
    CComPtr<IMultiGraphSinker> video;
    CComPtr<IMultiGraphSinker> audio;
    device.capture.GetSinker(0, &video);
    device.capture.GetSinker(1, &audio);
    CComPtr<IMultiGraphSource> videoSource, audioSource;
    device.recording.GetSource(0, &videoSource);
    device.recording.GetSource(1, &audioSource);
    const auto both = {Feed{video, videoSource}, Feed{audio, audioSource}};
    if (!device.recording.IsStopped())
        return path ? VFW_E_WRONG_STATE : StopPartner(device.recording, both);
    if (!path)
        return 0;
    if (!video || (withAudio && !audio))
        return MissingPartner;
    HRESULT hr = withAudio ? Attach(both) : Attach({{video, videoSource}});
    if (SUCCEEDED(hr))
        hr = device.recording.SetOutput(path, withAudio);
    if (SUCCEEDED(hr))
        hr = device.recording.BuildGraph();
    if (FAILED(hr))
        return StopPartner(device.recording, both, hr);
    RunPartner(device.recording, both);
    return 0;
}

int FreezeCapture(CDSCapture& device, int freeze) {
    CComPtr<IMultiGraphSource> videoSource, audioSource;
    device.recording.GetSource(0, &videoSource);
    device.recording.GetSource(1, &audioSource);
    return Freeze(device.recording, {{nullptr, videoSource}, {nullptr, audioSource}}, freeze);
}

} // namespace mavisto
