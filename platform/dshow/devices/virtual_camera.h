// A camera that needs no hardware: an analog capture device with a video decoder (TV standard,
// signal lock), a crossbar (tuner, composite and S-video into one decoder output), picture
// controls applied to its test picture, property pages, and a PCM audio pin.
#pragma once

#include "dshow/devices/live_source.h"
#include "dshow/devices/test_pattern.h"
#include "dshow/devices/virtual_audio.h"

#include <array>
#include <atomic>
#include <memory>

namespace zv::dshow {

constexpr GUID CLSID_VirtualCamera = guidLiteral("{2C4A9E61-7B1D-4F0A-8E35-5A0C9D7B1E44}");
constexpr GUID CLSID_VirtualCameraPropertyPage = guidLiteral("{2C4A9E62-7B1D-4F0A-8E35-5A0C9D7B1E44}");

class VirtualCamera;

class VirtualVideoPin : public LiveOutputPin, public IAMStreamConfig {
public:
    explicit VirtualVideoPin(VirtualCamera* camera);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // VFW_E_WRONG_STATE while connected; VFW_E_INVALIDMEDIATYPE for a type the camera cannot make.
    HRESULT SetFormat(AM_MEDIA_TYPE* type) noexcept override;
    HRESULT GetFormat(AM_MEDIA_TYPE** type) noexcept override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) noexcept override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) noexcept override;

    static constexpr LONG MaxWidth = 768;
    static constexpr LONG MaxHeight = 576;

protected:
    REFERENCE_TIME Period() override;
    HRESULT FillBuffer(IMediaSample* sample, LONGLONG index, REFERENCE_TIME now) override;

private:
    VirtualCamera* camera_;
    CMediaType format_; // under the filter lock
};

class VirtualCamera : public LiveSourceFilter,
                      public IAMVideoProcAmp,
                      public IAMAnalogVideoDecoder,
                      public IAMCrossbar,
                      public ISpecifyPropertyPages {
public:
    explicit VirtualCamera(bool withAudio = true);
    ~VirtualCamera() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;
    int GetPinCount() override { return audio_ ? 2 : 1; }
    CBasePin* GetPin(int index) override;

    // Brightness -100..100 (0), contrast 0..200 (100), hue -180..180 (0), saturation 0..200
    // (100), sharpness 0..15 (8); E_INVALIDARG outside the range, E_PROP_ID_UNSUPPORTED for others.
    HRESULT GetRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* defaultValue,
                     LONG* flags) noexcept override;
    HRESULT Set(LONG property, LONG value, LONG flags) noexcept override;
    HRESULT Get(LONG property, LONG* value, LONG* flags) noexcept override;

    HRESULT get_AvailableTVFormats(LONG* formats) noexcept override;
    HRESULT put_TVFormat(LONG format) noexcept override;
    HRESULT get_TVFormat(LONG* format) noexcept override;
    HRESULT get_HorizontalLocked(LONG* locked) noexcept override;
    HRESULT put_VCRHorizontalLocking(LONG locking) noexcept override;
    HRESULT get_VCRHorizontalLocking(LONG* locking) noexcept override;
    HRESULT get_NumberOfLines(LONG* lines) noexcept override;
    HRESULT put_OutputEnable(LONG enable) noexcept override;
    HRESULT get_OutputEnable(LONG* enable) noexcept override;

    // Inputs 0 tuner, 1 composite (routed at first), 2 S-video; output 0 the video decoder.
    HRESULT get_PinCounts(LONG* outputs, LONG* inputs) noexcept override;
    HRESULT CanRoute(LONG output, LONG input) noexcept override;
    HRESULT Route(LONG output, LONG input) noexcept override;
    HRESULT get_IsRoutedTo(LONG output, LONG* input) noexcept override;
    HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related,
                                LONG* physicalType) noexcept override;

    HRESULT GetPages(CAUUID* pages) noexcept override;

    // For tests: whether the decoder sees a signal.
    void setHorizontalLocked(bool locked) { locked_ = locked; }
    PictureControls pictureControls() const;

private:
    struct Control {
        LONG minimum, maximum, step, defaultValue;
    };
    static const std::array<Control, 5> Controls;

    VirtualVideoPin video_;
    std::unique_ptr<ToneOutputPin> audio_;
    std::array<std::atomic<LONG>, 5> values_;
    std::atomic<LONG> standard_{AnalogVideo_PAL_D};
    std::atomic<LONG> routed_{1};
    std::atomic<bool> locked_{true};
    std::atomic<LONG> vcrLocking_{0};
    std::atomic<LONG> outputEnabled_{OATRUE};
};

} // namespace zv::dshow
