// The partner graphs of a device: each starts at bridge sources that the capture graph's sinkers
// feed. Preview shows the video in a window, sound plays the audio, recording writes an AVI file.
#pragma once

#include "graphs/ds_graph.h"
#include "graphs/filter_parts.h"

#include <string>

namespace mavisto {

// The source's IMultiGraphSource (0 or the query's error).
HRESULT QuerySource(IBaseFilter* filter, IMultiGraphSource** source);

class CDSDispGraph : public CDSGraph {
public:
    CDSDispGraph();
    ~CDSDispGraph() override;
    HRESULT BuildGraph() override;
    HRESULT TeardownGraph() override;
    // Null rect: the owner's whole client area.
    virtual HRESULT SetOwnerWindow(OAHWND owner, const RECT* rect);
    virtual HRESULT GetSource(IMultiGraphSource** source);

private:
    CComPtr<IBaseFilter> m_source;
    CComPtr<IVideoWindow> m_videoWindow;
};

class CDSSoundGraph : public CDSGraph {
public:
    CDSSoundGraph();
    HRESULT BuildGraph() override;
    HRESULT TeardownGraph() override;
    virtual HRESULT SelectSoundDevice(const DXDeviceInfo* info);
    virtual HRESULT GetSource(IMultiGraphSource** source);

    HRESULT EnableMute(int mute);
    // Volume 0..100 maps to an attenuation of (v - 100) * 100; balance b to b * 1000.
    HRESULT SetVolume(std::uint8_t volume, const std::uint8_t* balance);
    HRESULT GetVolume(std::uint8_t* volume, std::uint8_t* balance);

private:
    CComPtr<IBaseFilter> m_source;
    CComPtr<IBasicAudio> m_basicAudio;
    LONG m_volume = 0; // the level last set, restored by unmuting
    bool m_muted = false;
};

class CDSSaveGraph : public CDSGraph {
public:
    CDSSaveGraph();
    ~CDSSaveGraph() override;
    HRESULT BuildGraph() override;
    HRESULT TeardownGraph() override;
    virtual HRESULT SetVideoCodec(const DXDeviceInfo* info);
    virtual HRESULT SetAudioCodec(const DXDeviceInfo* info);
    // which 0: the video source, else the audio source.
    virtual HRESULT GetSource(int which, IMultiGraphSource** source);

    // E_INVALIDARG for a null path or one longer than MaxPath bytes.
    HRESULT SetOutput(const char* path, int withAudio);
    HRESULT SelectDefaultVideoEncoder();
    HRESULT SelectDefaultAudioEncoder();
    HRESULT SetEncVideoCallback(DXEncVideoCallback callback, void* user);
    static constexpr std::size_t MaxPath = 260;

private:
    HRESULT SelectEncoder(const GUID& category, const DXDeviceInfo* info, CComPtr<IBaseFilter>& encoder);
    HRESULT SelectDefaultEncoder(const GUID& category, const char* name, CComPtr<IBaseFilter>& encoder);

    int m_withAudio = 0;
    std::string m_path;
    CComPtr<IBaseFilter> m_videoSource;
    CComPtr<IBaseFilter> m_audioSource;
    CComPtr<IBaseFilter> m_tap;
    CComPtr<IBaseFilter> m_videoEncoder;
    CComPtr<IBaseFilter> m_audioEncoder;
    CComPtr<IBaseFilter> m_mux; // with the file writer after it, from the last build
};

} // namespace mavisto
