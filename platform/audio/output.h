// An audio output: blocks queued in order and played on a thread of its own through a back-end
// (ALSA, a WAV file, or a null sink that consumes them in real time).
#pragma once

#include "audio/wave_format.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace zv::audio {

// Where played blocks go. play() returns when the block has been handed to the device (for the
// null sink: when it would have finished playing).
class Sink {
public:
    virtual ~Sink() = default;
    virtual void play(std::span<const std::uint8_t> block) = 0;
};

// The back-end for new outputs, as a text:
//   "auto"         ALSA's default device when it opens, else the null sink (the default)
//   "null"         consumes blocks in real time
//   "alsa[:pcm]"   an ALSA PCM, e.g. "alsa:default", "alsa:null"
//   "wav:<path>"   a RIFF WAVE file, written as fast as blocks come
// The environment variable ZV_AUDIO_OUTPUT sets it; setOutputBackend() overrides it.
void setOutputBackend(const std::string& spec);
std::string outputBackend();

std::unique_ptr<Sink> openNullSink(const WAVEFORMATEX& format);
std::unique_ptr<Sink> openWavFileSink(const WAVEFORMATEX& format, const std::string& path);
std::unique_ptr<Sink> openAlsaSink(const WAVEFORMATEX& format, const std::string& pcmName);

class Output {
public:
    // Null when the format is not 8- or 16-bit PCM or the back-end cannot be opened.
    static std::unique_ptr<Output> open(const WAVEFORMATEX& format);
    Output(const WAVEFORMATEX& format, std::unique_ptr<Sink> sink);
    ~Output(); // drops queued blocks, then closes the device
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Copies the block into the queue; done runs on the output's thread after it played, or in
    // reset() when it is dropped.
    void write(std::span<const std::uint8_t> block, std::function<void()> done = {});
    // Drops every queued block (their done still runs) and waits for the one playing.
    void reset();
    // Waits until every queued block has played.
    void drain();
    std::size_t queuedBlocks() const;

    // waveOut volume: low word left, high word right, 0..0xFFFF; a mono output uses the low word.
    void setVolume(std::uint32_t volume);
    std::uint32_t volume() const;

    const WAVEFORMATEX& format() const { return format_; }

private:
    struct Block {
        std::vector<std::uint8_t> data;
        std::function<void()> done;
    };
    void run();
    void applyVolume(std::vector<std::uint8_t>& data) const;

    WAVEFORMATEX format_;
    std::unique_ptr<Sink> sink_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> queue_;
    bool playing_ = false; // a block is in the sink
    bool closing_ = false;
    std::uint32_t volume_ = 0xFFFFFFFF;
    std::thread thread_;
};

} // namespace zv::audio
