/*
 * Implements the hardware-free camera: a video pin that draws a test picture in one chosen format,
 * and a filter that answers the analog-capture interfaces from state held in atomics. The pin's
 * format_ starts as capability 0 (720x576 YUY2 at the PAL frame time). SetFormat, allowed only
 * while unconnected, replaces it with a normalised type, and connecting then accepts only that
 * type. While streaming, the pin reads the connection type and the camera's picture controls to
 * draw each frame. The standard, route and lock values are only stored and reported; only
 * brightness, contrast, hue and saturation reach the picture.
 */
#include "dshow/devices/virtual_camera.h"

#include "com/task_memory.h"

#include <cstring>

namespace zv::dshow {
namespace {

// 100 ns units: 400000 is 25 frames per second, and 333667 is about 29.97.
constexpr REFERENCE_TIME PalFrame = 400'000;
constexpr REFERENCE_TIME NtscFrame = 333'667;

struct Capability {
    LONG width, height;
    REFERENCE_TIME frameTime;
    LONG standard;
};
// Index i in the capability list uses size i / 2 and subtype i % 2. So 0 is 720x576 YUY2, 1 is
// 720x576 RGB24, and 9 is 320x240 RGB24.
constexpr Capability Sizes[] = {
    {720, 576, PalFrame, AnalogVideo_PAL_D},   {720, 480, NtscFrame, AnalogVideo_NTSC_M},
    {640, 480, PalFrame, AnalogVideo_PAL_D},   {352, 288, PalFrame, AnalogVideo_PAL_D},
    {320, 240, NtscFrame, AnalogVideo_NTSC_M},
};
const GUID* const Subtypes[] = {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB24};
// 5 sizes times 2 subtypes gives 10.
constexpr int CapabilityCount = std::size(Sizes) * std::size(Subtypes);

// put_TVFormat accepts exactly one of these bits.
constexpr LONG Standards =
    AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_PAL_D | AnalogVideo_PAL_I | AnalogVideo_SECAM_D;

// index must be in 0..CapabilityCount-1; it is not checked here.
CMediaType capabilityType(int index) {
    const Capability& size = Sizes[index / std::size(Subtypes)];
    return videoMediaType(*Subtypes[index % std::size(Subtypes)], size.width, size.height, size.frameTime);
}

// The camera's own form of a requested type: its size, subtype and frame time with the bit
// count, compression and image size that go with them. False when the camera cannot make it.
bool normalise(const AM_MEDIA_TYPE& requested, CMediaType& made) {
    if (requested.majortype != MEDIATYPE_Video || !hasValidFormat(requested))
        return false;
    if (requested.subtype != MEDIASUBTYPE_YUY2 && requested.subtype != MEDIASUBTYPE_RGB24)
        return false;
    const BITMAPINFOHEADER* header = bitmapHeader(requested);
    // Width must be even and within 16..MaxWidth, height within 16..MaxHeight. A negative
    // (top-down) height therefore fails.
    if (!header || header->biWidth < 16 || header->biWidth % 2 ||
        header->biWidth > VirtualVideoPin::MaxWidth || header->biHeight < 16 ||
        header->biHeight > VirtualVideoPin::MaxHeight)
        return false;
    REFERENCE_TIME frameTime = averageTimePerFrame(requested);
    // This allows 1 ms to 1 s per frame, that is, 1000 down to 1 frame per second.
    if (frameTime < 10'000 || frameTime > 10'000'000)
        return false;
    // Only subtype, size and frame time are carried over; everything else in the requested format
    // block is dropped.
    made = videoMediaType(requested.subtype, header->biWidth, header->biHeight, frameTime);
    return true;
}

} // namespace

// The video pin

VirtualVideoPin::VirtualVideoPin(VirtualCamera* camera)
    : LiveOutputPin(u"virtual camera video", camera, u"Capture"), camera_(camera),
      format_(capabilityType(0)) {}

// The pin itself serves IAMStreamConfig; other interfaces go to the base pin.
HRESULT VirtualVideoPin::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IAMStreamConfig)
        return GetInterface(static_cast<IAMStreamConfig*>(this), object);
    return LiveOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT VirtualVideoPin::CheckMediaType(const CMediaType* type) {
    CAutoLock lock(m_pLock);
    // Only an exact match with format_ connects. The lock keeps SetFormat from replacing format_
    // during the comparison.
    return *type == format_ ? S_OK : S_FALSE;
}

HRESULT VirtualVideoPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    CAutoLock lock(m_pLock);
    *type = format_;
    return S_OK;
}

HRESULT VirtualVideoPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // Three buffers, each sized from the connected type, so a larger frame gets larger buffers.
    return RequestBuffers(allocator, request, 3, static_cast<LONG>(m_mt.GetSampleSize()));
}

HRESULT VirtualVideoPin::SetFormat(AM_MEDIA_TYPE* type) noexcept {
    if (!type)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // format_ governs only new connections, so refusing here keeps the offered type and the
    // connected one from differing.
    if (IsConnected())
        return VFW_E_WRONG_STATE;
    CMediaType made;
    // On rejection, format_ keeps its previous value.
    if (!normalise(*type, made))
        return VFW_E_INVALIDMEDIATYPE;
    format_ = made;
    return S_OK;
}

HRESULT VirtualVideoPin::GetFormat(AM_MEDIA_TYPE** type) noexcept {
    if (!type)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *type = CreateMediaType(&format_);
    // The caller gets its own copy; null means the allocation failed.
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT VirtualVideoPin::GetNumberOfCapabilities(int* count, int* size) noexcept {
    if (!count || !size)
        return E_POINTER;
    *count = CapabilityCount;
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT VirtualVideoPin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) noexcept {
    if (!type || !caps)
        return E_POINTER;
    // An index past the table is S_FALSE, not an error.
    if (index < 0 || index >= CapabilityCount)
        return S_FALSE;
    const CMediaType made = capabilityType(index);
    const Capability& size = Sizes[index / std::size(Subtypes)];
    VIDEO_STREAM_CONFIG_CAPS info{};
    info.guid = FORMAT_VideoInfo;
    info.VideoStandard = static_cast<ULONG>(size.standard);
    info.InputSize = {size.width, size.height};
    // No cropping: the input size is the only crop size.
    info.MinCroppingSize = info.MaxCroppingSize = info.InputSize;
    info.CropGranularityX = info.CropGranularityY = info.CropAlignX = info.CropAlignY = 1;
    // These limits repeat the checks in normalise. SetFormat therefore accepts any even width and
    // height in range and any frame time from 1 ms to 1 s, not just the listed sizes.
    info.MinOutputSize = {16, 16};
    info.MaxOutputSize = {MaxWidth, MaxHeight};
    info.OutputGranularityX = 2;
    info.OutputGranularityY = 1;
    info.MinFrameInterval = 10'000;
    info.MaxFrameInterval = 10'000'000;
    // caps is filled even when creating the media type below fails.
    std::memcpy(caps, &info, sizeof info);
    *type = CreateMediaType(&made);
    return *type ? S_OK : E_OUTOFMEMORY;
}

// The streaming thread runs only while connected and active, when the connection type stays put:
// it reads it without the filter lock, which Stop holds while it waits for the thread.
REFERENCE_TIME VirtualVideoPin::Period() {
    // A 400000 frame time gives one buffer every 40 ms.
    return averageTimePerFrame(m_mt);
}

HRESULT VirtualVideoPin::FillBuffer(IMediaSample* sample, LONGLONG index, REFERENCE_TIME) {
    const BITMAPINFOHEADER* header = bitmapHeader(m_mt);
    const FrameLayout layout{header->biWidth, header->biHeight, averageTimePerFrame(m_mt)};
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG bytes = static_cast<LONG>(m_mt.GetSampleSize());
    // A sample smaller than one frame is refused rather than written past its end.
    if (sample->GetSize() < bytes)
        return VFW_E_BUFFER_OVERFLOW;
    // Any subtype other than RGB24 is drawn as YUY2, the only other one normalise and the
    // capabilities allow.
    if (m_mt.subtype == MEDIASUBTYPE_RGB24)
        drawTestFrameRgb24(data, layout, index, camera_->pictureControls());
    else
        drawTestFrameYuy2(data, layout, index, camera_->pictureControls());
    sample->SetActualDataLength(bytes);
    sample->SetSyncPoint(TRUE);
    return S_OK;
}

// The camera

const std::array<VirtualCamera::Control, 5> VirtualCamera::Controls{{
    {-100, 100, 1, 0}, // brightness
    {0, 200, 1, 100},  // contrast
    {-180, 180, 1, 0}, // hue
    {0, 200, 1, 100},  // saturation
    {0, 15, 1, 8},     // sharpness
}};

VirtualCamera::VirtualCamera(bool withAudio)
    : LiveSourceFilter(u"Virtual camera", CLSID_VirtualCamera), video_(this) {
    // The tone pin exists only when asked for; without it the filter has one pin.
    if (withAudio)
        audio_ = std::make_unique<ToneOutputPin>(this, u"Audio");
    // values_ holds atomics, which the member list cannot fill from the table, so each starts at
    // its control's default here.
    for (std::size_t i = 0; i < Controls.size(); ++i)
        values_[i] = Controls[i].defaultValue;
}

VirtualCamera::~VirtualCamera() = default;

// The filter object itself serves each extra interface; the cast selects the matching base.
HRESULT VirtualCamera::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IAMVideoProcAmp)
        return GetInterface(static_cast<IAMVideoProcAmp*>(this), object);
    if (iid == IID_IAMAnalogVideoDecoder)
        return GetInterface(static_cast<IAMAnalogVideoDecoder*>(this), object);
    if (iid == IID_IAMCrossbar)
        return GetInterface(static_cast<IAMCrossbar*>(this), object);
    if (iid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return LiveSourceFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* VirtualCamera::GetPin(int index) {
    if (index == 0)
        return &video_;
    // Index 1 is the audio pin, null when the camera was built without audio.
    return index == 1 ? audio_.get() : nullptr;
}

// Sharpness is stored and reported but not passed on to the picture.
PictureControls VirtualCamera::pictureControls() const {
    return {values_[VideoProcAmp_Brightness], values_[VideoProcAmp_Contrast], values_[VideoProcAmp_Hue],
            values_[VideoProcAmp_Saturation]};
}

HRESULT VirtualCamera::GetRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* defaultValue,
                                LONG* flags) noexcept {
    if (!minimum || !maximum || !step || !defaultValue || !flags)
        return E_POINTER;
    // The property number indexes both Controls and values_, so the table must stay in
    // VideoProcAmp property order. The check keeps the index within its five entries.
    if (property < 0 || property >= static_cast<LONG>(Controls.size()))
        return E_PROP_ID_UNSUPPORTED;
    const Control& control = Controls[static_cast<std::size_t>(property)];
    *minimum = control.minimum;
    *maximum = control.maximum;
    *step = control.step;
    *defaultValue = control.defaultValue;
    *flags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

HRESULT VirtualCamera::Set(LONG property, LONG value, LONG) noexcept {
    if (property < 0 || property >= static_cast<LONG>(Controls.size()))
        return E_PROP_ID_UNSUPPORTED;
    const Control& control = Controls[static_cast<std::size_t>(property)];
    // Out-of-range values are rejected, not clamped; the step is not checked.
    if (value < control.minimum || value > control.maximum)
        return E_INVALIDARG;
    // An atomic store lets the streaming thread read the value without the filter lock.
    values_[static_cast<std::size_t>(property)] = value;
    return S_OK;
}

HRESULT VirtualCamera::Get(LONG property, LONG* value, LONG* flags) noexcept {
    if (!value || !flags)
        return E_POINTER;
    if (property < 0 || property >= static_cast<LONG>(Controls.size()))
        return E_PROP_ID_UNSUPPORTED;
    *value = values_[static_cast<std::size_t>(property)];
    *flags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

HRESULT VirtualCamera::get_AvailableTVFormats(LONG* formats) noexcept {
    if (!formats)
        return E_POINTER;
    *formats = Standards;
    return S_OK;
}

// format & (format - 1) is zero only when a single bit is set. PAL_D alone passes, NTSC_M | PAL_D
// does not.
HRESULT VirtualCamera::put_TVFormat(LONG format) noexcept {
    // One standard at a time, and one the decoder knows.
    if (format == 0 || (format & (format - 1)) || !(format & Standards))
        return E_INVALIDARG;
    standard_ = format;
    return S_OK;
}

HRESULT VirtualCamera::get_TVFormat(LONG* format) noexcept {
    if (!format)
        return E_POINTER;
    *format = standard_;
    return S_OK;
}

HRESULT VirtualCamera::get_HorizontalLocked(LONG* locked) noexcept {
    if (!locked)
        return E_POINTER;
    *locked = locked_ ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT VirtualCamera::put_VCRHorizontalLocking(LONG locking) noexcept {
    // Stored as given, with no validation.
    vcrLocking_ = locking;
    return S_OK;
}

HRESULT VirtualCamera::get_VCRHorizontalLocking(LONG* locking) noexcept {
    if (!locking)
        return E_POINTER;
    *locking = vcrLocking_;
    return S_OK;
}

HRESULT VirtualCamera::get_NumberOfLines(LONG* lines) noexcept {
    if (!lines)
        return E_POINTER;
    *lines = standard_ == AnalogVideo_NTSC_M ? 525 : 625;
    return S_OK;
}

HRESULT VirtualCamera::put_OutputEnable(LONG enable) noexcept {
    // Stored as given, with no validation.
    outputEnabled_ = enable;
    return S_OK;
}

HRESULT VirtualCamera::get_OutputEnable(LONG* enable) noexcept {
    if (!enable)
        return E_POINTER;
    *enable = outputEnabled_;
    return S_OK;
}

namespace {
// Crossbar input i is CrossbarInputs[i]; routed_ starts at 1, composite.
constexpr LONG CrossbarInputs[] = {PhysConn_Video_Tuner, PhysConn_Video_Composite, PhysConn_Video_SVideo};
constexpr LONG InputCount = std::size(CrossbarInputs);
} // namespace

HRESULT VirtualCamera::get_PinCounts(LONG* outputs, LONG* inputs) noexcept {
    if (!outputs || !inputs)
        return E_POINTER;
    *outputs = 1;
    *inputs = InputCount;
    return S_OK;
}

HRESULT VirtualCamera::CanRoute(LONG output, LONG input) noexcept {
    // Any of the three inputs may go to the single output 0.
    if (output != 0 || input < 0 || input >= InputCount)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT VirtualCamera::Route(LONG output, LONG input) noexcept {
    // Route shares CanRoute's checks, so an invalid pair leaves routed_ unchanged.
    if (const HRESULT hr = CanRoute(output, input); hr != S_OK)
        return hr;
    routed_ = input;
    return S_OK;
}

HRESULT VirtualCamera::get_IsRoutedTo(LONG output, LONG* input) noexcept {
    if (!input)
        return E_POINTER;
    if (output != 0)
        return E_INVALIDARG;
    *input = routed_;
    return S_OK;
}

HRESULT VirtualCamera::get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related,
                                           LONG* physicalType) noexcept {
    if (!related || !physicalType)
        return E_POINTER;
    // Output side has only index 0; input side has 0..2.
    if (index < 0 || index >= (isInput ? InputCount : 1))
        return E_INVALIDARG;
    *related = -1; // no audio pins
    *physicalType = isInput ? CrossbarInputs[index] : PhysConn_Video_VideoDecoder;
    return S_OK;
}

HRESULT VirtualCamera::GetPages(CAUUID* pages) noexcept {
    if (!pages)
        return E_POINTER;
    // The caller owns pElems. On failure, cElems is set to 0 so the structure is consistent and
    // empty.
    pages->pElems = static_cast<GUID*>(com::CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->cElems = 1;
    pages->pElems[0] = CLSID_VirtualCameraPropertyPage;
    return S_OK;
}

} // namespace zv::dshow
