/*
 * Builds a capture graph around one device filter. The device's video goes through an isp filter
 * into a video sinker, and its audio goes into an audio sinker. Picture, format, crossbar and
 * signal settings are passed to interfaces the graph builder finds from the device. BuildGraph
 * connects the sinkers, which GetSinker needs, and attaches the pseudo-colour task; TeardownGraph
 * detaches it before removing everything downstream of the sources. ConvertYUVtoRGB serialises
 * frame conversions under a lock.
 */
#include "graphs/cap_graph.h"

#include "com/task_memory.h"
#include "graphs/dev_enum.h"
#include "kernels/yuy2_to_rgb.h"

#include <array>
#include <cmath>
#include <limits>

namespace mavisto {
namespace {

// The display parameter index as a VideoProcAmpProperty (saturation and hue swap places).
constexpr std::array<LONG, 5> PictureControl = {VideoProcAmp_Brightness, VideoProcAmp_Contrast,
                                                VideoProcAmp_Saturation, VideoProcAmp_Hue,
                                                VideoProcAmp_Sharpness};

// Accepts the five indices of PictureControl, 0 to 4.
bool validControl(int index) {
    return index >= 0 && index < static_cast<int>(PictureControl.size());
}

// Color format codes are 0 for RGB24, 1 for RGB32 and 2 for every other subtype, so a UYVY device
// also reports 2.
int colorFormatOf(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_RGB24)
        return 0;
    if (subtype == MEDIASUBTYPE_RGB32)
        return 1;
    return 2;
}

// Any code other than 0 or 1 maps to YUY2, so writing back the 2 read from a non-YUY2 device
// selects YUY2.
const GUID& subtypeOf(int colorFormat) {
    return colorFormat == 0 ? MEDIASUBTYPE_RGB24 : colorFormat == 1 ? MEDIASUBTYPE_RGB32 : MEDIASUBTYPE_YUY2;
}

// The average frame time sits before the bitmap header in both kinds of video header.
REFERENCE_TIME* frameTimeOf(AM_MEDIA_TYPE& type) {
    // Returns null for formats without a bitmap header. Callers that went through GetCaptureFormat
    // have already ruled that case out.
    if (!bitmapHeader(type))
        return nullptr;
    return type.formattype == FORMAT_VideoInfo2
               ? &reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat)->AvgTimePerFrame
               : &reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame;
}

} // namespace

// Both sources start as the same device, so audio comes from the video device until
// SelectAudioDevice changes it. Only the device is added to the graph here; the isp filter and the
// sinkers are added in BuildGraph.
CDSCapGraph::CDSCapGraph(IBaseFilter* device) : m_videoSource(device), m_audioSource(device) {
    if (m_graph)
        m_graph->AddFilter(m_videoSource, u"VideoCap");
    m_ispFilter = NewIspFilter();
    m_pcolorTask = NewPColorTask();
    m_videoSinker = NewVideoSinker();
    m_audioSinker = NewAudioSinker();
    AddToRot(m_graph, &m_rotCookie);
}

CDSCapGraph::~CDSCapGraph() {
    m_audioSinker.Release();
    m_videoSinker.Release();
    m_pcolorTask.Release();
    m_ispFilter.Release();
    m_audioSource.Release();
    m_videoSource.Release();
}

HRESULT CDSCapGraph::BuildGraph() {
    m_graph->AddFilter(m_ispFilter, u"isp filter");
    m_graph->AddFilter(m_videoSinker, u"Video Sinker");
    m_graph->AddFilter(m_audioSinker, u"Audio Sinker");
    // First tries the capture pin with interleaved media, then any video output. Either route runs
    // through the isp filter into the video sinker.
    HRESULT video = m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, m_videoSource,
                                            m_ispFilter, m_videoSinker);
    if (FAILED(video))
        video = m_builder->RenderStream(nullptr, &MEDIATYPE_Video, m_videoSource, m_ispFilter, m_videoSinker);
    if (SUCCEEDED(video)) {
        // Makes the builder add the crossbars upstream of the device.
        for (const GUID* type : {&MEDIATYPE_AnalogVideo, &MEDIATYPE_AnalogAudio}) {
            CComPtr<IAMCrossbar> crossbar;
            m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, type, m_videoSource, IID_IAMCrossbar,
                                     reinterpret_cast<void**>(&crossbar));
        }
        // If the audio path will not render, only the audio sinker is dropped from the graph, and
        // video still decides the result.
        if (m_audioSource &&
            FAILED(m_builder->RenderStream(nullptr, &MEDIATYPE_Audio, m_audioSource, nullptr, m_audioSinker)))
            m_graph->RemoveFilter(m_audioSinker);
    }
    SetClock(1);
    if (FAILED(video))
        return video;
    CComPtr<IispFilter> isp;
    CComPtr<IispTask> pcolor;
    // The pseudo-colour task is attached only after video rendered. The result of AttachTask does
    // not change BuildGraph's return value.
    if (SUCCEEDED(GetIspFilter(&isp)) && SUCCEEDED(GetIspTask(2, &pcolor)))
        isp->AttachTask(pcolor);
    return video;
}

HRESULT CDSCapGraph::TeardownGraph() {
    CComPtr<IispFilter> isp;
    CComPtr<IispTask> pcolor;
    // The task is detached before the filters downstream of the sources, the isp filter among
    // them, are removed.
    if (SUCCEEDED(GetIspFilter(&isp)) && SUCCEEDED(GetIspTask(2, &pcolor)))
        isp->DetachTask(pcolor);
    RemoveDownstream(m_videoSource);
    RemoveDownstream(m_audioSource);
    return S_OK;
}

HRESULT CDSCapGraph::SelectAudioDevice(const DXDeviceInfo* info) {
    HRESULT hr = S_OK;
    // A shared device is still the video source, so it stays in the graph; only a separate audio
    // filter is removed.
    if (m_audioSource && m_audioSource.p != m_videoSource.p)
        hr = m_graph->RemoveFilter(m_audioSource);
    m_audioSource.Release();
    if (!info) {
        // Null info returns audio to the video device, and the result of the removal is returned.
        m_audioSource = m_videoSource;
        return hr;
    }
    // If no filter is found, m_audioSource stays empty, so a later BuildGraph renders no audio.
    hr = FindDeviceFilter(CLSID_AudioInputDeviceCategory, info->index, info->name, &m_audioSource);
    if (m_audioSource)
        return m_graph->AddFilter(m_audioSource, u"Audio source");
    return hr;
}

HRESULT CDSCapGraph::GetSinker(int which, IMultiGraphSinker** sinker) {
    IBaseFilter* filter = which == 0 ? m_videoSinker.p : m_audioSinker.p;
    CComPtr<IPin> input;
    CComPtr<IPin> peer;
    // A sinker is handed out only while its first input pin is connected. which 0 selects video,
    // and any other value selects audio.
    if (!filter || GetFilterPin(filter, PINDIR_INPUT, 0, &input) != S_OK || input->ConnectedTo(&peer) != S_OK)
        return VFW_E_NOT_CONNECTED;
    return filter->QueryInterface(IID_IMultiGraphSinker, reinterpret_cast<void**>(sinker));
}

HRESULT CDSCapGraph::GetIspFilter(IispFilter** filter) {
    return m_ispFilter.QueryInterface(IID_IispFilter, filter);
}

HRESULT CDSCapGraph::GetIspTask(int number, IispTask** task) {
    if (number != 2)
        return E_UNEXPECTED;
    return m_pcolorTask.QueryInterface(IID_IispTask, task);
}

HRESULT CDSCapGraph::EnableDeinterlace(int mode) {
    if (!m_ispFilter)
        return E_UNEXPECTED;
    CComPtr<IDeinterlaceControl> control;
    const HRESULT hr = m_ispFilter.QueryInterface(IID_IDeinterlaceControl, &control.p);
    return SUCCEEDED(hr) ? control->Enable(mode) : hr;
}

HRESULT CDSCapGraph::EnableDenoise(int value) {
    if (!m_ispFilter)
        return E_UNEXPECTED;
    CComPtr<IDenoiseControl> control;
    const HRESULT hr = m_ispFilter.QueryInterface(IID_IDenoiseControl, &control.p);
    return SUCCEEDED(hr) ? control->Enable(value) : hr;
}

template <class Interface>
HRESULT CDSCapGraph::FindDeviceInterface(const IID& iid, CComPtr<Interface>& found) {
    // Searches from the video source in any pin category and media type, so interfaces on the
    // device, its pins or its neighbouring filters can be found.
    return m_builder->FindInterface(nullptr, nullptr, m_videoSource, iid, reinterpret_cast<void**>(&found));
}

HRESULT CDSCapGraph::GetCaptureFormat(CComPtr<IAMStreamConfig>& config, OwnedMediaType& type) {
    HRESULT hr = FindDeviceInterface(IID_IAMStreamConfig, config);
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE* current = nullptr;
    hr = config->GetFormat(&current);
    if (FAILED(hr))
        return hr;
    // Ownership of the type from GetFormat passes to type, so it is freed on every return below.
    type.reset(current);
    // Formats without a bitmap header are refused, which lets callers read the header and the
    // frame time without null checks.
    return bitmapHeader(*type) ? hr : VFW_E_INVALIDMEDIATYPE;
}

HRESULT CDSCapGraph::GetVideoPara(int* tvFormat, int* colorFormat, int* width, int* height,
                                  float* framesPerSecond) {
    CComPtr<IAMAnalogVideoDecoder> decoder;
    LONG standard = 0;
    // The TV standard is optional: without a decoder interface, tvFormat keeps its value.
    if (SUCCEEDED(FindDeviceInterface(IID_IAMAnalogVideoDecoder, decoder)) &&
        SUCCEEDED(decoder->get_TVFormat(&standard)))
        *tvFormat = standard;
    CComPtr<IAMStreamConfig> config;
    OwnedMediaType type;
    const HRESULT hr = GetCaptureFormat(config, type);
    if (FAILED(hr))
        return hr;
    const BITMAPINFOHEADER* header = bitmapHeader(*type);
    *width = header->biWidth;
    *height = header->biHeight;
    const REFERENCE_TIME frameTime = *frameTimeOf(*type);
    *framesPerSecond = frameTime > 0 ? static_cast<float>(10'000'000LL / frameTime) : 0.0f;
    *colorFormat = colorFormatOf(type->subtype);
    return hr;
}

HRESULT CDSCapGraph::SetVideoPara(int tvFormat, int colorFormat, int width, int height,
                                  float framesPerSecond) {
    // The frame time must be a positive 64-bit count of 100 ns units.
    const double frameTime = 10'000'000.0 / framesPerSecond;
    // The negated comparisons also refuse NaN. Zero fps makes frameTime infinite, and any frame
    // time beyond the 64-bit range is refused as well. For example, 25 fps stores 400000.
    if (!(framesPerSecond > 0.0f) || !std::isfinite(framesPerSecond) ||
        !(frameTime < static_cast<double>(std::numeric_limits<REFERENCE_TIME>::max())))
        return E_INVALIDARG;
    CComPtr<IAMAnalogVideoDecoder> decoder;
    // The standard is set before the format, and a device without a decoder interface skips this
    // step.
    if (SUCCEEDED(FindDeviceInterface(IID_IAMAnalogVideoDecoder, decoder)))
        decoder->put_TVFormat(tvFormat);
    CComPtr<IAMStreamConfig> config;
    OwnedMediaType type;
    const HRESULT hr = GetCaptureFormat(config, type);
    if (FAILED(hr))
        return hr;
    BITMAPINFOHEADER* header = bitmapHeader(*type);
    header->biWidth = width;
    header->biHeight = height;
    *frameTimeOf(*type) = static_cast<REFERENCE_TIME>(frameTime);
    type->subtype = subtypeOf(colorFormat);
    // Only width, height, frame time and subtype change; the other fields of the current format
    // are sent back as they were read.
    return config->SetFormat(type.get());
}

HRESULT CDSCapGraph::GetDisplayParaRange(int index, int* minimum, int* maximum, int* step, int* defaultValue,
                                         int* flags) {
    // Non-null outputs are written on every path, with 0 when the index is invalid or no amplifier
    // interface is found.
    LONG values[5] = {};
    HRESULT hr = E_INVALIDARG;
    if (validControl(index)) {
        CComPtr<IAMVideoProcAmp> amp;
        hr = FindDeviceInterface(IID_IAMVideoProcAmp, amp);
        if (SUCCEEDED(hr))
            hr = amp->GetRange(PictureControl[index], &values[0], &values[1], &values[2], &values[3],
                               &values[4]);
    }
    // Null pointers are skipped, so a caller may ask for any subset of the five values.
    int* outputs[] = {minimum, maximum, step, defaultValue, flags};
    for (int i = 0; i < 5; ++i)
        if (outputs[i])
            *outputs[i] = values[i];
    return hr;
}

HRESULT CDSCapGraph::GetDisplayPara(int index, int* value, int* flags) {
    if (!validControl(index))
        return E_INVALIDARG;
    CComPtr<IAMVideoProcAmp> amp;
    HRESULT hr = FindDeviceInterface(IID_IAMVideoProcAmp, amp);
    if (FAILED(hr))
        return hr;
    LONG current = 0;
    LONG currentFlags = 0;
    hr = amp->Get(PictureControl[index], &current, &currentFlags);
    // Value and flags are written even when Get fails.
    if (value)
        *value = current;
    if (flags)
        *flags = currentFlags;
    return hr;
}

HRESULT CDSCapGraph::SetDisplayPara(int index, int value, int flags) {
    if (!validControl(index))
        return E_INVALIDARG;
    CComPtr<IAMVideoProcAmp> amp;
    const HRESULT hr = FindDeviceInterface(IID_IAMVideoProcAmp, amp);
    return FAILED(hr) ? hr : amp->Set(PictureControl[index], value, flags);
}

template <class Visit>
HRESULT CDSCapGraph::ForEachDecoderInput(CComPtr<IAMCrossbar>& crossbar, Visit visit) {
    HRESULT hr = FindDeviceInterface(IID_IAMCrossbar, crossbar);
    if (FAILED(hr))
        return hr;
    LONG outputs = 0;
    LONG inputs = 0;
    crossbar->get_PinCounts(&outputs, &inputs);
    for (LONG output = 0; output < outputs; ++output) {
        LONG related = 0;
        LONG type = 0;
        // Only crossbar outputs of the video decoder type are considered. Each input that can
        // route to such an output is passed to visit, in pin order.
        if (FAILED(crossbar->get_CrossbarPinInfo(FALSE, output, &related, &type)) ||
            type != PhysConn_Video_VideoDecoder)
            continue;
        for (LONG input = 0; input < inputs; ++input) {
            if (FAILED(crossbar->CanRoute(output, input)))
                continue;
            // hr becomes S_OK once any routable pair is seen. With no such pair, the FindInterface
            // result is returned.
            hr = S_OK;
            // When visit returns false, the whole walk stops early.
            if (!visit(output, input))
                return hr;
        }
    }
    return hr;
}

HRESULT CDSCapGraph::GetVideoSources(int* currentInput, int* inputTypes, std::uint8_t* count) {
    // Refuses a call that asks for nothing, and a type list without count, which carries the
    // list's capacity.
    if ((!currentInput && !inputTypes && !count) || (inputTypes && !count))
        return E_INVALIDARG;
    CComPtr<IAMCrossbar> crossbar;
    int counted = 0;
    LONG lastOutput = -1;
    const HRESULT hr = ForEachDecoderInput(crossbar, [&](LONG output, LONG input) {
        // The routed input is read once per decoder output; with several outputs, the last one
        // wins.
        if (currentInput && output != lastOutput) {
            LONG routed = 0;
            if (SUCCEEDED(crossbar->get_IsRoutedTo(output, &routed)))
                *currentInput = routed;
        }
        lastOutput = output;
        // Pairs beyond the capacity are counted but not stored.
        if (inputTypes && counted < *count) {
            LONG related = 0;
            LONG type = 0;
            crossbar->get_CrossbarPinInfo(TRUE, input, &related, &type);
            inputTypes[counted] = type;
        }
        ++counted;
        return true;
    });
    // count reports the total only when no type list is given; with a list, it keeps the capacity.
    if (!inputTypes && count && SUCCEEDED(hr))
        *count = static_cast<std::uint8_t>(counted);
    return hr;
}

HRESULT CDSCapGraph::SetVideoSource(int input) {
    CComPtr<IAMCrossbar> crossbar;
    HRESULT routed = E_INVALIDARG;
    int number = 0;
    const HRESULT hr = ForEachDecoderInput(crossbar, [&](LONG output, LONG candidate) {
        // input counts the pairs from 1 in walk order. Input 1 routes the first pair, while 0 or a
        // number past the last pair leaves E_INVALIDARG.
        if (++number != input)
            return true;
        routed = crossbar->Route(output, candidate);
        return false;
    });
    return FAILED(hr) ? hr : routed;
}

HRESULT CDSCapGraph::GetSignalPresent(int* present) {
    *present = 1;
    CComPtr<IAMAnalogVideoDecoder> decoder;
    HRESULT hr = FindDeviceInterface(IID_IAMAnalogVideoDecoder, decoder);
    if (FAILED(hr))
        return hr;
    // Decoders answer OATRUE (-1) for a locked signal: present is 1 or 0, as "cannot tell" is 1.
    LONG locked = 0;
    hr = decoder->get_HorizontalLocked(&locked);
    if (SUCCEEDED(hr))
        *present = locked != 0 ? 1 : 0;
    return hr;
}

HRESULT CDSCapGraph::HasAudio(int* hasAudio) {
    *hasAudio = 0;
    if (!m_videoSource)
        return E_UNEXPECTED;
    CComPtr<IPin> pin;
    // Audio counts only if the video device itself has an output pin with audio media, in any
    // category.
    const HRESULT hr =
        m_builder->FindPin(m_videoSource, PINDIR_OUTPUT, nullptr, &MEDIATYPE_Audio, FALSE, 0, &pin);
    if (SUCCEEDED(hr))
        *hasAudio = 1;
    return hr;
}

HRESULT CDSCapGraph::ShowDeviceAttr() {
    CComPtr<ISpecifyPropertyPages> pages;
    HRESULT hr = m_videoSource.QueryInterface(IID_ISpecifyPropertyPages, &pages.p);
    if (FAILED(hr))
        return hr;
    CAUUID list{};
    hr = pages->GetPages(&list);
    if (FAILED(hr))
        return hr;
    // The page list is task memory owned by the caller, so it is freed here.
    CoTaskMemFree(list.pElems);
    return hr;
}

int CDSCapGraph::ConvertYUVtoRGB(const std::uint8_t* yuy2, std::uint8_t* rgb, int width, int height,
                                 bool flip, bool invert) {
    // Argument checks come first and need no lock; only the conversion itself runs under
    // m_conversionLock. The result is a status code, kConvertOk on success, not an HRESULT.
    const int status = CheckConvertYUVtoRGB(yuy2, rgb, width, height);
    if (status != kConvertOk)
        return status;
    CAutoLock lock(&m_conversionLock);
    return ConvertYuy2Frame(yuy2, rgb, width, height, flip, invert);
}

} // namespace mavisto
