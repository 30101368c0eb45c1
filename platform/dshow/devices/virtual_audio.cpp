/*
 * Generates a 440 Hz sine tone as PCM and offers it through a live output pin, plus a filter that
 * holds one such pin. The pin offers exactly one media type, built from the WAVEFORMATEX it was
 * given, and accepts only that type. Each buffer holds a tenth of a second. FillBuffer turns the
 * sample index it is given into the frame number of the buffer's first frame, so consecutive
 * indices continue the sine without a jump.
 */
#include "dshow/devices/virtual_audio.h"

#include <cmath>
#include <cstring>

namespace zv::dshow {

ToneOutputPin::ToneOutputPin(LiveSourceFilter* filter, const WCHAR* name, WAVEFORMATEX format)
    : LiveOutputPin(u"tone output", filter, name), format_(format) {}

DWORD ToneOutputPin::bufferBytes() const {
    // Divides by ten first, then rounds down to whole blocks so no frame is split. For example,
    // 22050 Hz mono 16-bit is 44100 bytes/s, which gives 4410 bytes.
    return format_.nAvgBytesPerSec / 10 / format_.nBlockAlign * format_.nBlockAlign;
}

HRESULT ToneOutputPin::CheckMediaType(const CMediaType* type) {
    CMediaType offered;
    GetMediaType(0, &offered);
    // Any other rate, channel count or bit depth is refused with S_FALSE.
    return *type == offered ? S_OK : S_FALSE;
}

HRESULT ToneOutputPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *type = audioMediaType(format_);
    return S_OK;
}

HRESULT ToneOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // Asks for four tenth-second buffers.
    return RequestBuffers(allocator, request, 4, static_cast<LONG>(bufferBytes()));
}

HRESULT ToneOutputPin::FillBuffer(IMediaSample* sample, LONGLONG index, REFERENCE_TIME) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const DWORD bytes = bufferBytes();
    const DWORD frames = bytes / format_.nBlockAlign;
    // Example: 4410-byte 16-bit mono buffers hold 2205 frames, so index 3 starts at frame 6615.
    const LONGLONG first = index * frames;
    for (DWORD i = 0; i < frames; ++i) {
        const double phase = 2 * M_PI * 440.0 * static_cast<double>(first + i) / format_.nSamplesPerSec;
        const auto value = static_cast<std::int16_t>(std::lround(6000 * std::sin(phase)));
        for (WORD channel = 0; channel < format_.nChannels; ++channel) {
            // Every channel in a block gets the same value, each at its own byte offset.
            BYTE* at = data + static_cast<std::size_t>(i) * format_.nBlockAlign +
                       channel * format_.wBitsPerSample / 8;
            if (format_.wBitsPerSample == 16)
                std::memcpy(at, &value, 2);
            else
                *at = static_cast<BYTE>(128 + value / 256);
        }
    }
    sample->SetActualDataLength(static_cast<LONG>(bytes));
    sample->SetSyncPoint(TRUE);
    return S_OK;
}

// The pin uses the default format of mono, 22050 Hz, 16-bit.
VirtualMicrophone::VirtualMicrophone()
    : LiveSourceFilter(u"Virtual microphone", CLSID_VirtualMicrophone), pin_(this, u"Capture") {}

} // namespace zv::dshow
