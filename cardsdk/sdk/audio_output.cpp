/*
 * Gives out playback outputs. An installed opener, kept under a mutex, takes precedence. Otherwise
 * a NullOutput accepts and drops every block.
 */
#include "sdk/audio_output.h"

#include <mutex>

namespace cadrivo {
namespace {

// Takes every block and plays nothing.
class NullOutput : public AudioOutput {
public:
    bool Write(const std::uint8_t*, std::size_t) override { return true; }
    void Drain(int) override {}
};

struct Opener {
    std::mutex mutex;
    AudioOutputOpener installed;
};

Opener& TheOpener() {
    static Opener opener;
    return opener;
}

} // namespace

std::unique_ptr<AudioOutput> OpenAudioOutput() {
    AudioOutputOpener installed;
    {
        auto& o = TheOpener();
        std::lock_guard lock(o.mutex);
        // The opener is copied under the lock and called outside it, so it may itself call
        // InstallAudioOutputOpener.
        installed = o.installed;
    }
    if (installed) {
        return installed();
    }
    return std::make_unique<NullOutput>();
}

void InstallAudioOutputOpener(AudioOutputOpener opener) {
    auto& o = TheOpener();
    std::lock_guard lock(o.mutex);
    o.installed = std::move(opener);
}

} // namespace cadrivo
