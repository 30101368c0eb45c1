// The isp filter of every capture graph: deinterlaces (one or two progressive frames per interlaced
// frame), reduces noise and runs the attached image-processing tasks on every frame it passes on.
#pragma once

#include "com/bstr.h"
#include "dshow/base/persist_stream.h"
#include "dshow/base/transform.h"
#include "filters/isp_task_list.h"
#include "kernels/adaptive_noise.h"
#include "kernels/deinterlace_info.h"
#include "kernels/deinterlace_methods.h"
#include "kernels/method_plugin.h"
#include "kernels/mocomp.h"
#include "mavisto/deinterlace_control.h"

#include <array>
#include <memory>

namespace mavisto {

class CDeinterlaceFilter;

// Asks upstream for 6 aligned buffers and learns from the granted count how many earlier frames the
// filter may keep.
class CDeinterlaceInputPin : public CTransformInputPin {
public:
    CDeinterlaceInputPin(CDeinterlaceFilter* filter, HRESULT* hr);

    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) noexcept override;
    // At least 3 buffers, 8-byte alignment and the connection's sample size.
    HRESULT GetAllocator(IMemAllocator** allocator) noexcept override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) noexcept override;

private:
    void LearnHistoryDepth(IMemAllocator* allocator);
    CDeinterlaceFilter* filter_;
};

// The two Enable methods of the control interfaces share a signature; these parts tell them apart.
struct DeinterlaceControlPart : IDeinterlaceControl {
    HRESULT Enable(int type) noexcept final { return EnableDeinterlace(type); }
    virtual HRESULT EnableDeinterlace(int type) noexcept = 0;

protected:
    ~DeinterlaceControlPart() = default;
};
struct DenoiseControlPart : IDenoiseControl {
    HRESULT Enable(int value) noexcept final { return EnableDenoise(value); }
    virtual HRESULT EnableDenoise(int value) noexcept = 0;

protected:
    ~DenoiseControlPart() = default;
};

class CDeinterlaceFilter : public CTransformFilter,
                           public IDeinterlace2,
                           public IispFilter,
                           public DeinterlaceControlPart,
                           public DenoiseControlPart,
                           public CPersistStream {
public:
    explicit CDeinterlaceFilter(const WCHAR* name, HRESULT* hr = nullptr);
    ~CDeinterlaceFilter() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;
    HRESULT GetClassID(CLSID* clsid) noexcept override { return CBaseFilter::GetClassID(clsid); }

    CBasePin* GetPin(int index) override;
    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;

    // Video whose subtype agrees with its bit count: RGB24 (24), RGB32 (32), RGB8 (8) or YUY2 (16),
    // and not one field per sample.
    static bool CheckTransformFormat(const CMediaType& type);

    // IDeinterlace, IDeinterlace2
    HRESULT GetMode(int* mode) noexcept override;
    HRESULT SetMode(int mode) noexcept override;
    HRESULT GetFieldOrder(VARIANT_BOOL* oddFirst) noexcept override;
    HRESULT SetFieldOrder(VARIANT_BOOL oddFirst) noexcept override;
    HRESULT GetPluginName(BSTR* name) noexcept override;
    HRESULT SetPluginName(BSTR name) noexcept override;
    HRESULT GetDoubleRate(VARIANT_BOOL* doubleRate) noexcept override;
    HRESULT SetDoubleRate(VARIANT_BOOL doubleRate) noexcept override;

    // IispFilter
    HRESULT AttachTask(IispTask* task) noexcept override;
    HRESULT DetachTask(IispTask* task) noexcept override;

    // IDeinterlaceControl, IDenoiseControl
    HRESULT EnableDeinterlace(int type) noexcept override;
    HRESULT EnableDenoise(int value) noexcept override;

    static constexpr int DefaultMode = kModeMoComp;
    static constexpr const char16_t* DefaultPluginName = u"di_moComp";
    static constexpr std::int32_t SettingsFormatVersion = 120;

protected:
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override;

private:
    friend class CDeinterlaceInputPin;
    void SetHistoryDepth(LONG buffers);

    HRESULT ProcessSample(IMediaSample* input);
    // Produces one output frame for the field just pushed; false when no output buffer came.
    bool ProduceFrame(IMediaSample* input, bool firstField, bool timed, bool mediaTimes, REFERENCE_TIME start,
                      REFERENCE_TIME stop);
    // An output buffer with the input's flags and times.
    HRESULT PrepareOutputSample(ComPtr<IMediaSample>& output);
    HRESULT DeliverThroughTasks(IMediaSample* sample);
    void RunMethod(int mode);
    void UpdateOutputPitch(const AM_MEDIA_TYPE& type);
    void KeepInHistory(IMediaSample* input);
    void CreatePluginHost();
    void DestroyPluginHost();
    HRESULT ReadPluginName(IStream* stream);

    // Settings
    CCritSec settingsLock_;
    int enabled_ = 1;
    int mode_ = DefaultMode;
    int oddFieldFirst_ = 1;
    int doubleRate_ = 0;
    zv::com::Bstr pluginName_{DefaultPluginName};
    int denoise_ = 0;
    int historyDepth_ = 2;

    // Streaming state, under the settings lock
    std::array<ComPtr<IMediaSample>, 2> history_; // earlier input samples, newest first
    DeinterlaceBlock block_;
    int fieldCount_ = 0;
    LONGLONG mediaTimes_[2] = {1, 2};
    std::unique_ptr<MethodPluginHost> pluginHost_;
    std::unique_ptr<DenoiseHost> denoiseHost_;
    CMoComp moComp_;
    CAdaptiveNoise noise_;

    IspTaskList tasks_;
};

} // namespace mavisto
