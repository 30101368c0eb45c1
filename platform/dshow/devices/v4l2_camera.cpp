/*
 * Exposes a V4L2 capture device through DirectShow interfaces. Each request becomes an ioctl made
 * by V4l2Camera::control under one mutex, with errno mapped to an HRESULT. The pin offers only the
 * device's current format, which SetFormat may change while unconnected. Active maps, queues and
 * starts the driver's buffers, FillBuffer waits for, dequeues, copies and requeues them, and
 * Inactive undoes this after streaming ends. Controls, standards and routing are read from the
 * device on each call rather than cached.
 */
#include "dshow/devices/v4l2_camera.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <numeric>

namespace zv::dshow {
namespace {

// The driver may grant a different count than this, and Active uses the granted one.
constexpr int BufferCount = 4;
// FillBuffer polls in slices of this length, so a stop request is seen within about one slice.
constexpr int WaitSliceMs = 100;

// Takes a positive errno; callers negate the V4l2Io result. Every unlisted value, EAGAIN included,
// becomes E_FAIL, which FillBuffer relies on to retry a dequeue.
HRESULT errnoResult(int error) {
    switch (error) {
    case 0:
        return S_OK;
    case EINVAL:
        return E_INVALIDARG;
    case EBUSY:
        return VFW_E_WRONG_STATE;
    case ENOMEM:
        return E_OUTOFMEMORY;
    case ENODEV:
    case ENXIO:
        return hresult(0x8007048F); // the device is not connected
    default:
        return E_FAIL;
    }
}

struct StandardPair {
    v4l2_std_id v4l2;
    LONG analog;
};
// Conversion in either direction ORs together every entry whose bits overlap the input. Standards
// missing from this table are dropped, so a result can be 0.
constexpr StandardPair Standards[] = {{V4L2_STD_NTSC_M, AnalogVideo_NTSC_M},
                                      {V4L2_STD_PAL_B, AnalogVideo_PAL_B},
                                      {V4L2_STD_PAL_D, AnalogVideo_PAL_D},
                                      {V4L2_STD_PAL_I, AnalogVideo_PAL_I},
                                      {V4L2_STD_SECAM_D, AnalogVideo_SECAM_D}};

// The position here is the IAMVideoProcAmp property number, brightness 0 through sharpness 4. The
// order must follow the VideoProcAmpProperty enumeration.
constexpr std::uint32_t ProcAmpControls[] = {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_HUE,
                                             V4L2_CID_SATURATION, V4L2_CID_SHARPNESS};

// Keeps ASCII bytes and turns every other byte into '?', so a multibyte UTF-8 character becomes
// several question marks.
std::u16string widen(const char* text) {
    std::u16string wide;
    for (; *text; ++text)
        wide += static_cast<unsigned char>(*text) < 0x80 ? static_cast<char16_t>(*text) : u'?';
    return wide;
}

bool mentionsSVideo(const char* name) {
    std::string lower;
    for (; *name; ++name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*name)));
    return lower.find("s-video") != std::string::npos || lower.find("svideo") != std::string::npos;
}

} // namespace

LONG analogStandardsOf(v4l2_std_id standards) {
    LONG analog = 0;
    for (const auto& pair : Standards)
        if (standards & pair.v4l2)
            analog |= pair.analog;
    return analog;
}

v4l2_std_id v4l2StandardOf(LONG analogStandard) {
    v4l2_std_id standards = 0;
    for (const auto& pair : Standards)
        if (analogStandard & pair.analog)
            standards |= pair.v4l2;
    return standards;
}

// The pin

V4l2VideoPin::V4l2VideoPin(V4l2Camera* camera)
    : LiveOutputPin(u"V4L2 video", camera, u"Capture"), camera_(camera) {}

HRESULT V4l2VideoPin::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IAMStreamConfig)
        return GetInterface(static_cast<IAMStreamConfig*>(this), object);
    return LiveOutputPin::NonDelegatingQueryInterface(iid, object);
}

// Reads the format with VIDIOC_G_FMT and the rate with VIDIOC_G_PARM. A rate of 1/30 s gives 10
// 000 000 / 30 = 333 333; a failed query or zero denominator keeps 400 000.
HRESULT V4l2VideoPin::currentType(CMediaType& type) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const HRESULT hr = camera_->control(VIDIOC_G_FMT, &format); FAILED(hr))
        return hr;
    const std::uint32_t pixels = format.fmt.pix.pixelformat;
    if (pixels != V4L2_PIX_FMT_YUYV && pixels != V4L2_PIX_FMT_BGR24)
        return VFW_E_INVALIDMEDIATYPE;
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    REFERENCE_TIME frameTime = 400'000;
    if (SUCCEEDED(camera_->control(VIDIOC_G_PARM, &parameters)) &&
        parameters.parm.capture.timeperframe.denominator)
        frameTime = static_cast<REFERENCE_TIME>(parameters.parm.capture.timeperframe.numerator) * 10'000'000 /
                    parameters.parm.capture.timeperframe.denominator;
    type = videoMediaType(pixels == V4L2_PIX_FMT_YUYV ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB24,
                          static_cast<LONG>(format.fmt.pix.width), static_cast<LONG>(format.fmt.pix.height),
                          frameTime);
    return S_OK;
}

// Only the exact current device format is accepted, so a different one must be set with SetFormat
// before connecting.
HRESULT V4l2VideoPin::CheckMediaType(const CMediaType* type) {
    CMediaType current;
    return SUCCEEDED(currentType(current)) && *type == current ? S_OK : S_FALSE;
}

HRESULT V4l2VideoPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return currentType(*type);
}

HRESULT V4l2VideoPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    return RequestBuffers(allocator, request, 3, static_cast<LONG>(m_mt.GetSampleSize()));
}

// The order is REQBUFS, then QUERYBUF, mmap and QBUF for each granted buffer, then STREAMON. Any
// failure calls releaseBuffers to undo the steps already done.
HRESULT V4l2VideoPin::Active() {
    v4l2_requestbuffers request{};
    request.count = BufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (const HRESULT hr = camera_->control(VIDIOC_REQBUFS, &request); FAILED(hr))
        return hr;
    for (std::uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        HRESULT hr = camera_->control(VIDIOC_QUERYBUF, &buffer);
        // A failed QUERYBUF skips mapping; a failed mmap after a good query is reported as
        // E_OUTOFMEMORY.
        void* address = SUCCEEDED(hr) ? camera_->device().map(buffer.length, buffer.m.offset) : nullptr;
        if (!address) {
            releaseBuffers();
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        }
        // Recorded before QBUF, so a failing QBUF still has this mapping undone by releaseBuffers.
        buffers_.push_back({address, buffer.length});
        if (FAILED(hr = camera_->control(VIDIOC_QBUF, &buffer))) {
            releaseBuffers();
            return hr;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const HRESULT hr = camera_->control(VIDIOC_STREAMON, &type); FAILED(hr)) {
        releaseBuffers();
        return hr;
    }
    // Set only after STREAMON succeeds, so releaseBuffers sends STREAMOFF only for a running
    // stream. The base Active runs last, once every buffer is queued.
    streaming_ = true;
    return LiveOutputPin::Active();
}

HRESULT V4l2VideoPin::Inactive() {
    // Buffers are released only after the base has stopped the thread, so FillBuffer never reads
    // an unmapped buffer.
    const HRESULT hr = LiveOutputPin::Inactive(); // the thread has ended after this
    releaseBuffers();
    return hr;
}

// A second call does nothing, since streaming_ is false and buffers_ empty. STREAMOFF precedes
// unmapping, and REQBUFS with count 0 then frees the driver's buffers; these results are ignored.
void V4l2VideoPin::releaseBuffers() {
    if (streaming_) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        camera_->control(VIDIOC_STREAMOFF, &type);
        streaming_ = false;
    }
    for (const Buffer& buffer : buffers_)
        camera_->device().unmap(buffer.address, buffer.length);
    if (!buffers_.empty()) {
        v4l2_requestbuffers none{};
        none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        none.memory = V4L2_MEMORY_MMAP;
        camera_->control(VIDIOC_REQBUFS, &none);
    }
    buffers_.clear();
}

// Refused while connected, because the connection type is what FillBuffer and Period read while
// streaming.
HRESULT V4l2VideoPin::SetFormat(AM_MEDIA_TYPE* type) noexcept {
    if (!type)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (IsConnected())
        return VFW_E_WRONG_STATE;
    const BITMAPINFOHEADER* header = bitmapHeader(*type);
    const bool yuy2 = type->subtype == MEDIASUBTYPE_YUY2;
    if (type->majortype != MEDIATYPE_Video || !header || !hasValidFormat(*type) ||
        (!yuy2 && type->subtype != MEDIASUBTYPE_RGB24))
        return VFW_E_INVALIDMEDIATYPE;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<std::uint32_t>(header->biWidth);
    // A negative biHeight (a top-down bitmap) is accepted, and its height is taken as positive.
    format.fmt.pix.height = static_cast<std::uint32_t>(std::abs(header->biHeight));
    format.fmt.pix.pixelformat = yuy2 ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_BGR24;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (const HRESULT hr = camera_->control(VIDIOC_S_FMT, &format); FAILED(hr))
        return hr;
    // The driver may have chosen something near: only the asked form is taken.
    if (format.fmt.pix.pixelformat != (yuy2 ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_BGR24) ||
        format.fmt.pix.width != static_cast<std::uint32_t>(header->biWidth) ||
        format.fmt.pix.height != static_cast<std::uint32_t>(std::abs(header->biHeight)))
        return VFW_E_INVALIDMEDIATYPE;
    // The interval becomes a reduced fraction of a second. 400 000 has gcd 400 000 with 10 000
    // 000, giving 1/25. 333 333 shares no factor and stays 333333/10000000.
    if (const REFERENCE_TIME frameTime = averageTimePerFrame(*type); frameTime > 0) {
        const auto divisor = std::gcd<LONGLONG, LONGLONG>(frameTime, 10'000'000);
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parameters.parm.capture.timeperframe = {static_cast<std::uint32_t>(frameTime / divisor),
                                                static_cast<std::uint32_t>(10'000'000 / divisor)};
        camera_->control(VIDIOC_S_PARM, &parameters); // a fixed-rate device keeps its rate
    }
    return S_OK;
}

HRESULT V4l2VideoPin::GetFormat(AM_MEDIA_TYPE** type) noexcept {
    if (!type)
        return E_POINTER;
    CMediaType current;
    if (const HRESULT hr = currentType(current); FAILED(hr))
        return hr;
    *type = CreateMediaType(&current);
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT V4l2VideoPin::GetNumberOfCapabilities(int* count, int* size) noexcept {
    if (!count || !size)
        return E_POINTER;
    *count = 1; // the current format
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

// Minimum and maximum sizes and intervals are equal, so this describes only the current format.
// caps must hold sizeof(VIDEO_STREAM_CONFIG_CAPS) bytes, the size GetNumberOfCapabilities reports.
HRESULT V4l2VideoPin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) noexcept {
    if (!type || !caps)
        return E_POINTER;
    if (index != 0)
        return S_FALSE;
    CMediaType current;
    if (const HRESULT hr = currentType(current); FAILED(hr))
        return hr;
    const BITMAPINFOHEADER* header = bitmapHeader(current);
    VIDEO_STREAM_CONFIG_CAPS info{};
    info.guid = FORMAT_VideoInfo;
    info.InputSize = info.MinOutputSize = info.MaxOutputSize = {header->biWidth, header->biHeight};
    info.MinCroppingSize = info.MaxCroppingSize = info.InputSize;
    info.MinFrameInterval = info.MaxFrameInterval = averageTimePerFrame(current);
    std::memcpy(caps, &info, sizeof info);
    *type = CreateMediaType(&current);
    return *type ? S_OK : E_OUTOFMEMORY;
}

// Read by the streaming thread: the connection type does not change while it runs.
REFERENCE_TIME V4l2VideoPin::Period() {
    return averageTimePerFrame(m_mt);
}

// The index and time arguments are unused: the device sets the pace, and each call delivers the
// next frame it filled.
HRESULT V4l2VideoPin::FillBuffer(IMediaSample* sample, LONGLONG, REFERENCE_TIME) {
    for (;;) {
        if (StopRequested())
            return S_FALSE;
        // Polls through device() without the device lock, so other calls reach the device while
        // this thread waits. A hang-up comes back as -ENODEV and is returned as the not-connected
        // result.
        const int ready = camera_->device().waitForFrame(WaitSliceMs);
        if (ready < 0)
            return errnoResult(-ready);
        if (ready == 0)
            continue;
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (const HRESULT hr = camera_->control(VIDIOC_DQBUF, &buffer); FAILED(hr)) {
            if (hr == E_FAIL)
                continue; // nothing ready after all (EAGAIN)
            return hr;
        }
        if (buffer.index >= buffers_.size())
            return E_UNEXPECTED;
        const BITMAPINFOHEADER* header = bitmapHeader(m_mt);
        const bool yuy2 = m_mt.subtype == MEDIASUBTYPE_YUY2;
        const std::size_t row = static_cast<std::size_t>(header->biWidth) * (yuy2 ? 2 : 3);
        // YUY2 keeps the device's packed row length; RGB24 uses bitmapStride of the connection
        // header for its padded rows.
        const std::size_t stride = yuy2 ? row : static_cast<std::size_t>(bitmapStride(*header));
        const auto height = static_cast<std::size_t>(std::abs(header->biHeight));
        const auto* from = static_cast<const BYTE*>(buffers_[buffer.index].address);
        BYTE* to = nullptr;
        sample->GetPointer(&to);
        // The device's rows are top-down and tightly packed; RGB24 rows go bottom-up, 4-byte aligned.
        const bool whole = buffer.bytesused >= row * height &&
                           static_cast<std::size_t>(sample->GetSize()) >= stride * height;
        if (whole)
            for (std::size_t y = 0; y < height; ++y)
                std::memcpy(to + (yuy2 ? y : height - 1 - y) * stride, from + y * row, row);
        // The buffer goes back to the driver in both cases, so every mapped buffer stays in
        // circulation.
        camera_->control(VIDIOC_QBUF, &buffer);
        if (!whole)
            continue; // a short frame is dropped
        sample->SetActualDataLength(static_cast<LONG>(stride * height));
        sample->SetSyncPoint(TRUE);
        return S_OK;
    }
}

// The camera

V4l2Camera::V4l2Camera(std::unique_ptr<V4l2Io> device)
    : LiveSourceFilter(u"V4L2 camera", CLSID_V4l2Camera), device_(std::move(device)), video_(this) {}

// Members are destroyed in reverse order: the pin first, then device_, which closes the device,
// then the mutex.
V4l2Camera::~V4l2Camera() = default;

HRESULT V4l2Camera::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IAMVideoProcAmp)
        return GetInterface(static_cast<IAMVideoProcAmp*>(this), object);
    if (iid == IID_IAMAnalogVideoDecoder)
        return GetInterface(static_cast<IAMAnalogVideoDecoder*>(this), object);
    if (iid == IID_IAMCrossbar)
        return GetInterface(static_cast<IAMCrossbar*>(this), object);
    return LiveSourceFilter::NonDelegatingQueryInterface(iid, object);
}

// Serialises every ioctl, from application threads and the streaming thread alike. V4l2Io returns
// 0 or a negative errno, hence the negation.
HRESULT V4l2Camera::control(unsigned long request, void* argument) {
    std::lock_guard lock(deviceMutex_);
    return errnoResult(-device_->control(request, argument));
}

// Controls the driver rejects or reports as disabled are unsupported. Flags are always manual,
// since no automatic mode is offered.
HRESULT V4l2Camera::GetRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* defaultValue,
                             LONG* flags) noexcept {
    if (!minimum || !maximum || !step || !defaultValue || !flags)
        return E_POINTER;
    if (property < 0 || property >= static_cast<LONG>(std::size(ProcAmpControls)))
        return E_PROP_ID_UNSUPPORTED;
    v4l2_queryctrl query{};
    query.id = ProcAmpControls[property];
    if (FAILED(control(VIDIOC_QUERYCTRL, &query)) || (query.flags & V4L2_CTRL_FLAG_DISABLED))
        return E_PROP_ID_UNSUPPORTED;
    *minimum = query.minimum;
    *maximum = query.maximum;
    *step = query.step;
    *defaultValue = query.default_value;
    *flags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

// The flags argument is ignored and the value goes to the driver unchecked. EINVAL from the driver
// becomes E_INVALIDARG.
HRESULT V4l2Camera::Set(LONG property, LONG value, LONG) noexcept {
    if (property < 0 || property >= static_cast<LONG>(std::size(ProcAmpControls)))
        return E_PROP_ID_UNSUPPORTED;
    v4l2_control setting{ProcAmpControls[property], value};
    return control(VIDIOC_S_CTRL, &setting);
}

HRESULT V4l2Camera::Get(LONG property, LONG* value, LONG* flags) noexcept {
    if (!value || !flags)
        return E_POINTER;
    if (property < 0 || property >= static_cast<LONG>(std::size(ProcAmpControls)))
        return E_PROP_ID_UNSUPPORTED;
    v4l2_control reading{ProcAmpControls[property], 0};
    if (const HRESULT hr = control(VIDIOC_G_CTRL, &reading); FAILED(hr))
        return hr == E_INVALIDARG ? E_PROP_ID_UNSUPPORTED : hr;
    *value = reading.value;
    *flags = VideoProcAmp_Flags_Manual;
    return S_OK;
}

// The index from VIDIOC_G_INPUT is enumerated to get that input's standards and status.
HRESULT V4l2Camera::currentInput(v4l2_input& input) {
    int index = 0;
    if (const HRESULT hr = control(VIDIOC_G_INPUT, &index); FAILED(hr))
        return hr;
    input = {};
    input.index = static_cast<std::uint32_t>(index);
    return control(VIDIOC_ENUMINPUT, &input);
}

// Enumerates from index 0 until the first failure, at most 64 inputs. Each crossbar call repeats
// this, so counts and indices follow the device.
std::vector<v4l2_input> V4l2Camera::inputs() {
    std::vector<v4l2_input> found;
    for (std::uint32_t i = 0; i < 64; ++i) {
        v4l2_input input{};
        input.index = i;
        if (FAILED(control(VIDIOC_ENUMINPUT, &input)))
            break;
        found.push_back(input);
    }
    return found;
}

HRESULT V4l2Camera::get_AvailableTVFormats(LONG* formats) noexcept {
    if (!formats)
        return E_POINTER;
    v4l2_input input{};
    if (const HRESULT hr = currentInput(input); FAILED(hr))
        return hr;
    *formats = analogStandardsOf(input.std);
    return S_OK;
}

HRESULT V4l2Camera::put_TVFormat(LONG format) noexcept {
    v4l2_std_id standard = v4l2StandardOf(format);
    if (!standard)
        return E_INVALIDARG;
    return control(VIDIOC_S_STD, &standard);
}

HRESULT V4l2Camera::get_TVFormat(LONG* format) noexcept {
    if (!format)
        return E_POINTER;
    v4l2_std_id standard = 0;
    if (const HRESULT hr = control(VIDIOC_G_STD, &standard); FAILED(hr))
        return hr;
    // Keeps only the lowest set flag; for example, bits 0110 give 0010. No matching standard gives
    // 0.
    const LONG all = analogStandardsOf(standard);
    *format = all & -all; // the first of them
    return S_OK;
}

HRESULT V4l2Camera::get_HorizontalLocked(LONG* locked) noexcept {
    if (!locked)
        return E_POINTER;
    v4l2_input input{};
    if (const HRESULT hr = currentInput(input); FAILED(hr))
        return hr;
    *locked = input.status & (V4L2_IN_ST_NO_H_LOCK | V4L2_IN_ST_NO_SIGNAL) ? OAFALSE : OATRUE;
    return S_OK;
}

// Any 525-line bit gives 525; everything else gives 625, including a standard of 0.
HRESULT V4l2Camera::get_NumberOfLines(LONG* lines) noexcept {
    if (!lines)
        return E_POINTER;
    v4l2_std_id standard = 0;
    if (const HRESULT hr = control(VIDIOC_G_STD, &standard); FAILED(hr))
        return hr;
    *lines = standard & V4L2_STD_525_60 ? 525 : 625;
    return S_OK;
}

HRESULT V4l2Camera::get_PinCounts(LONG* outputs, LONG* inputs) noexcept {
    if (!outputs || !inputs)
        return E_POINTER;
    *outputs = 1;
    *inputs = static_cast<LONG>(this->inputs().size());
    return S_OK;
}

HRESULT V4l2Camera::CanRoute(LONG output, LONG input) noexcept {
    return output == 0 && input >= 0 && input < static_cast<LONG>(inputs().size()) ? S_OK : E_INVALIDARG;
}

HRESULT V4l2Camera::Route(LONG output, LONG input) noexcept {
    if (const HRESULT hr = CanRoute(output, input); hr != S_OK)
        return hr;
    int index = input;
    return control(VIDIOC_S_INPUT, &index);
}

HRESULT V4l2Camera::get_IsRoutedTo(LONG output, LONG* input) noexcept {
    if (!input)
        return E_POINTER;
    if (output != 0)
        return E_INVALIDARG;
    int index = 0;
    if (const HRESULT hr = control(VIDIOC_G_INPUT, &index); FAILED(hr))
        return hr;
    *input = index;
    return S_OK;
}

// No pin is related to another, hence -1. The single output is the decoder. An input is a tuner if
// V4L2 says so, S-Video if its name mentions it, and composite otherwise.
HRESULT V4l2Camera::get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related,
                                        LONG* physicalType) noexcept {
    if (!related || !physicalType)
        return E_POINTER;
    *related = -1;
    if (!isInput) {
        if (index != 0)
            return E_INVALIDARG;
        *physicalType = PhysConn_Video_VideoDecoder;
        return S_OK;
    }
    const auto all = inputs();
    if (index < 0 || index >= static_cast<LONG>(all.size()))
        return E_INVALIDARG;
    const v4l2_input& input = all[static_cast<std::size_t>(index)];
    *physicalType = input.type == V4L2_INPUT_TYPE_TUNER                         ? PhysConn_Video_Tuner
                    : mentionsSVideo(reinterpret_cast<const char*>(input.name)) ? PhysConn_Video_SVideo
                                                                                : PhysConn_Video_Composite;
    return S_OK;
}

// The error_code form keeps a failing check from throwing. Each opened device is closed at the end
// of its iteration.
std::vector<V4l2DeviceInfo> findV4l2Cameras() {
    std::vector<V4l2DeviceInfo> found;
    for (int i = 0; i < 64; ++i) {
        const std::string path = "/dev/video" + std::to_string(i);
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            continue;
        auto device = openV4l2Device(path);
        v4l2_capability capability{};
        if (!device || device->control(VIDIOC_QUERYCAP, &capability) != 0)
            continue;
        // device_caps describes this node alone when V4L2_CAP_DEVICE_CAPS is set. Only nodes that
        // capture video and support streaming I/O are listed.
        const std::uint32_t caps =
            capability.capabilities & V4L2_CAP_DEVICE_CAPS ? capability.device_caps : capability.capabilities;
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING))
            found.push_back({path, widen(reinterpret_cast<const char*>(capability.card))});
    }
    return found;
}

} // namespace zv::dshow
