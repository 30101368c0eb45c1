#include "device/streaming.h"

#include "device/cap_manager.h"

#include <initializer_list>

namespace mavisto {
namespace {

constexpr int WrongState = -3;
constexpr int MissingPartner = -4;

void SetForwarding(IMultiGraphSource* source, int value) {
    CComPtr<IMultiGraphSourceMisc> misc;
    if (source &&
        SUCCEEDED(source->QueryInterface(IID_IMultiGraphSourceMisc, reinterpret_cast<void**>(&misc))))
        misc->GetForwardingFlag()->store(value);
}

void Detach(IMultiGraphSinker* sinker, IMultiGraphSource* source) {
    if (sinker && source)
        sinker->Detach(source);
}

HRESULT Attach(IMultiGraphSinker* sinker, IMultiGraphSource* source) {
    if (!source)
        return E_POINTER;
    return sinker->Attach(source);
}

int StateOf(CDSGraph& graph) {
    int state = 0;
    graph.GetState(&state);
    return state;
}

void StopAndTeardown(CDSGraph& graph) {
    graph.Stop();
    graph.TeardownGraph();
}

// Running and freezing: forwarding off, then pause; paused and unfreezing: run, then forwarding on.
int Freeze(CDSGraph& graph, std::initializer_list<IMultiGraphSource*> sources, int freeze) {
    const int state = StateOf(graph);
    if (state == State_Stopped)
        return WrongState;
    if (state == State_Running && freeze) {
        for (auto* source : sources)
            SetForwarding(source, 0);
        graph.Pause();
    } else if (state == State_Paused && !freeze) {
        graph.Run();
        for (auto* source : sources)
            SetForwarding(source, 1);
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
    for (IMultiGraphSource* source : {preview.p, recordingVideo.p, sound.p, recordingAudio.p})
        SetForwarding(source, 0);
    // Partners first: stopping one decommits its buffer, which a capture thread may be waiting for.
    for (CDSGraph* partner : device.Partners())
        partner->Stop();
    StopAndTeardown(device.capture);
    for (CDSGraph* partner : device.Partners())
        partner->TeardownGraph();
    Detach(video, preview);
    Detach(video, recordingVideo);
    Detach(audio, sound);
    Detach(audio, recordingAudio);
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
    if (!owner) {
        StopAndTeardown(device.preview);
        Detach(video, source);
        return 0;
    }
    if (device.preview.IsStopped()) {
        const HRESULT hr = Attach(video, source);
        if (FAILED(hr))
            return hr;
        SetForwarding(source, 1);
        device.preview.BuildGraph();
        device.preview.Run();
    }
    return device.preview.SetOwnerWindow(owner, rect);
}

int FreezePreview(CDSCapture& device, int freeze) {
    CComPtr<IMultiGraphSource> source;
    device.preview.GetSource(&source);
    return Freeze(device.preview, {source.p}, freeze);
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
    if (!device.sound.IsStopped()) {
        StopAndTeardown(device.sound);
        Detach(audio, source);
    }
    if (!on)
        return 0;
    HRESULT hr = Attach(audio, source);
    if (FAILED(hr))
        return hr;
    SetForwarding(source, 1);
    device.sound.SelectSoundDevice(nullptr);
    hr = device.sound.BuildGraph();
    if (FAILED(hr)) {
        // A failed start leaves nothing attached.
        SetForwarding(source, 0);
        StopAndTeardown(device.sound);
        Detach(audio, source);
        return hr;
    }
    device.sound.Run();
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
    // The graph stops first, so that no delivery waits for its buffer while the sources leave.
    const auto stop = [&](HRESULT result) {
        device.recording.Stop();
        Detach(video, videoSource);
        Detach(audio, audioSource);
        device.recording.TeardownGraph();
        return result;
    };
    if (!device.recording.IsStopped())
        return path ? VFW_E_WRONG_STATE : stop(S_OK);
    if (!path)
        return 0;
    if (!video || (withAudio && !audio))
        return MissingPartner;
    HRESULT hr = Attach(video, videoSource);
    if (SUCCEEDED(hr) && withAudio)
        hr = Attach(audio, audioSource);
    if (SUCCEEDED(hr))
        hr = device.recording.SetOutput(path, withAudio);
    if (FAILED(hr))
        return stop(hr);
    SetForwarding(videoSource, 1);
    SetForwarding(audioSource, 1);
    hr = device.recording.BuildGraph();
    if (FAILED(hr))
        return stop(hr);
    device.recording.Run();
    return 0;
}

int FreezeCapture(CDSCapture& device, int freeze) {
    CComPtr<IMultiGraphSource> videoSource, audioSource;
    device.recording.GetSource(0, &videoSource);
    device.recording.GetSource(1, &audioSource);
    return Freeze(device.recording, {videoSource.p, audioSource.p}, freeze);
}

} // namespace mavisto
