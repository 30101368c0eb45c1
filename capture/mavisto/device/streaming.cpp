#include "device/streaming.h"

#include "device/cap_manager.h"

#include <algorithm>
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

// Detaching nothing takes the sinker's list lock: it waits for a delivery in progress.
void WaitForDelivery(std::initializer_list<Feed> feeds) {
    for (const Feed& feed : feeds)
        if (feed.sinker)
            feed.sinker->Detach(nullptr);
}

// Forwarding off, then the delivery already past the flag let through, then pause: a paused
// partner holds its one buffer, and a delivery waiting for it would block the capture thread.
void PausePartner(CDSGraph& graph, std::initializer_list<Feed> feeds) {
    SetForwarding(feeds, 0);
    WaitForDelivery(feeds);
    graph.Pause();
}

// Running and freezing: pause as above; paused and unfreezing: run, then forwarding on. Freezing a
// paused partner changes nothing: one the device paused runs on with it.
int Freeze(CDSCapture& device, CDSGraph& graph, std::initializer_list<Feed> feeds, int freeze) {
    const int state = StateOf(graph);
    if (state == State_Stopped)
        return WrongState;
    if (state == State_Running && freeze) {
        PausePartner(graph, feeds);
    } else if (state == State_Paused && !freeze) {
        std::erase(device.pausedWithDevice, &graph);
        RunPartner(graph, feeds);
    }
    return 0;
}

// The sinkers and the sources of a device's partner graphs.
struct DeviceFeeds {
    explicit DeviceFeeds(CDSCapture& device) {
        device.capture.GetSinker(0, &video);
        device.capture.GetSinker(1, &audio);
        device.preview.GetSource(&preview);
        device.recording.GetSource(0, &recordingVideo);
        device.sound.GetSource(&sound);
        device.recording.GetSource(1, &recordingAudio);
    }
    CComPtr<IMultiGraphSinker> video, audio;
    CComPtr<IMultiGraphSource> preview, recordingVideo, sound, recordingAudio;
};

// Each partner of the device in turn with its feeds.
template <class Visit>
void ForEachPartner(CDSCapture& device, const DeviceFeeds& feeds, Visit visit) {
    visit(device.preview, {Feed{feeds.video, feeds.preview}});
    visit(device.recording,
          {Feed{feeds.video, feeds.recordingVideo}, Feed{feeds.audio, feeds.recordingAudio}});
    visit(device.sound, {Feed{feeds.audio, feeds.sound}});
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

// Partners the user froze stay frozen through a device pause and run.
HRESULT DeviceRun(CDSCapture& device) {
    return BuildAndChange(device, [&] {
        device.capture.Run();
        ForEachPartner(
            device, DeviceFeeds(device), [&](CDSGraph& partner, std::initializer_list<Feed> feeds) {
                if (partner.IsStopped())
                    return;
                partner.Run();
                if (std::ranges::find(device.pausedWithDevice, &partner) != device.pausedWithDevice.end())
                    SetForwarding(feeds, 1);
            });
        device.pausedWithDevice.clear();
    });
}

HRESULT DevicePause(CDSCapture& device) {
    return BuildAndChange(device, [&] {
        device.capture.Pause();
        ForEachPartner(device, DeviceFeeds(device),
                       [&](CDSGraph& partner, std::initializer_list<Feed> feeds) {
                           if (StateOf(partner) != State_Running)
                               return;
                           PausePartner(partner, feeds);
                           device.pausedWithDevice.push_back(&partner);
                       });
    });
}

void StopDeviceGraphs(CDSCapture& device) {
    // Forwarding off and the partners stopped before the sinkers are asked for (which takes their
    // locks): stopping a partner frees a capture thread waiting for its buffer.
    CComPtr<IMultiGraphSource> preview, recordingVideo, sound, recordingAudio;
    device.preview.GetSource(&preview);
    device.recording.GetSource(0, &recordingVideo);
    device.sound.GetSource(&sound);
    device.recording.GetSource(1, &recordingAudio);
    SetForwarding({Feed{nullptr, preview}, Feed{nullptr, recordingVideo}, Feed{nullptr, sound},
                   Feed{nullptr, recordingAudio}},
                  0);
    for (CDSGraph* partner : device.Partners())
        partner->Stop();
    CComPtr<IMultiGraphSinker> video;
    CComPtr<IMultiGraphSinker> audio;
    device.capture.GetSinker(0, &video);
    device.capture.GetSinker(1, &audio);
    device.capture.Stop();
    Detach(
        {Feed{video, preview}, Feed{video, recordingVideo}, Feed{audio, sound}, Feed{audio, recordingAudio}});
    device.capture.TeardownGraph();
    for (CDSGraph* partner : device.Partners())
        partner->TeardownGraph();
    device.pausedWithDevice.clear();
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
    const DeviceFeeds feeds(device);
    return Freeze(device, device.preview, {{feeds.video, feeds.preview}}, freeze);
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
    const DeviceFeeds feeds(device);
    return Freeze(device, device.recording,
                  {{feeds.video, feeds.recordingVideo}, {feeds.audio, feeds.recordingAudio}}, freeze);
}

} // namespace mavisto
