#pragma once

// A channel's playback output: 8-bit mono PCM at 8000 samples per second, written a block at a time.
// The platform's sound output stands behind it; a test may install its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace cadrivo {

class AudioOutput {
public:
    virtual ~AudioOutput() = default; // closes the device
    // Queues a copy of one block; false when the device refuses it.
    virtual bool Write(const std::uint8_t* block, std::size_t size) = 0;
    // Waits until the queued blocks have played, at most timeoutMs.
    virtual void Drain(int timeoutMs) = 0;
};

using AudioOutputOpener = std::function<std::unique_ptr<AudioOutput>()>;

// Opens the playback device; nullptr when there is none.
std::unique_ptr<AudioOutput> OpenAudioOutput();
// Puts `opener` in place of the platform's device; an empty one goes back to it.
void InstallAudioOutputOpener(AudioOutputOpener opener);

} // namespace cadrivo
