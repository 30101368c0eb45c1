/*
 * Builds the three graphs that start at bridge source filters: preview renders video into a
 * window, sound renders audio with a kept level and mute, and recording encodes video and optional
 * audio into an AVI file. Each constructor adds its bridge sources to the graph; BuildGraph
 * renders from them and TeardownGraph removes what lies downstream, so a graph can be rebuilt with
 * new settings between the two. The sound graph keeps level and mute in fields so a rebuilt
 * renderer gets them back. The recording graph keeps its encoders, tap, path and audio flag across
 * builds, but its multiplexer only for one build.
 */
#include "graphs/partner_graphs.h"

#include "graphs/ansi_text.h"
#include "graphs/dev_enum.h"

#include <cstring>
#include <vector>

namespace mavisto {

HRESULT QuerySource(IBaseFilter* filter, IMultiGraphSource** source) {
    return filter ? filter->QueryInterface(IID_IMultiGraphSource, reinterpret_cast<void**>(source))
                  : E_POINTER;
}

// Preview

CDSDispGraph::CDSDispGraph() : m_source(NewBridgeSource()) {
    if (m_graph)
        m_graph->AddFilter(m_source, u"Video Source");
    m_graph.QueryInterface(IID_IVideoWindow, &m_videoWindow.p);
}

CDSDispGraph::~CDSDispGraph() {
    if (m_videoWindow) {
        // The window is detached from its owner, hidden and given no message drain, and event
        // notifications to a window are turned off.
        m_videoWindow->put_Owner(0);
        m_videoWindow->put_Visible(OAFALSE);
        m_videoWindow->put_MessageDrain(0);
    }
    if (m_event)
        m_event->SetNotifyWindow(0, 0, 0);
}

HRESULT CDSDispGraph::BuildGraph() {
    // The render result is not kept: hr comes only from the source query and SetTiming.
    m_builder->RenderStream(nullptr, &MEDIATYPE_Video, m_source, nullptr, nullptr);
    CComPtr<IMultiGraphSource> source;
    HRESULT hr = QuerySource(m_source, &source);
    if (SUCCEEDED(hr))
        hr = source->SetTiming(FALSE, FALSE, nullptr);
    // No clock, so preview frames show as they arrive.
    SetClock(0);
    if (m_videoWindow) {
        // AutoShow off keeps the window hidden until SetOwnerWindow places it and makes it
        // visible.
        m_videoWindow->put_AutoShow(OAFALSE);
        m_videoWindow->put_Visible(OAFALSE);
    }
    return hr;
}

HRESULT CDSDispGraph::TeardownGraph() {
    RemoveDownstream(m_source);
    return S_OK;
}

HRESULT CDSDispGraph::SetOwnerWindow(OAHWND owner, const RECT* rect) {
    if (!m_videoWindow)
        return E_NOINTERFACE;
    m_videoWindow->put_Owner(owner);
    HRESULT hr = m_videoWindow->put_MessageDrain(owner);
    // A null owner only detaches the window and returns the drain result.
    if (!owner)
        return hr;
    RECT area{};
    if (rect)
        area = *rect;
    else if (!zv::gdi::GetClientRect(reinterpret_cast<zv::gdi::HWND>(owner), &area))
        return E_INVALIDARG;
    m_videoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    // Position and size come from the edges: {10, 20, 650, 500} places the window at 10,20 with
    // size 640x480.
    m_videoWindow->SetWindowPosition(area.left, area.top, area.right - area.left, area.bottom - area.top);
    return m_videoWindow->put_Visible(OATRUE);
}

HRESULT CDSDispGraph::GetSource(IMultiGraphSource** source) {
    return QuerySource(m_source, source);
}

// Sound

CDSSoundGraph::CDSSoundGraph() : m_source(NewBridgeSource()) {
    if (m_graph)
        m_graph->AddFilter(m_source, u"Audio Source");
    m_graph.QueryInterface(IID_IBasicAudio, &m_basicAudio.p);
}

HRESULT CDSSoundGraph::BuildGraph() {
    CComPtr<IBaseFilter> renderer;
    renderer.CoCreateInstance(CLSID_AudioRender, IID_IBaseFilter);
    m_graph->AddFilter(renderer, u"audio renderer");
    // Passing the renderer as the sink makes RenderStream connect into it rather than choosing a
    // renderer.
    const HRESULT hr = m_builder->RenderStream(nullptr, &MEDIATYPE_Audio, m_source, nullptr, renderer);
    SetClock(0);
    // A new renderer starts at full volume: it takes the level and the mute set before.
    if (SUCCEEDED(hr) && m_basicAudio)
        m_basicAudio->put_Volume(m_muted ? -10000 : m_volume);
    return hr;
}

HRESULT CDSSoundGraph::TeardownGraph() {
    RemoveDownstream(m_source);
    return S_OK;
}

HRESULT CDSSoundGraph::SelectSoundDevice(const DXDeviceInfo* info) {
    // A null record returns S_OK with nothing changed.
    if (!info)
        return S_OK;
    CComPtr<IBaseFilter> output;
    const HRESULT hr = FindDeviceFilter(CLSID_AudioRendererCategory, info->index, info->name, &output);
    // A found filter is added to the graph; otherwise the search's result returns.
    return output ? m_graph->AddFilter(output, u"Sound filter") : hr;
}

HRESULT CDSSoundGraph::GetSource(IMultiGraphSource** source) {
    return QuerySource(m_source, source);
}

HRESULT CDSSoundGraph::EnableMute(int mute) {
    if (!m_basicAudio)
        return E_NOINTERFACE;
    // Muting leaves m_volume alone, so unmuting restores the last level.
    const HRESULT hr = m_basicAudio->put_Volume(mute ? -10000 : m_volume);
    if (SUCCEEDED(hr))
        m_muted = mute != 0;
    return hr;
}

HRESULT CDSSoundGraph::SetVolume(std::uint8_t volume, const std::uint8_t* balance) {
    if (!m_basicAudio)
        return E_NOINTERFACE;
    // Level 0 to 100 becomes attenuation: 100 gives 0 (full), 50 gives -5000, 0 gives -10000
    // (silence).
    const LONG attenuation = (static_cast<LONG>(volume) - 100) * 100;
    const HRESULT hr = m_basicAudio->put_Volume(attenuation);
    if (FAILED(hr))
        return hr;
    m_volume = attenuation;
    // Setting a level also ends a mute, since the new level is already applied.
    m_muted = false;
    // The balance byte is scaled by 1000: 5 becomes 5000.
    return balance ? m_basicAudio->put_Balance(static_cast<LONG>(*balance) * 1000) : hr;
}

HRESULT CDSSoundGraph::GetVolume(std::uint8_t* volume, std::uint8_t* balance) {
    if (!m_basicAudio)
        return E_NOINTERFACE;
    LONG attenuation = 0;
    HRESULT hr = m_basicAudio->get_Volume(&attenuation);
    if (FAILED(hr))
        return hr;
    if (!m_muted)
        m_volume = attenuation;
    *volume = static_cast<std::uint8_t>(attenuation / 100 + 100);
    if (!balance)
        return hr;
    LONG current = 0;
    hr = m_basicAudio->get_Balance(&current);
    // The inverse scaling: 5000 gives 5.
    if (SUCCEEDED(hr))
        *balance = static_cast<std::uint8_t>(current / 1000);
    return hr;
}

// Recording

CDSSaveGraph::CDSSaveGraph() : m_videoSource(NewBridgeSource()), m_audioSource(NewBridgeSource()) {
    if (m_graph) {
        m_graph->AddFilter(m_videoSource, u"Video Source");
        m_graph->AddFilter(m_audioSource, u"Audio Source");
    }
    // Defaults are looked up by friendly name; when one is not installed its encoder stays null
    // and that stream is rendered unencoded.
    SelectDefaultVideoEncoder();
    SelectDefaultAudioEncoder();
    m_tap = NewEncVideoTap();
}

CDSSaveGraph::~CDSSaveGraph() {
    m_audioEncoder.Release();
    m_videoEncoder.Release();
}

HRESULT CDSSaveGraph::BuildGraph() {
    const std::u16string path = fromAnsi(m_path);
    // Adds an AVI multiplexer and file writer for the path and returns the multiplexer in m_mux;
    // TeardownGraph releases it, so each build makes a new one.
    HRESULT hr = m_builder->SetOutputFileName(&MEDIASUBTYPE_Avi, path.c_str(), &m_mux, nullptr);
    if (FAILED(hr))
        return hr;
    IBaseFilter* mux = m_mux;
    if (m_videoEncoder)
        m_graph->AddFilter(m_videoEncoder, u"video enc");
    m_graph->AddFilter(m_tap, u"isp filter");
    // Video runs source, encoder (when one is set), tap, then tap to multiplexer, so the tap sees
    // encoded samples.
    hr = m_builder->RenderStream(nullptr, &MEDIATYPE_Video, m_videoSource, m_videoEncoder, m_tap);
    if (SUCCEEDED(hr))
        hr = m_builder->RenderStream(nullptr, &MEDIATYPE_Video, m_tap, nullptr, mux);
    CComPtr<IMultiGraphSource> video;
    if (SUCCEEDED(hr))
        hr = QuerySource(m_videoSource, &video);
    const REFERENCE_TIME timeBase = 0;
    if (SUCCEEDED(hr))
        hr = video->SetTiming(TRUE, FALSE, &timeBase);
    // Audio is added only when SetOutput asked for it and the video chain succeeded.
    if (SUCCEEDED(hr) && m_withAudio) {
        hr = m_audioEncoder ? m_graph->AddFilter(m_audioEncoder, u"audio enc") : E_POINTER;
        if (SUCCEEDED(hr))
            hr = m_builder->RenderStream(nullptr, &MEDIATYPE_Audio, m_audioSource, m_audioEncoder, mux);
        // When the encoder is missing or cannot connect, it is taken out and the audio is stored
        // unencoded.
        if (FAILED(hr)) {
            // Stored as the source delivers it.
            if (m_audioEncoder)
                m_graph->RemoveFilter(m_audioEncoder);
            hr = m_builder->RenderStream(nullptr, &MEDIATYPE_Audio, m_audioSource, nullptr, mux);
        }
        CComPtr<IMultiGraphSource> audio;
        if (SUCCEEDED(hr))
            hr = QuerySource(m_audioSource, &audio);
        if (SUCCEEDED(hr))
            hr = audio->SetTiming(TRUE, FALSE, nullptr);
    }
    // Unlike preview and sound, recording runs on a new system clock.
    SetClock(1);
    return hr;
}

// Also takes out what a failed build left unconnected; releasing the file writer closes the file.
HRESULT CDSSaveGraph::TeardownGraph() {
    RemoveDownstream(m_videoSource);
    RemoveDownstream(m_audioSource);
    // The list covers filters a failed build may have left unconnected, so none stays in the
    // graph.
    for (IBaseFilter* filter : {m_videoEncoder.p, m_audioEncoder.p, m_tap.p, m_mux.p}) {
        RemoveDownstream(filter);
        if (filter)
            m_graph->RemoveFilter(filter);
    }
    // The next build's SetOutputFileName then makes a new multiplexer.
    m_mux.Release();
    return S_OK;
}

HRESULT CDSSaveGraph::SelectEncoder(const GUID& category, const DXDeviceInfo* info,
                                    CComPtr<IBaseFilter>& encoder) {
    // The old encoder leaves the graph before it is replaced.
    if (encoder)
        m_graph->RemoveFilter(encoder);
    encoder.Release();
    HRESULT hr = VFW_E_NOT_FOUND;
    // A null record skips the search and falls straight back to the category's default.
    if (info)
        hr = FindDeviceFilter(category, info->index, info->name, &encoder);
    if (encoder)
        return hr;
    // When nothing was found, the default encoder is selected and its result returns instead.
    return category == CLSID_VideoCompressorCategory ? SelectDefaultVideoEncoder()
                                                     : SelectDefaultAudioEncoder();
}

HRESULT CDSSaveGraph::SetVideoCodec(const DXDeviceInfo* info) {
    return SelectEncoder(CLSID_VideoCompressorCategory, info, m_videoEncoder);
}

HRESULT CDSSaveGraph::SetAudioCodec(const DXDeviceInfo* info) {
    return SelectEncoder(CLSID_AudioCompressorCategory, info, m_audioEncoder);
}

HRESULT CDSSaveGraph::SelectDefaultEncoder(const GUID& category, const char* name,
                                           CComPtr<IBaseFilter>& encoder) {
    // Only the first 100 codecs of the category are compared.
    std::vector<DXDeviceInfo> codecs(100);
    std::uint32_t count = static_cast<std::uint32_t>(codecs.size());
    EnumDeviceNames(category, codecs.data(), &count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The name must match the recorded friendly name exactly.
        if (std::strcmp(codecs[i].name, name) != 0)
            continue;
        if (encoder)
            m_graph->RemoveFilter(encoder);
        encoder.Release();
        // The position from this walk is looked up again in a fresh walk, where the name is
        // compared once more.
        return FindDeviceFilter(category, static_cast<int>(i), name, &encoder);
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CDSSaveGraph::SelectDefaultVideoEncoder() {
    return SelectDefaultEncoder(CLSID_VideoCompressorCategory, "Xvid MPEG-4 Codec", m_videoEncoder);
}

HRESULT CDSSaveGraph::SelectDefaultAudioEncoder() {
    return SelectDefaultEncoder(CLSID_AudioCompressorCategory, "IMA ADPCM", m_audioEncoder);
}

HRESULT CDSSaveGraph::GetSource(int which, IMultiGraphSource** source) {
    // which 0 selects video; any other value selects audio.
    return QuerySource(which == 0 ? m_videoSource.p : m_audioSource.p, source);
}

HRESULT CDSSaveGraph::SetOutput(const char* path, int withAudio) {
    // The path is only stored here; the next BuildGraph uses it.
    if (!path || std::strlen(path) > MaxPath)
        return E_INVALIDARG;
    m_withAudio = withAudio;
    m_path = path;
    return S_OK;
}

HRESULT CDSSaveGraph::SetEncVideoCallback(DXEncVideoCallback callback, void* user) {
    CComPtr<IEncVideoSorvalo> tap;
    const HRESULT hr = m_tap.QueryInterface(IID_IEncVideoSorvalo, &tap.p);
    // A tap without IEncVideoSorvalo returns the query's failure.
    return SUCCEEDED(hr) ? tap->SetCallback(callback, user) : hr;
}

} // namespace mavisto
