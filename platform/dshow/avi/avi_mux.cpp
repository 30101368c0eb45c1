/*
 * Writes the connected input streams into an AVI file through the output pin's IStream, as a RIFF
 * AVI part followed by RIFF AVIX parts with standard and super indexes. Pause from stopped builds
 * one Stream per connected input, writes provisional headers and opens the first part. Each
 * received sample is appended as a chunk at position_ and recorded for its part's standard index,
 * and for idx1 while still in the first part. When a part would outgrow partLimit_, closePart
 * writes its indexes and sizes and openPart starts the next one. Stop calls finish, which closes
 * the last part and rewrites the headers with the final counts.
 */
#include "dshow/avi/avi_mux.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

namespace zv::dshow {
namespace {

constexpr DWORD AVIF_HASINDEX = 0x10;
constexpr DWORD AVIF_ISINTERLEAVED = 0x100;
constexpr DWORD AVIIF_KEYFRAME = 0x10;

// Little-endian bytes of RIFF chunks.
class Bytes {
public:
    // Low byte first, as RIFF requires.
    void u16(std::uint32_t value) {
        data.push_back(static_cast<BYTE>(value));
        data.push_back(static_cast<BYTE>(value >> 8));
    }
    void u32(std::uint32_t value) {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void fourcc(const char (&code)[5]) {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<BYTE>(code[i]));
    }
    void raw(const void* bytes, std::size_t size) {
        const auto* from = static_cast<const BYTE*>(bytes);
        data.insert(data.end(), from, from + size);
    }
    // Starts a chunk or list; end() fills in its size.
    std::size_t begin(const char (&code)[5]) {
        fourcc(code);
        u32(0);
        return data.size();
    }
    void end(std::size_t start) {
        const auto size = static_cast<std::uint32_t>(data.size() - start);
        for (int i = 0; i < 4; ++i)
            data[start - 4 + i] = static_cast<BYTE>(size >> (8 * i));
        if (size % 2)
            data.push_back(0);
    }
    std::vector<BYTE> data;
};

// Two decimal digits of the stream number followed by the kind: stream 3 with "dc" gives "03dc".
std::string chunkId(std::size_t stream, const char* kind) {
    std::string id(2, '0');
    id[0] = static_cast<char>('0' + stream / 10);
    id[1] = static_cast<char>('0' + stream % 10);
    return id + kind;
}

} // namespace

// chunks and bytes count the whole file, firstPartChunks only the chunks also listed in idx1, and
// largest is the biggest payload seen. partEntries and partUnits describe the part being written;
// parts describes each closed part for the super index.
struct AviMux::Stream {
    CMediaType type;
    bool video;
    std::uint32_t chunkId;
    std::uint32_t chunks = 0; // in the whole file
    std::uint32_t firstPartChunks = 0;
    std::uint64_t bytes = 0;
    std::uint32_t largest = 0;
    struct Entry {
        std::uint64_t offset; // of the chunk's data
        std::uint32_t size;
        bool key;
    };
    std::vector<Entry> partEntries = {}; // of the current part
    std::uint64_t partUnits = 0;         // frames, or audio blocks, of the current part
    struct Part {
        std::uint64_t offset; // of the part's standard index chunk
        std::uint32_t size;   // of that chunk with its header
        std::uint32_t duration;
    };
    std::vector<Part> parts = {};
};

// Input pins

AviMuxInputPin::AviMuxInputPin(AviMux* mux, const WCHAR* name)
    : CBaseInputPin(u"AVI mux input", mux, &mux->lock_, nullptr, name), mux_(mux) {}

// Video needs a bitmap header and a positive frame time, since writeHeaders derives the frame
// rates from it. Audio needs a wave format.
HRESULT AviMuxInputPin::CheckMediaType(const CMediaType* type) {
    if (type->majortype == MEDIATYPE_Video)
        return bitmapHeader(*type) && averageTimePerFrame(*type) > 0 ? S_OK : S_FALSE;
    if (type->majortype == MEDIATYPE_Audio)
        return waveFormat(*type) ? S_OK : S_FALSE;
    return S_FALSE;
}

// After an input connects, addFreeInput adds another pin if none is left unconnected, so a further
// stream can be attached.
HRESULT AviMuxInputPin::CompleteConnect(IPin* receivePin) {
    if (const HRESULT hr = CBaseInputPin::CompleteConnect(receivePin); FAILED(hr))
        return hr;
    mux_->addFreeInput();
    return S_OK;
}

// Only S_OK from the base check goes on to the mux; any other result, such as S_FALSE, is returned
// as is.
HRESULT AviMuxInputPin::Receive(IMediaSample* sample) noexcept {
    if (const HRESULT hr = CBaseInputPin::Receive(sample); hr != S_OK)
        return hr;
    return mux_->write(this, sample);
}

// Output pin

AviMuxOutputPin::AviMuxOutputPin(AviMux* mux)
    : CBaseOutputPin(u"AVI mux output", mux, &mux->lock_, nullptr, u"AVI Out") {}

HRESULT AviMuxOutputPin::CheckMediaType(const CMediaType* type) {
    return type->majortype == MEDIATYPE_Stream && type->subtype == MEDIASUBTYPE_Avi ? S_OK : S_FALSE;
}

HRESULT AviMuxOutputPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *type = CMediaType(&MEDIATYPE_Stream);
    type->SetSubtype(&MEDIASUBTYPE_Avi);
    type->SetFormatType(&FORMAT_None);
    return S_OK;
}

HRESULT AviMuxOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // Chunks go to the writer's stream, not in samples.
    return RequestBuffers(allocator, request, 1, 16);
}

// The downstream pin must offer IStream, because writeAt seeks and writes into it. Without it the
// connection is refused.
HRESULT AviMuxOutputPin::CompleteConnect(IPin* receivePin) {
    if (FAILED(ComPtr<IPin>::share(receivePin).query(IID_IStream, stream_)))
        return VFW_E_NO_INTERFACE;
    return CBaseOutputPin::CompleteConnect(receivePin);
}

// Drops the IStream, so writeAt reports not connected afterwards.
HRESULT AviMuxOutputPin::BreakConnect() {
    stream_.reset();
    return CBaseOutputPin::BreakConnect();
}

// The multiplexer

AviMux::AviMux() : CBaseFilter(u"AVI Mux", nullptr, &lock_, CLSID_AviDest), output_(this) {
    addFreeInput();
}

AviMux::~AviMux() = default;

// Adds a pin only when every existing input is connected. Names are "Input NN" with the number
// modulo 100; with 11 inputs the new one is "Input 12".
void AviMux::addFreeInput() {
    CAutoLock lock(&lock_);
    for (const auto& input : inputs_)
        if (!input->IsConnected())
            return;
    char16_t name[] = u"Input 00";
    const auto number = inputs_.size() + 1;
    name[6] = static_cast<char16_t>(u'0' + number / 10 % 10);
    name[7] = static_cast<char16_t>(u'0' + number % 10);
    inputs_.push_back(std::make_unique<AviMuxInputPin>(this, name));
}

// The output pin is index 0, and the inputs follow from 1 on.
int AviMux::GetPinCount() {
    CAutoLock lock(&lock_);
    return static_cast<int>(inputs_.size()) + 1;
}

CBasePin* AviMux::GetPin(int index) {
    CAutoLock lock(&lock_);
    if (index == 0)
        return &output_;
    return index > 0 && index <= static_cast<int>(inputs_.size())
               ? inputs_[static_cast<std::size_t>(index - 1)].get()
               : nullptr;
}

// Only the stopped-to-paused step starts a file; pausing while running goes straight to the base
// Pause. State from an earlier recording is reset, and streams are numbered by connected inputs in
// pin order, the same count write uses to find a sender's stream.
HRESULT AviMux::Pause() noexcept {
    CAutoLock lock(&lock_);
    if (IsStopped()) {
        if (!output_.Stream())
            return VFW_E_NOT_CONNECTED;
        CAutoLock write(&writeLock_);
        streams_.clear();
        legacyIndex_.clear();
        writeError_ = S_OK;
        position_ = 0;
        parts_ = 0;
        for (const auto& input : inputs_) {
            if (!input->IsConnected())
                continue;
            const CMediaType& type = input->CurrentMediaType();
            const bool video = type.majortype == MEDIATYPE_Video;
            // Uncompressed (BI_RGB) video gets "db" chunks, compressed video "dc" and audio "wb".
            const bool compressed = video && bitmapHeader(type)->biCompression != BI_RGB;
            const std::string id = chunkId(streams_.size(), video ? (compressed ? "dc" : "db") : "wb");
            std::uint32_t code = 0;
            // The four ASCII characters are copied into a uint32 so that writing its bytes
            // reproduces them in order.
            std::memcpy(&code, id.data(), 4);
            streams_.push_back({type, video, code});
        }
        // With parts_ at 0, writeHeaders lays out the first RIFF and movi headers, and openPart
        // then only counts the part.
        HRESULT hr = writeHeaders();
        if (SUCCEEDED(hr))
            hr = openPart();
        if (FAILED(hr))
            return hr;
    }
    return CBaseFilter::Pause();
}

// finish runs only when the filter was paused or running, so stopping again writes nothing. An
// error from the base Stop takes precedence over one from finish.
HRESULT AviMux::Stop() noexcept {
    CAutoLock lock(&lock_);
    const bool wasActive = !IsStopped();
    const HRESULT hr = CBaseFilter::Stop();
    if (!wasActive)
        return hr;
    CAutoLock write(&writeLock_);
    const HRESULT finished = finish();
    return FAILED(hr) ? hr : finished;
}

// Every write seeks first, because headers and sizes are written back at earlier offsets.
HRESULT AviMux::writeAt(std::uint64_t position, const std::vector<BYTE>& bytes) {
    IStream* file = output_.Stream();
    if (!file)
        return VFW_E_NOT_CONNECTED;
    HRESULT hr = file->Seek(static_cast<LONGLONG>(position), STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr))
        hr = file->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    return hr;
}

namespace {

// Bytes a part's standard indexes take.
std::uint64_t indexBytes(std::size_t entries, std::size_t streams) {
    // Each standard index chunk has 8 header bytes plus 24 of its own, and 8 bytes per entry.
    // Example: 2 streams and 100 entries give 800 + 64 = 864.
    return entries * 8 + streams * (8 + 24);
}

std::uint64_t unitsOf(bool video, const WAVEFORMATEX* wave, std::uint32_t length) {
    return video ? 1 : length / std::max<WORD>(wave->nBlockAlign, 1);
}

} // namespace

HRESULT AviMux::write(AviMuxInputPin* pin, IMediaSample* sample) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    // The data length must be nonnegative and fit inside the sample's buffer.
    if (!data || length < 0 || length > sample->GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    CAutoLock lock(&writeLock_);
    // Once a write has failed, every later sample gets the same error.
    if (FAILED(writeError_))
        return writeError_;
    // The stream number is the count of connected inputs before this pin, matching the order Pause
    // used.
    std::size_t number = 0;
    for (const auto& input : inputs_) {
        if (input.get() == pin)
            break;
        number += input->IsConnected() ? 1 : 0;
    }
    // A pin with no stream, such as one connected after the file started, is refused.
    if (number >= streams_.size())
        return VFW_E_WRONG_STATE;
    Bytes chunk;
    chunk.raw(&streams_[number].chunkId, 4);
    chunk.u32(static_cast<std::uint32_t>(length));
    chunk.raw(data, static_cast<std::size_t>(length));
    // The payload is padded to an even length, while the size field keeps the unpadded length.
    if (length % 2)
        chunk.data.push_back(0);

    // A part ends before it would outgrow its limit with this chunk and the indexes.
    std::size_t entries = 1;
    for (const auto& stream : streams_)
        entries += stream.partEntries.size();
    HRESULT hr = S_OK;
    // The chunk plus all pending index entries, this one included, are measured from partStart_.
    // entries > 1 keeps a part from closing with no chunks, so a single chunk over the limit still
    // goes into the current part. Once MaxParts parts exist, overflowing ends the recording with
    // an error.
    if (position_ + chunk.data.size() + indexBytes(entries, streams_.size()) - partStart_ > partLimit_ &&
        entries > 1) {
        hr = parts_ < MaxParts ? closePart() : VFW_E_BUFFER_OVERFLOW;
        if (SUCCEEDED(hr))
            hr = openPart();
    }
    if (SUCCEEDED(hr))
        hr = writeAt(position_, chunk.data);
    // The failure is kept in writeError_, and the graph is told with EC_ERRORABORT.
    if (FAILED(hr)) {
        writeError_ = hr;
        NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
    Stream& stream = streams_[number];
    // Audio chunks are always key; video chunks are key only when the sample is a sync point.
    const bool key = !stream.video || sample->IsSyncPoint() == S_OK;
    // +8 skips the chunk's id and size, so the offset points at the data.
    stream.partEntries.push_back({position_ + 8, static_cast<std::uint32_t>(length), key});
    stream.partUnits += unitsOf(stream.video, waveFormat(stream.type), static_cast<std::uint32_t>(length));
    // Only first-part chunks go into idx1, with offsets measured from the "movi" code at
    // firstMovi_. Example: the first chunk starts at firstMovi_ + 4 and gets offset 4.
    if (parts_ == 1) {
        Bytes entry;
        entry.raw(&stream.chunkId, 4);
        entry.u32(key ? AVIIF_KEYFRAME : 0);
        entry.u32(static_cast<std::uint32_t>(position_ - firstMovi_));
        entry.u32(static_cast<std::uint32_t>(length));
        legacyIndex_.insert(legacyIndex_.end(), entry.data.begin(), entry.data.end());
        ++stream.firstPartChunks;
    }
    position_ += chunk.data.size();
    ++stream.chunks;
    stream.bytes += static_cast<std::uint64_t>(length);
    stream.largest = std::max(stream.largest, static_cast<std::uint32_t>(length));
    return S_OK;
}

// parts_ counts opened parts. A later part starts with RIFF, size, AVIX, LIST, size and movi, and
// closePart fills in the zero sizes. Example: at partStart_ P, moviStart_ is P+20 and position_
// becomes P+24.
HRESULT AviMux::openPart() {
    // The first part's RIFF and movi begin in the headers.
    if (parts_++ == 0)
        return S_OK;
    partStart_ = position_;
    Bytes part;
    part.fourcc("RIFF");
    part.u32(0);
    part.fourcc("AVIX");
    part.fourcc("LIST");
    part.u32(0);
    moviStart_ = position_ + part.data.size();
    part.fourcc("movi");
    position_ += part.data.size();
    return writeAt(partStart_, part.data);
}

// Writes one ix chunk per stream, even for a stream with no entries in this part. It records the
// chunk's offset, size and unit count for the super index, then clears the part's entries.
HRESULT AviMux::closePart() {
    // A standard index per stream at the end of the movi list.
    for (std::size_t number = 0; number < streams_.size(); ++number) {
        Stream& stream = streams_[number];
        Bytes index;
        // "ix" plus the stream's two digits, e.g. "ix00".
        std::string id = "ix" + chunkId(number, "").substr(0, 2);
        index.raw(id.data(), 4);
        index.u32(static_cast<std::uint32_t>(24 + stream.partEntries.size() * 8));
        index.u16(2); // longs per entry
        index.data.push_back(0);
        index.data.push_back(1); // an index of chunks
        index.u32(static_cast<std::uint32_t>(stream.partEntries.size()));
        index.raw(&stream.chunkId, 4);
        index.u32(static_cast<std::uint32_t>(moviStart_));
        index.u32(static_cast<std::uint32_t>(moviStart_ >> 32));
        index.u32(0);
        for (const auto& entry : stream.partEntries) {
            index.u32(static_cast<std::uint32_t>(entry.offset - moviStart_));
            // Offsets are relative to moviStart_, which the index header carries as its 64-bit
            // base. The top bit is set for non-key entries.
            index.u32(entry.size | (entry.key ? 0 : 0x80000000u));
        }
        if (const HRESULT hr = writeAt(position_, index.data); FAILED(hr))
            return hr;
        stream.parts.push_back({position_, static_cast<std::uint32_t>(index.data.size()),
                                static_cast<std::uint32_t>(stream.partUnits)});
        position_ += index.data.size();
        stream.partEntries.clear();
        stream.partUnits = 0;
    }
    // The movi list ends after the standard indexes. idx1 follows it, outside the movi list but
    // inside the first RIFF.
    const std::uint64_t moviEnd = position_;
    if (parts_ == 1) {
        // The AVI 1.0 index follows the first movi list inside its RIFF.
        Bytes idx1;
        idx1.fourcc("idx1");
        idx1.u32(static_cast<std::uint32_t>(legacyIndex_.size()));
        idx1.raw(legacyIndex_.data(), legacyIndex_.size());
        if (const HRESULT hr = writeAt(position_, idx1.data); FAILED(hr))
            return hr;
        position_ += idx1.data.size();
        firstPartEnd_ = position_;
    }
    const auto sizeAt = [&](std::uint64_t at, std::uint64_t size) {
        Bytes value;
        value.u32(static_cast<std::uint32_t>(size));
        return writeAt(at, value.data);
    };
    // The movi list's size sits before its type, the part's after 'RIFF'.
    if (const HRESULT hr = sizeAt(moviStart_ - 4, moviEnd - moviStart_); FAILED(hr))
        return hr;
    return sizeAt(partStart_ + 4, position_ - partStart_ - 8);
}

// Builds the whole header from the current stream totals. It is called before any data with zero
// counts, and again by finish with the final ones. The rewrite lands in place over the start of
// the file, so the layout must be the same size both times; the fixed-length super index keeps it
// so.
HRESULT AviMux::writeHeaders() {
    const Stream* video = nullptr;
    std::uint32_t largest = 0;
    for (const auto& stream : streams_) {
        if (stream.video && !video)
            video = &stream;
        largest = std::max(largest, stream.largest);
    }
    const BITMAPINFOHEADER* picture = video ? bitmapHeader(video->type) : nullptr;
    const REFERENCE_TIME frameTime = video ? averageTimePerFrame(video->type) : 0;

    Bytes header;
    header.begin("RIFF");
    header.fourcc("AVI ");
    const auto hdrl = header.begin("LIST");
    header.fourcc("hdrl");
    const auto avih = header.begin("avih");
    // Frame time is in 100 ns units, so dividing by 10 gives microseconds per frame: 333333
    // becomes 33333.
    header.u32(static_cast<std::uint32_t>(frameTime / 10));
    header.u32(0); // max bytes per second
    header.u32(0);
    header.u32(AVIF_HASINDEX | AVIF_ISINTERLEAVED);
    header.u32(video ? video->firstPartChunks : 0);
    header.u32(0);
    header.u32(static_cast<std::uint32_t>(streams_.size()));
    // The suggested buffer is the largest chunk plus its 8-byte header.
    header.u32(largest + 8);
    header.u32(picture ? static_cast<std::uint32_t>(picture->biWidth) : 0);
    header.u32(picture ? static_cast<std::uint32_t>(std::abs(picture->biHeight)) : 0);
    for (int i = 0; i < 4; ++i)
        header.u32(0);
    header.end(avih);
    for (const auto& stream : streams_) {
        const auto strl = header.begin("LIST");
        header.fourcc("strl");
        const auto strh = header.begin("strh");
        if (stream.video) {
            const BITMAPINFOHEADER* bitmap = bitmapHeader(stream.type);
            const REFERENCE_TIME time = averageTimePerFrame(stream.type);
            // Scale and rate are reduced by their gcd. Example: 400000 (25 per second) with
            // 10,000,000 has gcd 400000, giving scale 1 and rate 25.
            const auto divisor = std::gcd<LONGLONG, LONGLONG>(time, 10'000'000);
            header.fourcc("vids");
            header.u32(bitmap->biCompression);
            header.u32(0);
            header.u32(0); // priority, language
            header.u32(0);
            header.u32(static_cast<std::uint32_t>(time / divisor));
            header.u32(static_cast<std::uint32_t>(10'000'000 / divisor));
            header.u32(0);
            header.u32(stream.chunks);
            header.u32(stream.largest);
            header.u32(0xFFFFFFFF);
            header.u32(0);
            header.u16(0);
            header.u16(0);
            header.u16(static_cast<std::uint32_t>(bitmap->biWidth));
            header.u16(static_cast<std::uint32_t>(std::abs(bitmap->biHeight)));
        } else {
            const WAVEFORMATEX* wave = waveFormat(stream.type);
            header.fourcc("auds");
            header.u32(0);
            header.u32(0);
            header.u32(0);
            header.u32(0);
            header.u32(wave->nBlockAlign);
            header.u32(wave->nAvgBytesPerSec);
            header.u32(0);
            // Audio length is counted in blocks of nBlockAlign bytes, with 1 used when it is 0.
            header.u32(static_cast<std::uint32_t>(stream.bytes / std::max<WORD>(wave->nBlockAlign, 1)));
            header.u32(stream.largest);
            header.u32(0xFFFFFFFF);
            header.u32(wave->nBlockAlign);
            for (int i = 0; i < 4; ++i)
                header.u16(0);
        }
        header.end(strh);
        const auto strf = header.begin("strf");
        if (stream.video) {
            BITMAPINFOHEADER bitmap = *bitmapHeader(stream.type);
            // The height is stored as positive.
            bitmap.biHeight = std::abs(bitmap.biHeight);
            header.raw(&bitmap, sizeof bitmap);
        } else {
            const WAVEFORMATEX* wave = waveFormat(stream.type);
            // Copies the format with its extra bytes, but never more than the media type's format
            // block holds.
            header.raw(wave,
                       std::min<std::size_t>(sizeof(WAVEFORMATEX) + wave->cbSize, stream.type.cbFormat));
        }
        header.end(strf);
        // The super index: room for every part, those written so far filled in.
        const auto indx = header.begin("indx");
        header.u16(4); // longs per entry
        header.data.push_back(0);
        header.data.push_back(0); // an index of indexes
        header.u32(static_cast<std::uint32_t>(stream.parts.size()));
        header.raw(&stream.chunkId, 4);
        for (int i = 0; i < 3; ++i)
            header.u32(0);
        // MaxParts entries are always reserved, so the header keeps its size between the first
        // write and the final one.
        for (std::uint32_t i = 0; i < MaxParts; ++i) {
            const Stream::Part part = i < stream.parts.size() ? stream.parts[i] : Stream::Part{0, 0, 0};
            header.u32(static_cast<std::uint32_t>(part.offset));
            header.u32(static_cast<std::uint32_t>(part.offset >> 32));
            header.u32(part.size);
            header.u32(part.duration);
        }
        header.end(indx);
        header.end(strl);
    }
    const auto odml = header.begin("LIST");
    header.fourcc("odml");
    const auto dmlh = header.begin("dmlh");
    header.u32(video ? video->chunks : 0);
    // The total frame count is followed by zero padding.
    header.data.resize(header.data.size() + 244);
    header.end(dmlh);
    header.end(odml);
    header.end(hdrl);
    // Opens the first movi list; its size is filled in later by closePart.
    header.begin("LIST");
    firstMovi_ = header.data.size();
    header.fourcc("movi");
    // parts_ is 0 only for the call from Pause; finish calls this after closePart, when parts_ is
    // at least 1.
    if (parts_ == 0) {
        // A new file: the first part begins here.
        partStart_ = 0;
        moviStart_ = firstMovi_;
        position_ = header.data.size();
    } else {
        // Written again at the end: the first part's size, and the movi size closePart wrote.
        header.data.resize(firstMovi_ - 8);
        for (int i = 0; i < 4; ++i)
            header.data[4 + i] = static_cast<BYTE>((firstPartEnd_ - 8) >> (8 * i));
    }
    return writeAt(0, header.data);
}

HRESULT AviMux::finish() {
    // parts_ returns to 0 even after a failure, so the next Pause lays out a new file.
    HRESULT hr = closePart();
    if (SUCCEEDED(hr))
        hr = writeHeaders();
    parts_ = 0;
    return hr;
}

} // namespace zv::dshow
