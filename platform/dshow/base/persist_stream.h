// The persistence base of filters: a stream starts with the software version as 12 UTF-16
// characters ("%011d "), then the filter's own data (WriteToStream / ReadFromStream).
#pragma once

#include "dshow/interfaces.h"

namespace zv::dshow {

// The filter deriving from this also derives from CUnknown: route IPersistStream to it in its
// NonDelegatingQueryInterface, and give one GetClassID for both bases.
class CPersistStream : public IPersistStream {
public:
    CPersistStream(IUnknown* owner, HRESULT* hr);

    // S_OK when changed since the last save that cleared the flag, else S_FALSE.
    HRESULT IsDirty() noexcept override;
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    HRESULT GetSizeMax(std::uint64_t* size) noexcept override;

protected:
    virtual HRESULT WriteToStream(IStream* stream) = 0;
    virtual HRESULT ReadFromStream(IStream* stream) = 0;
    // Bytes of the filter's own data at most (without the version).
    virtual int SizeMax() { return 0; }
    virtual DWORD GetSoftwareVersion() { return 0; }
    HRESULT SetDirty(BOOL dirty);

    DWORD mPS_dwFileVersion = 0; // the version read by the last Load
    BOOL mPS_fDirty = FALSE;
};

// The version text form: a number as 11 digits and a space, 12 UTF-16 characters.
HRESULT WriteInt(IStream* stream, int value);
int ReadInt(IStream* stream, HRESULT& hr);

// A growable stream in memory, for saving and loading settings.
ComPtr<IStream> CreateMemoryStream();

} // namespace zv::dshow
