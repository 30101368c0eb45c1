// The file writer: SetFileName creates the file at once (so a path that cannot be written fails
// there); its input pin is a stream the multiplexer writes and seeks in. A new run empties the
// file first.
#pragma once

#include "dshow/base/pins.h"

#include <cstdio>
#include <string>

namespace zv::dshow {

class FileWriter;

class FileWriterInputPin : public CBaseInputPin, public IStream {
public:
    explicit FileWriterInputPin(FileWriter* writer);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    // Samples are appended at the current position.
    HRESULT Receive(IMediaSample* sample) noexcept override;

    HRESULT Read(void* data, ULONG size, ULONG* read) noexcept override;
    HRESULT Write(const void* data, ULONG size, ULONG* written) noexcept override;
    HRESULT Seek(LONGLONG move, DWORD origin, std::uint64_t* position) noexcept override;

private:
    FileWriter* writer_;
};

class FileWriter : public CBaseFilter, public IFileSinkFilter {
public:
    FileWriter();
    ~FileWriter() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &pin_ : nullptr; }
    HRESULT Pause() noexcept override;

    // E_ACCESSDENIED or the path's error when the file cannot be created; refused while running.
    HRESULT SetFileName(const WCHAR* file, const AM_MEDIA_TYPE* type) noexcept override;
    HRESULT GetCurFile(WCHAR** file, AM_MEDIA_TYPE* type) noexcept override;

private:
    friend class FileWriterInputPin;
    CCritSec lock_;
    CCritSec fileLock_; // the file and its position
    FileWriterInputPin pin_;
    std::FILE* file_ = nullptr;
    std::u16string name_;
};

} // namespace zv::dshow
