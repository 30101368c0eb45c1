/*
 * Wraps xvidcore as a transform filter. The connected input type fixes the output frame size,
 * frame rate and buffer size, and StartStreaming creates one encoder handle from that type.
 * Transform then encodes each input sample straight into its output sample, and StopStreaming,
 * which the destructor also runs, destroys the handle. The xvidcore library itself is initialised
 * once per process.
 */
#include "dshow/codecs/xvid_encoder.h"

#include <cstdlib>
#include <mutex>
#include <numeric>
#include <xvid.h>

namespace zv::dshow {
namespace {

// Width and height must both be even, and the frame time must be positive because StartStreaming
// derives the encoder's frame rate from it.
bool acceptedInput(const AM_MEDIA_TYPE& type) {
    const BITMAPINFOHEADER* header = bitmapHeader(type);
    return type.majortype == MEDIATYPE_Video && header && hasValidFormat(type) &&
           (type.subtype == MEDIASUBTYPE_YUY2 || type.subtype == MEDIASUBTYPE_RGB24) &&
           header->biWidth % 2 == 0 && header->biHeight % 2 == 0 && averageTimePerFrame(type) > 0;
}

// For 640x480 this gives 640*480*3+4096 = 925696 bytes; the same figure sizes the offered output
// type and the allocator's buffers.
DWORD largestFrame(const BITMAPINFOHEADER& header) {
    // Far more than any frame of the chosen rate needs, even a key frame of noise.
    return static_cast<DWORD>(header.biWidth * std::abs(header.biHeight) * 3 + 4096);
}

} // namespace

XvidEncoder::XvidEncoder() : CTransformFilter(u"Xvid MPEG-4 Codec", nullptr, CLSID_XvidEncoder) {}

XvidEncoder::~XvidEncoder() {
    StopStreaming();
}

HRESULT XvidEncoder::CheckInputType(const CMediaType* type) {
    return acceptedInput(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT XvidEncoder::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (!acceptedInput(*in) || out->majortype != MEDIATYPE_Video || out->subtype != MEDIASUBTYPE_XVID)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER* from = bitmapHeader(*in);
    const BITMAPINFOHEADER* to = bitmapHeader(*out);
    // Heights are compared by magnitude, so a bottom-up input may pair with a top-down output and
    // the reverse.
    return to && to->biWidth == from->biWidth && std::abs(to->biHeight) == std::abs(from->biHeight)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT XvidEncoder::GetMediaType(int position, CMediaType* type) {
    // Offers a single type, at position 0, copied from the connected input's size and frame time,
    // so nothing can be offered before the input connects.
    if (!m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    const CMediaType& in = m_pInput->CurrentMediaType();
    const BITMAPINFOHEADER* header = bitmapHeader(in);
    *type = compressedVideoMediaType(MEDIASUBTYPE_XVID, header->biWidth, std::abs(header->biHeight),
                                     averageTimePerFrame(in), largestFrame(*header));
    return S_OK;
}

HRESULT XvidEncoder::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    const auto bytes = static_cast<LONG>(largestFrame(*bitmapHeader(m_pInput->CurrentMediaType())));
    return RequestBuffers(allocator, request, 2, bytes);
}

HRESULT XvidEncoder::StartStreaming() {
    // xvid_global initialisation runs once for the process, however many encoders start streaming.
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        xvid_gbl_init_t init{};
        init.version = XVID_VERSION;
        xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    });
    const CMediaType& in = m_pInput->CurrentMediaType();
    const BITMAPINFOHEADER* header = bitmapHeader(in);
    const REFERENCE_TIME frameTime = averageTimePerFrame(in);
    // Dividing both by their greatest common divisor reduces the frame time to a small fraction:
    // 400000 (25 frames a second) has gcd 400000 with 10000000, so fincr is 1 and fbase 25.
    const auto divisor = std::gcd<LONGLONG, LONGLONG>(frameTime, 10'000'000);

    xvid_plugin_single_t single{};
    single.version = XVID_VERSION;
    single.bitrate = BitsPerSecond;
    xvid_enc_plugin_t plugins[] = {{xvid_plugin_single, &single}};
    xvid_enc_create_t create{};
    create.version = XVID_VERSION;
    create.width = header->biWidth;
    create.height = std::abs(header->biHeight);
    create.num_plugins = 1;
    create.plugins = plugins;
    // B-frames are off, matching one output frame for each input frame.
    create.max_bframes = 0;
    create.fincr = static_cast<int>(frameTime / divisor);
    create.fbase = static_cast<int>(10'000'000 / divisor);
    create.max_key_interval = KeyFrameInterval;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0)
        return E_FAIL;
    encoder_ = create.handle;
    return S_OK;
}

HRESULT XvidEncoder::StopStreaming() {
    if (encoder_)
        xvid_encore(encoder_, XVID_ENC_DESTROY, nullptr, nullptr);
    encoder_ = nullptr;
    return S_OK;
}

HRESULT XvidEncoder::Transform(IMediaSample* in, IMediaSample* out) {
    if (!encoder_)
        return VFW_E_WRONG_STATE;
    const CMediaType& type = m_pInput->CurrentMediaType();
    const BITMAPINFOHEADER* header = bitmapHeader(type);
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    in->GetPointer(&from);
    out->GetPointer(&to);
    const bool yuy2 = type.subtype == MEDIASUBTYPE_YUY2;
    // YUY2 rows are two bytes a pixel with no padding; RGB24 rows take the bitmap stride.
    const LONG stride = yuy2 ? header->biWidth * 2 : bitmapStride(*header);
    // The input must hold at least one whole frame and must not claim more data than its buffer
    // holds.
    if (in->GetActualDataLength() < stride * std::abs(header->biHeight) ||
        in->GetActualDataLength() > in->GetSize())
        return VFW_E_BUFFER_OVERFLOW;

    xvid_enc_frame_t frame{};
    frame.version = XVID_VERSION;
    frame.bitstream = to;
    frame.length = out->GetSize();
    // Bitwise or binds tighter than the conditional, so a positive (bottom-up) RGB height adds the
    // vertical flip and YUY2 never gets it.
    frame.input.csp = yuy2 ? XVID_CSP_YUY2 : XVID_CSP_BGR | (header->biHeight > 0 ? XVID_CSP_VFLIP : 0);
    frame.input.plane[0] = from;
    frame.input.stride[0] = stride;
    frame.vop_flags = XVID_VOP_HALFPEL | XVID_VOP_HQACPRED;
    frame.motion = XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16;
    frame.type = XVID_TYPE_AUTO;
    xvid_enc_stats_t stats{};
    stats.version = XVID_VERSION;
    const int bytes = xvid_encore(encoder_, XVID_ENC_ENCODE, &frame, &stats);
    if (bytes < 0)
        return E_FAIL;
    // Zero bytes yields S_FALSE, for which the base transform filter does not deliver the output
    // sample.
    if (bytes == 0)
        return S_FALSE;
    out->SetActualDataLength(bytes);
    out->SetSyncPoint(frame.out_flags & XVID_KEYFRAME ? TRUE : FALSE);
    return S_OK;
}

} // namespace zv::dshow
