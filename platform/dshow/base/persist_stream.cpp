/*
 * Gives filters IPersistStream on top of a fixed-width version header followed by the filter's own
 * data, read and written by its overrides. Save writes the version from GetSoftwareVersion before
 * WriteToStream; Load stores the version it reads before ReadFromStream, so that override can look
 * at mPS_dwFileVersion. A private in-memory IStream is also provided for saving and loading
 * settings without a file.
 */
#include "dshow/base/persist_stream.h"

#include "com/object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zv::dshow {

namespace {

// The version header is this many WCHARs, not bytes.
constexpr int VersionChars = 12;

class MemoryStream final : public ComObject<IStream> {
public:
    HRESULT Read(void* data, ULONG size, ULONG* read) noexcept override {
        if (!data && size)
            return E_POINTER;
        // The position may lie past the end after a Seek, so it is clamped first. With 10 bytes
        // held and the position at 8, reading 4 copies 2, moves the position to 10 and returns
        // S_FALSE.
        const std::size_t count =
            std::min<std::size_t>(size, bytes_.size() - std::min(position_, bytes_.size()));
        if (count)
            std::memcpy(data, bytes_.data() + position_, count);
        position_ += count;
        if (read)
            *read = static_cast<ULONG>(count);
        return count == size ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* data, ULONG size, ULONG* written) noexcept override {
        if (!data && size)
            return E_POINTER;
        // Writing past the end grows the vector, and resize fills any gap left by an earlier Seek
        // with zeros.
        if (bytes_.size() < position_ + size)
            bytes_.resize(position_ + size);
        if (size)
            std::memcpy(bytes_.data() + position_, data, size);
        position_ += size;
        if (written)
            *written = size;
        return S_OK;
    }
    HRESULT Seek(LONGLONG move, DWORD origin, std::uint64_t* position) noexcept override {
        LONGLONG base = 0;
        if (origin == STREAM_SEEK_CUR)
            base = static_cast<LONGLONG>(position_);
        else if (origin == STREAM_SEEK_END)
            base = static_cast<LONGLONG>(bytes_.size());
        else if (origin != STREAM_SEEK_SET)
            return E_INVALIDARG;
        // Positions beyond the end are allowed; only a negative result is refused, and the
        // position is left unchanged.
        if (base + move < 0)
            return E_INVALIDARG;
        position_ = static_cast<std::size_t>(base + move);
        if (position)
            *position = position_;
        return S_OK;
    }

private:
    void* interfaceFor(const IID& iid) override {
        return iid == IID_IStream ? static_cast<IStream*>(this) : nullptr;
    }
    std::vector<BYTE> bytes_;
    std::size_t position_ = 0;
};

} // namespace

CPersistStream::CPersistStream(IUnknown*, HRESULT*) {}

HRESULT CPersistStream::IsDirty() noexcept {
    return mPS_fDirty ? S_OK : S_FALSE;
}

HRESULT CPersistStream::SetDirty(BOOL dirty) {
    mPS_fDirty = dirty;
    return S_OK;
}

HRESULT CPersistStream::Load(IStream* stream) noexcept {
    if (!stream)
        return E_POINTER;
    HRESULT hr = S_OK;
    // The version is stored even if ReadFromStream later fails; the dirty flag is not touched by
    // Load.
    mPS_dwFileVersion = static_cast<DWORD>(ReadInt(stream, hr));
    if (FAILED(hr))
        return hr;
    return ReadFromStream(stream);
}

HRESULT CPersistStream::Save(IStream* stream, BOOL clearDirty) noexcept {
    if (!stream)
        return E_POINTER;
    if (const HRESULT hr = WriteInt(stream, static_cast<int>(GetSoftwareVersion())); FAILED(hr))
        return hr;
    if (const HRESULT hr = WriteToStream(stream); FAILED(hr))
        return hr;
    // The flag is cleared only after both parts were written, so a failed save leaves the filter
    // dirty.
    if (clearDirty)
        mPS_fDirty = FALSE;
    return S_OK;
}

HRESULT CPersistStream::GetSizeMax(std::uint64_t* size) noexcept {
    if (!size)
        return E_POINTER;
    const int own = SizeMax();
    // A negative SizeMax means the size is unknown. Otherwise the header's 12 WCHARs are added,
    // which is 24 bytes for 2-byte UTF-16 characters.
    if (own < 0)
        return E_NOTIMPL;
    *size = static_cast<std::uint64_t>(own) + VersionChars * sizeof(WCHAR);
    return S_OK;
}

HRESULT WriteInt(IStream* stream, int value) {
    char text[VersionChars + 8];
    // Width 11 includes any minus sign, so every int fits: 5 gives "00000000005 " and -5 gives
    // "-0000000005 ", and INT_MIN needs exactly 11 characters. The buffer leaves room for the
    // terminator.
    std::snprintf(text, sizeof text, "%011d ", value);
    WCHAR wide[VersionChars];
    // Each ASCII byte is widened to one WCHAR, and only the 12 characters are written, without a
    // terminator.
    for (int i = 0; i < VersionChars; ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    return stream->Write(wide, sizeof wide, nullptr);
}

int ReadInt(IStream* stream, HRESULT& hr) {
    WCHAR wide[VersionChars];
    ULONG read = 0;
    hr = stream->Read(wide, sizeof wide, &read);
    if (FAILED(hr))
        return 0;
    // A short read, including one that Read reports as S_FALSE, counts as failure.
    if (read != sizeof wide) {
        hr = E_FAIL;
        return 0;
    }
    hr = S_OK;
    long long value = 0;
    int sign = 1;
    int i = 0;
    // Leading spaces and one minus sign are skipped, then digits are read until the first
    // non-digit, such as the trailing space. Text with no digits yields 0 with S_OK.
    while (i < VersionChars && wide[i] == u' ')
        ++i;
    if (i < VersionChars && wide[i] == u'-') {
        sign = -1;
        ++i;
    }
    for (; i < VersionChars && wide[i] >= u'0' && wide[i] <= u'9'; ++i)
        value = value * 10 + (wide[i] - u'0');
    // At most 12 digits accumulate in the long long, so the sum cannot overflow before the
    // narrowing to int.
    return static_cast<int>(sign * value);
}

// The stream starts empty at position 0.
ComPtr<IStream> CreateMemoryStream() {
    return adopt<IStream>(new MemoryStream);
}

} // namespace zv::dshow
