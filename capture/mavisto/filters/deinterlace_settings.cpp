// The isp filter's settings: deinterlace and denoise switches, the settings interfaces and their
// persisted form.
#include "filters/deinterlace_filter.h"

#include <cstring>
#include <string>

namespace mavisto {

namespace {

// Plug-in names reach the host as single-byte text of at most 259 characters.
constexpr std::size_t MaxPluginNameBytes = 260;
// Upper bound on a persisted name's byte length; ReadPluginName refuses anything longer with
// E_ACCESSDENIED.
constexpr std::uint32_t MaxPersistedNameBytes = 0x100000;

// Reads exactly size bytes. A read that succeeds but returns fewer bytes, as at the end of the
// stream, counts as E_FAIL, so callers never use a partly filled value.
HRESULT ReadExactly(IStream* stream, void* data, ULONG size) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(data, size, &read);
    if (FAILED(hr))
        return hr;
    return read == size ? S_OK : E_FAIL;
}

// Writes the four bytes of value in memory order, the layout ReadFromStream reads back.
HRESULT WriteInt32(IStream* stream, std::int32_t value) {
    return stream->Write(&value, sizeof value, nullptr);
}

} // namespace

// Method plug-in host

void CDeinterlaceFilter::CreatePluginHost() {
    // Without a name no host is made, and pluginHost_ stays empty.
    if (!pluginName_.get())
        return;
    std::string name;
    // Keeps only the low byte of each UTF-16 unit and stops at 259 characters, so the terminator
    // still fits the 260-byte limit; a 300-unit name reaches the host as its first 259 bytes.
    for (const char16_t unit : pluginName_.view()) {
        if (name.size() + 1 >= MaxPluginNameBytes)
            break;
        name.push_back(static_cast<char>(unit & 0xFF));
    }
    // The host is created from the name and started at once; DestroyPluginHost undoes both in
    // reverse order.
    pluginHost_ = std::make_unique<MethodPluginHost>();
    pluginHost_->Create(name.c_str());
    pluginHost_->Start();
}

void CDeinterlaceFilter::DestroyPluginHost() {
    // A filter without a host returns here, so SetPluginName can call this before every rename.
    if (!pluginHost_)
        return;
    pluginHost_->Stop();
    pluginHost_->Destroy();
    pluginHost_.reset();
}

// IDeinterlace, IDeinterlace2

HRESULT CDeinterlaceFilter::GetMode(int* mode) noexcept {
    if (!mode)
        return E_POINTER;
    CAutoLock settings(&settingsLock_);
    *mode = mode_;
    return S_OK;
}

HRESULT CDeinterlaceFilter::SetMode(int mode) noexcept {
    CAutoLock settings(&settingsLock_);
    mode_ = mode;
    // Marks the settings as changed for persistence.
    SetDirty(TRUE);
    return S_OK;
}

HRESULT CDeinterlaceFilter::GetFieldOrder(VARIANT_BOOL* oddFirst) noexcept {
    if (!oddFirst)
        return E_POINTER;
    CAutoLock settings(&settingsLock_);
    *oddFirst = oddFieldFirst_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CDeinterlaceFilter::SetFieldOrder(VARIANT_BOOL oddFirst) noexcept {
    CAutoLock settings(&settingsLock_);
    // Any nonzero value counts as odd field first.
    oddFieldFirst_ = oddFirst != 0;
    return S_OK;
}

HRESULT CDeinterlaceFilter::GetPluginName(BSTR* name) noexcept {
    if (!name)
        return E_POINTER;
    CAutoLock settings(&settingsLock_);
    // The caller gets its own copy of the name to free, or null when no name is set; the result is
    // S_OK either way.
    const BSTR current = pluginName_.get();
    *name = current ? zv::com::SysAllocStringLen(current, zv::com::SysStringLen(current)) : nullptr;
    return S_OK;
}

HRESULT CDeinterlaceFilter::SetPluginName(BSTR name) noexcept {
    CAutoLock settings(&settingsLock_);
    // The old host goes first because it was created from the old name. The new host is created
    // from a copy of the given string, and a null name leaves no host.
    DestroyPluginHost();
    pluginName_.reset(name ? zv::com::SysAllocStringLen(name, zv::com::SysStringLen(name)) : nullptr);
    CreatePluginHost();
    return S_OK;
}

HRESULT CDeinterlaceFilter::GetDoubleRate(VARIANT_BOOL* doubleRate) noexcept {
    if (!doubleRate)
        return E_POINTER;
    CAutoLock settings(&settingsLock_);
    *doubleRate = doubleRate_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CDeinterlaceFilter::SetDoubleRate(VARIANT_BOOL doubleRate) noexcept {
    CAutoLock settings(&settingsLock_);
    // Only VARIANT_TRUE turns double rate on; any other value, 1 included, turns it off.
    doubleRate_ = doubleRate == VARIANT_TRUE;
    return S_OK;
}

// IDeinterlaceControl, IDenoiseControl

HRESULT CDeinterlaceFilter::EnableDeinterlace(int type) noexcept {
    CAutoLock settings(&settingsLock_);
    // Any type other than kDeinterlaceOff enables deinterlacing, but only the three known types
    // below also change the mode; an unknown type keeps the current mode.
    enabled_ = type == kDeinterlaceOff ? 0 : 1;
    switch (type) {
    case kDeinterlaceSimilarity:
        SetMode(kModeSimilarity);
        break;
    case kDeinterlaceMoComp:
        SetMode(kModeMoComp);
        break;
    case kDeinterlaceLineDouble:
        SetMode(kModeLineDouble);
        break;
    default:
        break;
    }
    return S_OK;
}

HRESULT CDeinterlaceFilter::EnableDenoise(int value) noexcept {
    CAutoLock settings(&settingsLock_);
    // The value is stored, then passed to the denoise host when there is one, and to the noise
    // reducer.
    denoise_ = value;
    if (denoiseHost_)
        denoiseHost_->SetValue(value);
    noise_.SetNoiseReduction(value);
    return S_OK;
}

// Persistence: format version 120, mode, odd field first, name byte length, UTF-16 name with its zero.

HRESULT CDeinterlaceFilter::WriteToStream(IStream* stream) {
    CAutoLock settings(&settingsLock_);
    const BSTR name = pluginName_.get();
    // Byte length of the name including its terminating zero, or 0 without a name; a two-character
    // name gives (2 + 1) * 2 = 6.
    const std::uint32_t nameBytes = name ? (zv::com::SysStringLen(name) + 1) * sizeof(char16_t) : 0;
    for (const std::int32_t value :
         {SettingsFormatVersion, std::int32_t(mode_), std::int32_t(oddFieldFirst_), std::int32_t(nameBytes)})
        if (const HRESULT hr = WriteInt32(stream, value); FAILED(hr))
            return hr;
    // No name bytes follow a zero length, which matches ReadPluginName returning at once on 0.
    return nameBytes ? stream->Write(name, nameBytes, nullptr) : S_OK;
}

HRESULT CDeinterlaceFilter::ReadFromStream(IStream* stream) {
    CAutoLock settings(&settingsLock_);
    std::int32_t version = 0;
    if (const HRESULT hr = ReadExactly(stream, &version, sizeof version); FAILED(hr))
        return hr;
    // Any first value other than the format version is taken as the mode of the earlier layout,
    // and nothing more is read.
    if (version != SettingsFormatVersion) {
        // The earlier layout holds the mode only.
        mode_ = version;
        return S_OK;
    }
    std::int32_t mode = 0, oddFirst = 0;
    if (const HRESULT hr = ReadExactly(stream, &mode, sizeof mode); FAILED(hr))
        return hr;
    // mode_ is set before the field order is read, so a stream that ends after the mode still
    // changes the mode.
    mode_ = mode;
    if (const HRESULT hr = ReadExactly(stream, &oddFirst, sizeof oddFirst); FAILED(hr))
        return hr;
    oddFieldFirst_ = oddFirst != 0;
    return ReadPluginName(stream);
}

HRESULT CDeinterlaceFilter::ReadPluginName(IStream* stream) {
    // The old name is dropped first, so every failure below leaves the filter with no name.
    pluginName_.reset();
    std::uint64_t lengthField = 0;
    // Remembers where the length field starts. Every failure seeks back there, so the caller finds
    // the stream where the name began.
    stream->Seek(0, STREAM_SEEK_CUR, &lengthField);
    const auto fail = [&](HRESULT hr) {
        stream->Seek(static_cast<LONGLONG>(lengthField), STREAM_SEEK_SET, nullptr);
        return hr;
    };
    std::uint32_t bytes = 0;
    if (const HRESULT hr = ReadExactly(stream, &bytes, sizeof bytes); FAILED(hr))
        return fail(hr);
    if (bytes == 0)
        return S_OK;
    // One byte cannot hold a UTF-16 unit.
    if (bytes == 1)
        return fail(E_FAIL);
    if (bytes > MaxPersistedNameBytes)
        return fail(E_ACCESSDENIED);
    // An odd byte count reads every byte but keeps only whole units; 7 bytes give 3 units, and the
    // last byte is dropped.
    std::u16string units(bytes / sizeof(char16_t), u'\0');
    std::string raw(bytes, '\0');
    if (const HRESULT hr = ReadExactly(stream, raw.data(), bytes); FAILED(hr))
        return fail(E_FAIL);
    std::memcpy(units.data(), raw.data(), units.size() * sizeof(char16_t));
    // The name ends at its terminating zero (a stream without one keeps every unit read).
    units.resize(std::char_traits<char16_t>::length(units.c_str()));
    pluginName_ = zv::com::Bstr(units);
    return S_OK;
}

int CDeinterlaceFilter::SizeMax() {
    CAutoLock settings(&settingsLock_);
    const BSTR name = pluginName_.get();
    // Four 32-bit fields (version, mode, odd field first, name length) plus the name bytes as
    // WriteToStream counts them; a two-character name gives 16 + 6 = 22.
    return 4 * 4 + (name ? static_cast<int>((zv::com::SysStringLen(name) + 1) * sizeof(char16_t)) : 0);
}

} // namespace mavisto
