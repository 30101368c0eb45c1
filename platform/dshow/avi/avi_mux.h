// The AVI multiplexer: every connected input becomes a stream (a free input pin is always
// offered), each sample a chunk written at once in arrival order, through the stream of the file
// writer downstream. Files are OpenDML (AVI 2.0): the data is cut into RIFF parts of at most
// 1 GiB, each with a standard index per stream that the headers' super indexes list; the first
// part also has the AVI 1.0 index (key frames from sync points) for older players. At stop the
// last part is closed and the headers are written again with the final counts.
#pragma once

#include "dshow/base/pins.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zv::dshow {

class AviMux;

class AviMuxInputPin : public CBaseInputPin {
public:
    AviMuxInputPin(AviMux* mux, const WCHAR* name);
    // Video with a bitmap header, or audio with a wave format.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT Receive(IMediaSample* sample) noexcept override;
    HRESULT ReceiveCanBlock() noexcept override { return S_FALSE; }

private:
    AviMux* mux_;
};

class AviMuxOutputPin : public CBaseOutputPin {
public:
    explicit AviMuxOutputPin(AviMux* mux);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    IStream* Stream() const { return stream_.get(); }

private:
    ComPtr<IStream> stream_;
};

class AviMux : public CBaseFilter {
public:
    AviMux();
    ~AviMux() override;
    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    // From stopped: the streams are fixed and the headers written (VFW_E_NOT_CONNECTED without a
    // file writer downstream).
    HRESULT Pause() noexcept override;
    // Writes the index and the final headers.
    HRESULT Stop() noexcept override;

    // How big one RIFF part may grow (tests make it small).
    void setPartLimit(std::uint64_t bytes) { partLimit_ = bytes; }
    static constexpr std::uint64_t DefaultPartLimit = 1ull << 30;
    // Parts a file may have: the super indexes are reserved in the headers for this many.
    static constexpr std::uint32_t MaxParts = 256;

private:
    friend class AviMuxInputPin;
    friend class AviMuxOutputPin;
    struct Stream;
    void addFreeInput();
    HRESULT write(AviMuxInputPin* pin, IMediaSample* sample);
    HRESULT writeAt(std::uint64_t position, const std::vector<BYTE>& bytes);
    HRESULT writeHeaders();
    HRESULT openPart();
    HRESULT closePart();
    HRESULT finish();

    CCritSec lock_;
    CCritSec writeLock_; // the file position, the streams and the index
    AviMuxOutputPin output_;
    std::vector<std::unique_ptr<AviMuxInputPin>> inputs_;
    std::vector<Stream> streams_;
    std::vector<BYTE> legacyIndex_; // idx1 entries of the first part
    std::uint64_t position_ = 0;    // where the next chunk goes
    std::uint64_t partStart_ = 0;   // the position of the current part's 'RIFF'
    std::uint64_t moviStart_ = 0;   // the position of the current part's 'movi' type
    std::uint64_t firstMovi_ = 0;   // the same of the first part, which idx1 counts from
    std::uint64_t firstPartEnd_ = 0;
    std::uint32_t parts_ = 0; // parts begun
    std::uint64_t partLimit_ = DefaultPartLimit;
    HRESULT writeError_ = S_OK;
};

} // namespace zv::dshow
