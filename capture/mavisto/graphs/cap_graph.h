// The capture graph of a device: its source into the isp filter and the video sinker, its audio
// into the audio sinker, and the device controls behind the exports.
#pragma once

#include "graphs/ds_graph.h"
#include "graphs/filter_parts.h"

#include <memory>

namespace mavisto {

class CDSCapGraph : public CDSGraph {
public:
    explicit CDSCapGraph(IBaseFilter* device);
    ~CDSCapGraph() override;

    HRESULT BuildGraph() override;
    HRESULT TeardownGraph() override;
    // Null: back to the device's own audio. Only while the graph is stopped.
    virtual HRESULT SelectAudioDevice(const DXDeviceInfo* info);
    // which 0: the video sinker, else the audio sinker; only while the graph is built.
    virtual HRESULT GetSinker(int which, IMultiGraphSinker** sinker);
    virtual HRESULT GetIspFilter(IispFilter** filter);
    // Task 2: the pseudo-colour task; others E_UNEXPECTED.
    virtual HRESULT GetIspTask(int number, IispTask** task);

    HRESULT EnableDeinterlace(int mode);
    HRESULT EnableDenoise(int value);
    HRESULT GetVideoPara(int* tvFormat, int* colorFormat, int* width, int* height, float* framesPerSecond);
    HRESULT SetVideoPara(int tvFormat, int colorFormat, int width, int height, float framesPerSecond);
    HRESULT GetDisplayParaRange(int index, int* minimum, int* maximum, int* step, int* defaultValue,
                                int* flags);
    HRESULT GetDisplayPara(int index, int* value, int* flags);
    HRESULT SetDisplayPara(int index, int value, int flags);
    HRESULT GetVideoSources(int* currentInput, int* inputTypes, std::uint8_t* count);
    HRESULT SetVideoSource(int input);
    HRESULT GetSignalPresent(int* present);
    HRESULT HasAudio(int* hasAudio);
    HRESULT ShowDeviceAttr();
    // 0, or -1 (null buffer), -2 (size not positive), -3 (too wide), -4 (too high).
    int ConvertYUVtoRGB(const std::uint8_t* yuy2, std::uint8_t* rgb, int width, int height, bool flip,
                        bool invert);

private:
    struct MediaTypeDeleter {
        void operator()(AM_MEDIA_TYPE* type) const { DeleteMediaType(type); }
    };
    using OwnedMediaType = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter>;
    // The device's capture format with a bitmap header, and its stream configuration.
    HRESULT GetCaptureFormat(CComPtr<IAMStreamConfig>& config, OwnedMediaType& type);
    template <class Interface>
    HRESULT FindDeviceInterface(const IID& iid, CComPtr<Interface>& found);
    // Calls visit(output, input) for every input the crossbar can route to a decoder output, in
    // order, until it returns false; the interface search's result, or S_OK once an input was seen.
    template <class Visit>
    HRESULT ForEachDecoderInput(CComPtr<IAMCrossbar>& crossbar, Visit visit);

    CComPtr<IBaseFilter> m_videoSource;
    CComPtr<IBaseFilter> m_audioSource;
    CComPtr<IBaseFilter> m_ispFilter;
    CComPtr<IUnknown> m_pcolorTask;
    CComPtr<IBaseFilter> m_videoSinker;
    CComPtr<IBaseFilter> m_audioSinker;
    CCritSec m_conversionLock;
};

} // namespace mavisto
