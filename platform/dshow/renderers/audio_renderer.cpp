/*
 * Renders PCM audio samples by writing them to an audio::Output that exists only between Pause
 * from the stopped state and Stop. A mutex guards the output together with the stored volume and
 * balance, so the IBasicAudio setters, DoRenderSample and the state changes can run on different
 * threads. Volume and balance are kept as IBasicAudio values and turned into a packed per-channel
 * gain word whenever either one changes or a new output opens.
 */
#include "dshow/renderers/audio_renderer.h"

#include <cmath>

namespace zv::dshow {

AudioRenderer::AudioRenderer() : CBaseRenderer(CLSID_AudioRender, u"Audio Renderer", nullptr, nullptr) {}

HRESULT AudioRenderer::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IBasicAudio)
        return GetInterface(static_cast<IBasicAudio*>(this), object);
    return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
}

HRESULT AudioRenderer::CheckMediaType(const CMediaType* type) {
    const WAVEFORMATEX* format = waveFormat(*type);
    return type->majortype == MEDIATYPE_Audio && format && audio::isPlayablePcm(*format) ? S_OK : S_FALSE;
}

HRESULT AudioRenderer::Pause() noexcept {
    // The output is opened only when leaving the stopped state on a connected pin; Pause while
    // running keeps the existing output.
    if (IsStopped() && m_pInputPin && m_pInputPin->IsConnected()) {
        // CheckMediaType accepted only types whose waveFormat is non-null, so the connected type's
        // header can be dereferenced here.
        auto output = audio::Output::open(*waveFormat(m_pInputPin->CurrentMediaType()));
        if (!output)
            return VFW_E_NO_AUDIO_HARDWARE;
        std::lock_guard lock(mutex_);
        output->setVolume(outputVolume(volume_, balance_));
        output_ = std::move(output);
    }
    return CBaseRenderer::Pause();
}

HRESULT AudioRenderer::Stop() noexcept {
    const HRESULT hr = CBaseRenderer::Stop();
    // The output is moved out under the lock, and `closing` destroys it at function exit, after
    // the lock has already been released.
    std::unique_ptr<audio::Output> closing;
    {
        std::lock_guard lock(mutex_);
        closing = std::move(output_);
    }
    return hr;
}

HRESULT AudioRenderer::DoRenderSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)))
        return E_POINTER;
    // The smaller of the actual data length and the buffer size is used, so a bad length cannot
    // read past the buffer.
    const LONG length = std::min(sample->GetActualDataLength(), sample->GetSize());
    std::lock_guard lock(mutex_);
    if (output_ && length > 0)
        output_->write({data, static_cast<std::size_t>(length)});
    return S_OK;
}

std::uint32_t AudioRenderer::outputVolume(LONG volume, LONG balance) {
    // Hundredths of a decibel become amplitude through 10^(a/2000) scaled to 0xFFFF: 0 gives
    // 0xFFFF, and -2000 gives 6554.
    const auto gain = [](LONG attenuation) {
        return static_cast<std::uint32_t>(std::lround(std::pow(10.0, attenuation / 2000.0) * 0xFFFF));
    };
    // Only the channel opposite the balance is attenuated: balance 2000 leaves right at full gain
    // and takes 2000 off left.
    const std::uint32_t left = gain(volume + std::min<LONG>(-balance, 0));
    const std::uint32_t right = gain(volume + std::min<LONG>(balance, 0));
    return right << 16 | left;
}

HRESULT AudioRenderer::put_Volume(LONG volume) noexcept {
    // The range is checked before the lock is taken; an accepted value reaches an open output
    // immediately.
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    volume_ = volume;
    if (output_)
        output_->setVolume(outputVolume(volume_, balance_));
    return S_OK;
}

HRESULT AudioRenderer::get_Volume(LONG* volume) noexcept {
    if (!volume)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    *volume = volume_;
    return S_OK;
}

HRESULT AudioRenderer::put_Balance(LONG balance) noexcept {
    if (balance < -10000 || balance > 10000)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    balance_ = balance;
    if (output_)
        output_->setVolume(outputVolume(volume_, balance_));
    return S_OK;
}

HRESULT AudioRenderer::get_Balance(LONG* balance) noexcept {
    if (!balance)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    *balance = balance_;
    return S_OK;
}

} // namespace zv::dshow
