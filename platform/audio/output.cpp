/*
 * Picks and opens the audio back-end and runs each Output's player thread. Output::open checks the
 * format and opens a sink; the constructor then starts run(). run() takes blocks from queue_ under
 * mutex_, scales them by the volume and plays them. write, reset and drain coordinate with it
 * through queue_, playing_ and changed_; the destructor empties the queue, sets closing_ and
 * joins.
 */
#include "audio/output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zv::audio {

bool isPlayablePcm(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16))
        return false;
    if (f.nChannels < 1 || f.nChannels > 8 || f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 192000)
        return false;
    // Stereo 16-bit at 44,100 Hz needs a block of 4 bytes and a byte rate of 176,400.
    return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

namespace {

std::mutex backendMutex;
std::string backendOverride;

std::unique_ptr<Sink> openConfiguredSink(const WAVEFORMATEX& format) {
    const std::string spec = outputBackend();
    if (spec == "null")
        return openNullSink(format);
    if (spec.starts_with("wav:"))
        return openWavFileSink(format, spec.substr(4));
    if (spec == "alsa")
        return openAlsaSink(format, "default");
    if (spec.starts_with("alsa:"))
        return openAlsaSink(format, spec.substr(5));
    // Any other text, "auto" included, tries ALSA's default device and falls back to the null
    // sink. A named "alsa" or "wav:" back-end that fails is not replaced by the null sink.
    if (auto alsa = openAlsaSink(format, "default"))
        return alsa;
    return openNullSink(format);
}

} // namespace

void setOutputBackend(const std::string& spec) {
    std::lock_guard lock(backendMutex);
    // An empty spec clears the override, so ZV_AUDIO_OUTPUT applies again.
    backendOverride = spec;
}

std::string outputBackend() {
    std::lock_guard lock(backendMutex);
    if (!backendOverride.empty())
        return backendOverride;
    const char* env = std::getenv("ZV_AUDIO_OUTPUT");
    return env && *env ? env : "auto";
}

std::unique_ptr<Output> Output::open(const WAVEFORMATEX& format) {
    if (!isPlayablePcm(format))
        return nullptr;
    auto sink = openConfiguredSink(format);
    if (!sink)
        return nullptr;
    return std::make_unique<Output>(format, std::move(sink));
}

Output::Output(const WAVEFORMATEX& format, std::unique_ptr<Sink> sink)
    : format_(format), sink_(std::move(sink)), thread_([this] { run(); }) {}

Output::~Output() {
    // reset runs first, so run() finds the queue empty and returns once closing_ is set; dropped
    // blocks still get their done.
    reset();
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void Output::write(std::span<const std::uint8_t> block, std::function<void()> done) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({{block.begin(), block.end()}, std::move(done)});
    }
    changed_.notify_all();
}

void Output::reset() {
    std::deque<Block> dropped;
    {
        std::unique_lock lock(mutex_);
        // Swapping under the lock keeps the thread from taking the dropped blocks. The done
        // callbacks run after the lock is released, so they may call write.
        dropped.swap(queue_);
        changed_.wait(lock, [this] { return !playing_; });
    }
    for (auto& block : dropped)
        if (block.done)
            block.done();
}

void Output::drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !playing_; });
}

std::size_t Output::queuedBlocks() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + (playing_ ? 1 : 0);
}

void Output::setVolume(std::uint32_t volume) {
    std::lock_guard lock(mutex_);
    volume_ = volume;
}

std::uint32_t Output::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

void Output::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        // Waking to an empty queue means closing_ is set; while blocks remain, they still play.
        if (queue_.empty())
            return;
        Block block = std::move(queue_.front());
        queue_.pop_front();
        playing_ = true;
        // playing_ covers the block already taken from the queue, so reset and drain wait for it.
        // The lock is released while the block plays, because applyVolume locks mutex_ through
        // volume() and writers would otherwise wait.
        lock.unlock();
        applyVolume(block.data);
        sink_->play(block.data);
        if (block.done)
            block.done();
        lock.lock();
        playing_ = false;
        changed_.notify_all();
    }
}

void Output::applyVolume(std::vector<std::uint8_t>& data) const {
    const std::uint32_t volume = this->volume();
    const std::uint32_t left = volume & 0xFFFF;
    const std::uint32_t right = format_.nChannels == 1 ? left : volume >> 16;
    if (left == 0xFFFF && right == 0xFFFF)
        return;
    const int channels = format_.nChannels;
    if (format_.wBitsPerSample == 16) {
        const std::size_t count = data.size() / 2;
        for (std::size_t i = 0; i < count; ++i) {
            std::int16_t sample;
            std::memcpy(&sample, &data[i * 2], 2);
            // Even channel positions take the left gain and odd ones the right. Half volume
            // (0x8000) turns 1000 into 1000 * 32768 / 65535 = 500, and 32767 * 65535 still fits in
            // 32 bits.
            const std::uint32_t gain = (i % channels) % 2 == 0 ? left : right;
            sample = static_cast<std::int16_t>(sample * static_cast<std::int32_t>(gain) / 0xFFFF);
            std::memcpy(&data[i * 2], &sample, 2);
        }
    } else {
        for (std::size_t i = 0; i < data.size(); ++i) {
            const std::uint32_t gain = (i % channels) % 2 == 0 ? left : right;
            // 8-bit samples are unsigned around 128: 255 at gain 0x8000 becomes 128 + 127 * 32768
            // / 65535 = 191.
            data[i] =
                static_cast<std::uint8_t>(128 + (data[i] - 128) * static_cast<std::int32_t>(gain) / 0xFFFF);
        }
    }
}

} // namespace zv::audio
