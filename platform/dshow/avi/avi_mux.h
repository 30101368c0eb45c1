// The AVI multiplexer: every connected input becomes a stream (a free input pin is always
// offered), each sample a chunk written at once in arrival order, through the stream of the file
// writer downstream. At stop the index (key frames from sync points) follows the data and the
// headers are written again with the final counts.
#pragma once

#include "dshow/base/pins.h"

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

private:
    friend class AviMuxInputPin;
    friend class AviMuxOutputPin;
    struct Stream;
    struct Index;
    void addFreeInput();
    HRESULT write(AviMuxInputPin* pin, IMediaSample* sample);
    HRESULT writeHeaders();
    HRESULT finish();

    CCritSec lock_;
    CCritSec writeLock_; // the file position, the streams and the index
    AviMuxOutputPin output_;
    std::vector<std::unique_ptr<AviMuxInputPin>> inputs_;
    std::vector<Stream> streams_;
    std::unique_ptr<Index> index_;
    std::uint64_t position_ = 0;  // where the next chunk goes
    std::uint64_t moviStart_ = 0; // the position of the 'movi' list's type
    HRESULT writeError_ = S_OK;
};

} // namespace zv::dshow
