// The encoded-video tap of the recording graph: hands every encoded sample to the host's callback
// before it goes on, unchanged, to the multiplexer.
#pragma once

#include "dshow/base/transform.h"

#include <cstdint>
#include <mutex>

namespace mavisto {

using namespace zv::dshow;

// (0, the sample's bytes, their length, the host's pointer); the bytes are valid during the call only.
using EncVideoCallback = void (*)(std::int32_t reserved, std::uint8_t* data, std::int32_t length, void* user);

constexpr IID IID_IEncVideoSorvalo = guidLiteral("{FF47FF6B-AAAA-4B52-9995-539A5024C928}");

struct IEncVideoSorvalo : IUnknown {
    // A null callback switches the tap off; once this returns the previous callback is not called again.
    virtual HRESULT SetCallback(EncVideoCallback callback, void* user) = 0;

protected:
    ~IEncVideoSorvalo() = default;
};

class CEncVideoSorvaloFilter : public CTransInPlaceFilter, public IEncVideoSorvalo {
public:
    explicit CEncVideoSorvaloFilter(HRESULT* hr = nullptr);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT Transform(IMediaSample* sample) override;
    HRESULT SetCallback(EncVideoCallback callback, void* user) override;

private:
    // Its own lock rather than the filter lock: a stopping graph holds the filter lock while it waits for
    // the sample in progress.
    std::mutex callbackMutex_;
    EncVideoCallback callback_ = nullptr;
    void* user_ = nullptr;
};

} // namespace mavisto
