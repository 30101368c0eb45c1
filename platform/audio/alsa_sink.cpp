// The ALSA back-end: interleaved writes to a PCM, recovering from underruns.
#include "audio/output.h"

#include <alsa/asoundlib.h>

namespace zv::audio {

namespace {

// A missing sound card is an ordinary case (the null sink takes over): keep alsa-lib quiet.
void quietErrors(const char*, int, const char*, int, const char*, ...) {}

class AlsaSink : public Sink {
public:
    AlsaSink(snd_pcm_t* pcm, unsigned frameBytes) : pcm_(pcm), frameBytes_(frameBytes) {}
    ~AlsaSink() override {
        snd_pcm_drain(pcm_);
        snd_pcm_close(pcm_);
    }

    void play(std::span<const std::uint8_t> block) override {
        const std::uint8_t* data = block.data();
        snd_pcm_uframes_t frames = block.size() / frameBytes_;
        while (frames > 0) {
            const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, data, frames);
            if (written < 0) {
                if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0)
                    return; // the device is gone: the block is dropped
                continue;
            }
            data += written * frameBytes_;
            frames -= static_cast<snd_pcm_uframes_t>(written);
        }
    }

private:
    snd_pcm_t* pcm_;
    unsigned frameBytes_;
};

} // namespace

std::unique_ptr<Sink> openAlsaSink(const WAVEFORMATEX& format, const std::string& pcmName) {
    snd_lib_error_set_handler(quietErrors);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return nullptr;
    const snd_pcm_format_t sampleFormat =
        format.wBitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
    if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                           format.nSamplesPerSec, 1, 500000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaSink>(pcm, format.nBlockAlign);
}

} // namespace zv::audio
