// A V4L2 capture device as a capture filter: mmap streaming of YUYV (YUY2) or BGR24 (RGB24,
// rows turned bottom-up), the frame interval and size through IAMStreamConfig, the picture
// controls, TV standards and signal lock of the current input, and the inputs as a crossbar.
// A device that disappears while streaming ends the stream with EC_ERRORABORT.
#pragma once

#include "dshow/devices/live_source.h"
#include "dshow/devices/v4l2_io.h"

#include <linux/videodev2.h>
#include <mutex>
#include <vector>

namespace zv::dshow {

constexpr GUID CLSID_V4l2Camera = guidLiteral("{2C4A9E63-7B1D-4F0A-8E35-5A0C9D7B1E44}");

class V4l2Camera;

class V4l2VideoPin : public LiveOutputPin, public IAMStreamConfig {
public:
    explicit V4l2VideoPin(V4l2Camera* camera);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // Maps the device's buffers and starts streaming / stops and unmaps them.
    HRESULT Active() override;
    HRESULT Inactive() override;

    HRESULT SetFormat(AM_MEDIA_TYPE* type) noexcept override;
    HRESULT GetFormat(AM_MEDIA_TYPE** type) noexcept override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) noexcept override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) noexcept override;

protected:
    REFERENCE_TIME Period() override;
    HRESULT FillBuffer(IMediaSample* sample, LONGLONG index, REFERENCE_TIME now) override;
    bool PacesItself() override { return true; }

private:
    struct Buffer {
        void* address;
        std::size_t length;
    };
    // The device's current format as a media type (VFW_E_INVALIDMEDIATYPE for other pixel formats).
    HRESULT currentType(CMediaType& type);
    void releaseBuffers();

    V4l2Camera* camera_;
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
};

class V4l2Camera : public LiveSourceFilter,
                   public IAMVideoProcAmp,
                   public IAMAnalogVideoDecoder,
                   public IAMCrossbar {
public:
    explicit V4l2Camera(std::unique_ptr<V4l2Io> device);
    ~V4l2Camera() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &video_ : nullptr; }

    HRESULT GetRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* defaultValue,
                     LONG* flags) noexcept override;
    HRESULT Set(LONG property, LONG value, LONG flags) noexcept override;
    HRESULT Get(LONG property, LONG* value, LONG* flags) noexcept override;

    HRESULT get_AvailableTVFormats(LONG* formats) noexcept override;
    HRESULT put_TVFormat(LONG format) noexcept override;
    HRESULT get_TVFormat(LONG* format) noexcept override;
    HRESULT get_HorizontalLocked(LONG* locked) noexcept override;
    HRESULT put_VCRHorizontalLocking(LONG) noexcept override { return E_NOTIMPL; }
    HRESULT get_VCRHorizontalLocking(LONG*) noexcept override { return E_NOTIMPL; }
    HRESULT get_NumberOfLines(LONG* lines) noexcept override;
    HRESULT put_OutputEnable(LONG) noexcept override { return E_NOTIMPL; }
    HRESULT get_OutputEnable(LONG*) noexcept override { return E_NOTIMPL; }

    HRESULT get_PinCounts(LONG* outputs, LONG* inputs) noexcept override;
    HRESULT CanRoute(LONG output, LONG input) noexcept override;
    HRESULT Route(LONG output, LONG input) noexcept override;
    HRESULT get_IsRoutedTo(LONG output, LONG* input) noexcept override;
    HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related,
                                LONG* physicalType) noexcept override;

    // An ioctl under the device lock: S_OK, or the errno as a result.
    HRESULT control(unsigned long request, void* argument);
    V4l2Io& device() { return *device_; }

private:
    HRESULT currentInput(v4l2_input& input);
    std::vector<v4l2_input> inputs();

    std::mutex deviceMutex_;
    std::unique_ptr<V4l2Io> device_;
    V4l2VideoPin video_;
};

// The video capture devices present (/dev/video0 to /dev/video63), for the device enumerator.
struct V4l2DeviceInfo {
    std::string path;
    std::u16string name;
};
std::vector<V4l2DeviceInfo> findV4l2Cameras();

// Standards in both numberings.
LONG analogStandardsOf(v4l2_std_id standards);
v4l2_std_id v4l2StandardOf(LONG analogStandard);

} // namespace zv::dshow
