/*
 * Deinterlaces video in a DirectShow transform filter: while enabled, each media sample's two
 * fields are pushed into block_, optionally noise-filtered, and turned into one progressive output
 * frame, or two in double-rate mode, which go out through the attached task list. The input pin's
 * allocator negotiation sets historyDepth_, which limits how many earlier input samples history_
 * holds and so when the mode's method may run. StartStreaming must run before samples arrive,
 * since it sets the block's geometry and resets the counters. Settings and streaming state share
 * settingsLock_.
 */
#include "filters/deinterlace_filter.h"

#include "cpu/cpu_features.h"

#include <algorithm>

namespace mavisto {

namespace {

// A rectangle of zero or negative width or height counts as empty, e.g. {0,0,0,576}.
bool IsEmpty(const RECT& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

LONG Width(const RECT& rect) {
    return rect.right - rect.left;
}

LONG Height(const RECT& rect) {
    return rect.bottom - rect.top;
}

} // namespace

// Input pin

CDeinterlaceInputPin::CDeinterlaceInputPin(CDeinterlaceFilter* filter, HRESULT* hr)
    : CTransformInputPin(u"", filter, hr, u"Input"), filter_(filter) {}

// Fields follow ALLOCATOR_PROPERTIES order: 6 buffers, buffer size 0, alignment 16, prefix 0.
HRESULT CDeinterlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) noexcept {
    if (!properties)
        return E_POINTER;
    *properties = ALLOCATOR_PROPERTIES{6, 0, 16, 0};
    return S_OK;
}

// Raises the base class's allocator to at least 3 buffers, 8-byte alignment and the connection's
// sample size. When SetProperties refuses, the depth is learned from what the allocator already
// has and S_OK is still returned; on success the depth is learned later, in NotifyAllocator.
HRESULT CDeinterlaceInputPin::GetAllocator(IMemAllocator** allocator) noexcept {
    if (!IsConnected())
        return VFW_E_NO_ALLOCATOR;
    if (const HRESULT hr = CTransformInputPin::GetAllocator(allocator); FAILED(hr))
        return hr;
    ALLOCATOR_PROPERTIES wanted{};
    (*allocator)->GetProperties(&wanted);
    wanted.cBuffers = std::max<LONG>(wanted.cBuffers, 3);
    wanted.cbAlign = std::max<LONG>(wanted.cbAlign, 8);
    wanted.cbBuffer = std::max<LONG>(wanted.cbBuffer, static_cast<LONG>(m_mt.GetSampleSize()));
    ALLOCATOR_PROPERTIES actual{};
    if (FAILED((*allocator)->SetProperties(&wanted, &actual)))
        LearnHistoryDepth(*allocator);
    return S_OK;
}

// The allocator upstream finally settles on is reported here, so the history depth follows the
// buffers actually in use.
HRESULT CDeinterlaceInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) noexcept {
    const HRESULT hr = CTransformInputPin::NotifyAllocator(allocator, readOnly);
    if (SUCCEEDED(hr))
        LearnHistoryDepth(allocator);
    return hr;
}

void CDeinterlaceInputPin::LearnHistoryDepth(IMemAllocator* allocator) {
    ALLOCATOR_PROPERTIES granted{};
    allocator->GetProperties(&granted);
    filter_->SetHistoryDepth(granted.cBuffers);
}

// Filter: media types and buffers

CDeinterlaceFilter::CDeinterlaceFilter(const WCHAR* name, HRESULT* hr)
    : CTransformFilter(name, nullptr, CLSID_DeinterlaceFilter), CPersistStream(GetOwner(), hr) {
    noise_.SetNoiseReduction(0);
}

CDeinterlaceFilter::~CDeinterlaceFilter() {
    DestroyPluginHost();
}

HRESULT CDeinterlaceFilter::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IDeinterlace || iid == IID_IDeinterlace2)
        return GetInterface(static_cast<IDeinterlace2*>(this), object);
    if (iid == IID_IispFilter)
        return GetInterface(static_cast<IispFilter*>(this), object);
    if (iid == IID_IDeinterlaceControl)
        return GetInterface(static_cast<IDeinterlaceControl*>(this), object);
    if (iid == IID_IDenoiseControl)
        return GetInterface(static_cast<IDenoiseControl*>(this), object);
    if (iid == IID_IPersistStream)
        return GetInterface(static_cast<IPersistStream*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

// Creates the custom input pin and a plain output pin on the first call, so pins reached through
// this method carry the allocator rules above.
CBasePin* CDeinterlaceFilter::GetPin(int index) {
    if (!m_pInput) {
        m_pInput = std::make_unique<CDeinterlaceInputPin>(this, nullptr);
        m_pOutput = std::make_unique<CTransformOutputPin>(u"", this, nullptr, u"Output");
    }
    return CTransformFilter::GetPin(index);
}

// RGB8 passes CheckTransformFormat but is refused here as an input.
HRESULT CDeinterlaceFilter::CheckInputType(const CMediaType* type) {
    const bool accepted = *type->Type() == MEDIATYPE_Video &&
                          (*type->Subtype() == MEDIASUBTYPE_YUY2 || *type->Subtype() == MEDIASUBTYPE_RGB24 ||
                           *type->Subtype() == MEDIASUBTYPE_RGB32);
    return accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Each sample is split into two fields, so one-field-per-sample VideoInfo2 is refused. Example:
// YUY2 with biBitCount 16 passes, YUY2 with 24 fails, and any other subtype fails.
bool CDeinterlaceFilter::CheckTransformFormat(const CMediaType& type) {
    const BITMAPINFOHEADER* header = bitmapHeader(type);
    if (type.majortype != MEDIATYPE_Video || !header)
        return false;
    if (type.formattype == FORMAT_VideoInfo2 &&
        (reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->dwInterlaceFlags &
         AMINTERLACE_1FieldPerSample))
        return false;
    struct Agreement {
        const GUID& subtype;
        WORD bits;
    };
    for (const Agreement agreement : {Agreement{MEDIASUBTYPE_RGB24, 24}, Agreement{MEDIASUBTYPE_RGB32, 32},
                                      Agreement{MEDIASUBTYPE_RGB8, 8}, Agreement{MEDIASUBTYPE_YUY2, 16}})
        if (type.subtype == agreement.subtype)
            return header->biBitCount == agreement.bits;
    return false;
}

HRESULT CDeinterlaceFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (*out->Type() != MEDIATYPE_Video ||
        (*out->FormatType() != FORMAT_VideoInfo && *out->FormatType() != FORMAT_VideoInfo2) ||
        !CheckTransformFormat(*in) || !bitmapHeader(*out))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // rcSource and rcTarget open both format blocks.
    const auto* inInfo = reinterpret_cast<const VIDEOINFOHEADER*>(in->Format());
    const auto* outInfo = reinterpret_cast<const VIDEOINFOHEADER*>(out->Format());
    // An empty output rcTarget accepts any size.
    if (IsEmpty(outInfo->rcTarget))
        return S_OK;
    // Example: input rcSource 720 x 576, output rcSource {0,0,720,576} and rcTarget {16,0,736,576}
    // passes; an output rcSource starting at left 8 gives E_FAIL.
    const bool sameSize = outInfo->rcSource.left == 0 && outInfo->rcSource.top == 0 &&
                          Width(outInfo->rcSource) == Width(inInfo->rcSource) &&
                          Height(outInfo->rcSource) == Height(inInfo->rcSource) &&
                          Width(outInfo->rcTarget) == Width(inInfo->rcSource) &&
                          Height(outInfo->rcTarget) == Height(inInfo->rcSource);
    return sameSize ? S_OK : E_FAIL;
}

// Offers one type, the input's, at position 0 only. With double rate, AvgTimePerFrame 400000
// becomes 200000 and the bit rate doubles; VideoInfo2 interlace flags are cleared since output
// frames are progressive.
HRESULT CDeinterlaceFilter::GetMediaType(int position, CMediaType* type) {
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *type = m_pInput->CurrentMediaType();
    CAutoLock settings(&settingsLock_);
    if (doubleRate_ && bitmapHeader(*type)) {
        // AvgTimePerFrame and dwBitRate sit at the same place in both format blocks.
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->Format());
        info->AvgTimePerFrame /= 2;
        info->dwBitRate *= 2;
    }
    if (type->formattype == FORMAT_VideoInfo2 && bitmapHeader(*type))
        reinterpret_cast<VIDEOINFOHEADER2*>(type->Format())->dwInterlaceFlags = 0;
    return S_OK;
}

// Asks for one output buffer as large as the input's buffers, as output frames share the input
// geometry; a grant of no buffer or a smaller one gives E_FAIL.
HRESULT CDeinterlaceFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    ComPtr<IMemAllocator> input;
    if (const HRESULT hr = m_pInput->GetAllocator(input.put()); FAILED(hr))
        return hr;
    ALLOCATOR_PROPERTIES inputProperties{};
    if (const HRESULT hr = input->GetProperties(&inputProperties); FAILED(hr))
        return hr;
    request->cBuffers = 1;
    request->cbBuffer = inputProperties.cbBuffer;
    ALLOCATOR_PROPERTIES actual{};
    if (const HRESULT hr = allocator->SetProperties(request, &actual); FAILED(hr))
        return hr;
    return actual.cBuffers < 1 || actual.cbBuffer < inputProperties.cbBuffer ? E_FAIL : S_OK;
}

void CDeinterlaceFilter::SetHistoryDepth(LONG buffers) {
    CAutoLock settings(&settingsLock_);
    // One granted buffer is the frame in progress, so depth is buffers minus one, capped at 2, the
    // size of history_: 6 gives 2, 2 gives 1, 1 gives 0, and 0 gives -1, which KeepInHistory
    // treats as no history.
    historyDepth_ = buffers >= 3 ? 2 : buffers - 1;
}

// Streaming

HRESULT CDeinterlaceFilter::StartStreaming() {
    CAutoLock settings(&settingsLock_);
    // Samples kept from an earlier run are dropped before any field is pushed.
    history_ = {};
    if (mode_ == kModePlugin)
        CreatePluginHost();
    block_.Reset(cpu::GetCpuFeatureFlags());
    // A format without a bitmap header (or of no height) leaves the block without a picture: frames then
    // pass as when deinterlacing is off.
    if (const auto in = FrameGeometryOf(m_pInput->CurrentMediaType())) {
        // A field takes every other row, so its pitch is twice the row step; the output pitch,
        // passed as 0 here, is taken from the output type right after.
        block_.SetGeometry(in->packedRowBytes, in->width, in->height, static_cast<int>(2 * in->rowStep), 0);
        UpdateOutputPitch(m_pOutput->CurrentMediaType());
    }
    fieldCount_ = 0;
    mediaTimes_[0] = 1;
    mediaTimes_[1] = 2;
    // A fresh denoise host per run carries the current denoise_ value; ProcessSample filters only
    // while it exists.
    denoiseHost_ = std::make_unique<DenoiseHost>();
    denoiseHost_->SetValue(denoise_);
    denoiseHost_->Start();
    moComp_.Reset();
    return S_OK;
}

HRESULT CDeinterlaceFilter::StopStreaming() {
    CAutoLock settings(&settingsLock_);
    // Releasing the kept samples lets their buffers return to the upstream allocator.
    history_ = {};
    noise_.ReleaseBuffers();
    if (denoiseHost_) {
        denoiseHost_->Stop();
        denoiseHost_.reset();
    }
    DestroyPluginHost();
    return S_OK;
}

// Output rows lie at the stride of the output type (RGB24 rows are padded to 4 bytes), which the
// methods' packed line length may fall short of.
void CDeinterlaceFilter::UpdateOutputPitch(const AM_MEDIA_TYPE& type) {
    if (const auto out = FrameGeometryOf(type))
        block_.Info().outputPitch = static_cast<int>(out->rowStep);
}

HRESULT CDeinterlaceFilter::Receive(IMediaSample* sample) {
    // Samples of any stream other than AM_STREAM_MEDIA go out unchanged, skipping the kernels and
    // the tasks.
    if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->Deliver(sample);
    return ProcessSample(sample);
}

HRESULT CDeinterlaceFilter::DeliverThroughTasks(IMediaSample* sample) {
    return tasks_.Walk(sample, [this](IMediaSample* frame) { return m_pOutput->Deliver(frame); });
}

HRESULT CDeinterlaceFilter::ProcessSample(IMediaSample* input) {
    CAutoLock settings(&settingsLock_);
    // Disabled, or no picture set up by StartStreaming: the input goes through the tasks
    // untouched.
    if (!enabled_ || block_.Info().fieldHeight < 1)
        return DeliverThroughTasks(input);

    LONGLONG mediaStart = 0, mediaStop = 0;
    bool mediaTimes = input->GetMediaTime(&mediaStart, &mediaStop) == S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(input->GetTime(&start, &stop));
    if (!timed)
        mediaTimes = true;

    BYTE* data = nullptr;
    input->GetPointer(&data);
    // inputPitch is the field pitch, two rows, so half of it is one row; the odd field starts one
    // row down.
    const int linePitch = block_.Info().inputPitch / 2;

    block_.PushField(oddFieldFirst_ ? data + linePitch : data, oddFieldFirst_ ? kFieldOdd : kFieldEven);
    // Counts to at most 2 * historyDepth_ + 1 here and one more in ProduceFrame. With depth 2 it
    // climbs 1, 2 / 3, 4 / 5, 6 and stays at 6; with depth 0 it stops at 2, so only line doubling
    // and the comb test ever run.
    if (fieldCount_ < 2 * historyDepth_ + 1)
        ++fieldCount_;
    // Noise filtering waits for the third field and for the denoise host, which exists only while
    // streaming.
    if (denoise_ != 0 && denoiseHost_ && fieldCount_ >= 3)
        noise_.Filter(&block_.Info());

    // A frame dropped for want of an output buffer still keeps its input: the history points into it.
    if (doubleRate_ && !ProduceFrame(input, true, timed, mediaTimes, start, stop)) {
        KeepInHistory(input);
        return S_OK;
    }
    ProduceFrame(input, false, timed, mediaTimes, start, stop);
    // Kept only after the frames are produced, so history_ holds the earlier frames while the
    // method runs on this one.
    KeepInHistory(input);
    return S_OK;
}

bool CDeinterlaceFilter::ProduceFrame(IMediaSample* input, bool firstField, bool timed, bool mediaTimes,
                                      REFERENCE_TIME start, REFERENCE_TIME stop) {
    ComPtr<IMediaSample> output;
    if (FAILED(PrepareOutputSample(output)))
        return false;
    BYTE* target = nullptr;
    output->GetPointer(&target);
    block_.SetOutput(target);

    if (firstField) {
        // The mode's method reads two frames back: only with both earlier frames kept.
        if (fieldCount_ > 3 && historyDepth_ >= 2)
            RunMethod(mode_);
        else
            DeinterlaceLineDouble(&block_.Info());
    } else {
        BYTE* data = nullptr;
        input->GetPointer(&data);
        const int linePitch = block_.Info().inputPitch / 2;
        // The second field is the other one of the pair: even when odd came first, odd one row
        // down otherwise.
        block_.PushField(oddFieldFirst_ ? data : data + linePitch, oddFieldFirst_ ? kFieldEven : kFieldOdd);
        if (fieldCount_ < 2 * historyDepth_ + 2)
            ++fieldCount_;
        if (fieldCount_ > 3)
            RunMethod(mode_);
        else
            DeinterlaceCombTest(&block_.Info());
    }

    if (timed) {
        // Double rate splits the input interval at its middle: 0 to 400000 gives 0 to 200000 for
        // the first frame and 200000 to 400000 for the second; single rate keeps the input times.
        const REFERENCE_TIME middle = start + (stop - start) / 2;
        REFERENCE_TIME outStart = start, outStop = stop;
        if (doubleRate_)
            (firstField ? outStop : outStart) = middle;
        output->SetTime(&outStart, &outStop);
    }
    if (mediaTimes) {
        // Media times count output frames: 1 to 2, then 2 to 3, and so on.
        output->SetMediaTime(&mediaTimes_[0], &mediaTimes_[1]);
        ++mediaTimes_[0];
        ++mediaTimes_[1];
    }
    DeliverThroughTasks(output.get());
    return true;
}

void CDeinterlaceFilter::KeepInHistory(IMediaSample* input) {
    if (historyDepth_ <= 0)
        return;
    // Newest first: with depth 2, history_[1] takes history_[0] and history_[0] the input; the
    // held reference keeps upstream from reusing a buffer the block may still read.
    for (int i = historyDepth_ - 1; i > 0; --i)
        history_[i] = history_[i - 1];
    history_[0] = ComPtr<IMediaSample>::share(input);
}

HRESULT CDeinterlaceFilter::PrepareOutputSample(ComPtr<IMediaSample>& output) {
    const AM_SAMPLE2_PROPERTIES& in = *m_pInput->SampleProps();
    const DWORD flags = (in.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) ? 0 : AM_GBF_NOTASYNCPOINT;
    if (const HRESULT hr = m_pOutput->GetDeliveryBuffer(output.put(), nullptr, nullptr, flags); FAILED(hr))
        return hr;

    AM_MEDIA_TYPE* changed = nullptr;
    // A buffer carrying a new media type switches the output pin to it and refreshes the output
    // pitch before the kernels write.
    if (output->GetMediaType(&changed) == S_OK && changed) {
        const CMediaType type(*changed);
        m_pOutput->SetMediaType(&type);
        UpdateOutputPitch(type);
    }
    DeleteMediaType(changed);

    ComPtr<IMediaSample2> output2;
    if (SUCCEEDED(output.query(IID_IMediaSample2, output2))) {
        AM_SAMPLE2_PROPERTIES properties{};
        constexpr DWORD firstFour = offsetof(AM_SAMPLE2_PROPERTIES, tStart);
        output2->GetProperties(firstFour, reinterpret_cast<BYTE*>(&properties));
        properties.dwTypeSpecificFlags = 0;
        // The buffer keeps its own type-changed bit and takes every other flag from the input.
        properties.dwSampleFlags =
            (properties.dwSampleFlags & AM_SAMPLE_TYPECHANGED) | (in.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED);
        properties.tStart = in.tStart;
        properties.tStop = in.tStop;
        // Writes cbData through tStop, keeping the buffer's lActual; ProduceFrame's SetTime
        // overrides these times when the input is timed.
        output2->SetProperties(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId),
                               reinterpret_cast<BYTE*>(&properties));
    } else {
        if (in.dwSampleFlags & AM_SAMPLE_SPLICEPOINT)
            output->SetSyncPoint(TRUE);
        if (in.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY)
            output->SetDiscontinuity(TRUE);
    }
    return S_OK;
}

void CDeinterlaceFilter::RunMethod(int mode) {
    RunDeinterlaceMode(mode, block_.Info(), pluginHost_.get(), moComp_);
}

// Task host

HRESULT CDeinterlaceFilter::AttachTask(IispTask* task) noexcept {
    // The connection type is read before the task lock: the pin's lock is the filter lock, which a
    // stopping graph holds while it waits for the frame in progress.
    AM_MEDIA_TYPE connection{};
    // Unconnected, the task list is given no media type; the copied type is freed whatever Attach
    // returns.
    const bool connected = m_pInput && m_pInput->ConnectionMediaType(&connection) == S_OK;
    const HRESULT hr = tasks_.Attach(connected ? &connection : nullptr, task);
    FreeMediaType(connection);
    return hr;
}

HRESULT CDeinterlaceFilter::DetachTask(IispTask* task) noexcept {
    return tasks_.Detach(task);
}

} // namespace mavisto
