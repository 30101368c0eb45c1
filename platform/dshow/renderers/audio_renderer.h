// The audio renderer: plays 8- and 16-bit PCM through the audio output as samples come due,
// with IBasicAudio volume (-10000..0, hundredths of a decibel) and balance (-10000..10000).
#pragma once

#include "audio/output.h"
#include "dshow/base/renderer.h"

#include <memory>
#include <mutex>

namespace zv::dshow {

constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = hresult(0x80040256);

class AudioRenderer : public CBaseRenderer, public IBasicAudio {
public:
    AudioRenderer();
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    // Opens the output when the stream starts (VFW_E_NO_AUDIO_HARDWARE when it cannot) and
    // closes it at stop.
    HRESULT Pause() noexcept override;
    HRESULT Stop() noexcept override;

    // E_INVALIDARG outside the range.
    HRESULT put_Volume(LONG volume) noexcept override;
    HRESULT get_Volume(LONG* volume) noexcept override;
    HRESULT put_Balance(LONG balance) noexcept override;
    HRESULT get_Balance(LONG* balance) noexcept override;

    // The output volume word for an attenuation and a balance (low word left, high word right).
    static std::uint32_t outputVolume(LONG volume, LONG balance);

private:
    std::mutex mutex_;
    std::unique_ptr<audio::Output> output_;
    LONG volume_ = 0;
    LONG balance_ = 0;
};

} // namespace zv::dshow
