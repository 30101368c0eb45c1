// The null and WAV-file back-ends.
#include "audio/output.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace zv::audio {

namespace {

// Takes as long as the blocks would take to play, measured on a running clock so that no drift
// builds up.
class NullSink : public Sink {
public:
    // Only the average byte rate is kept, since timing a block needs nothing else from the format.
    explicit NullSink(const WAVEFORMATEX& format) : bytesPerSecond_(format.nAvgBytesPerSec) {}

    void play(std::span<const std::uint8_t> block) override {
        // When the clock is already past end_ (on the first block, or after a pause between
        // blocks), the schedule restarts from now. Otherwise each block is added onto the previous
        // end, so any oversleep is absorbed instead of piling up. For example, 1600 bytes at 16000
        // bytes a second add 100000 microseconds.
        const auto now = std::chrono::steady_clock::now();
        if (end_ < now)
            end_ = now;
        end_ += std::chrono::microseconds(block.size() * 1000000ull / bytesPerSecond_);
        std::this_thread::sleep_until(end_);
    }

private:
    std::uint32_t bytesPerSecond_;
    // Starts at the clock's epoch, so the first play always restarts the schedule from now.
    std::chrono::steady_clock::time_point end_{};
};

// Writes the value least significant byte first, the byte order of RIFF size fields.
void putLe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// RIFF WAVE: a 44-byte header whose sizes are written at close.
class WavFileSink : public Sink {
public:
    // Takes ownership of file and closes it in the destructor. The 16 at offset 16 is the fmt
    // chunk size, and the format copy covers the fields before cbSize. The sizes at offsets 4 and
    // 40 stay zero until the destructor fills them in.
    WavFileSink(std::FILE* file, const WAVEFORMATEX& format) : file_(file) {
        std::uint8_t header[44] = {};
        std::memcpy(header, "RIFF", 4);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        putLe32(header + 16, 16);
        std::memcpy(header + 20, &format, 16);
        std::memcpy(header + 36, "data", 4);
        std::fwrite(header, 1, sizeof header, file_);
    }

    ~WavFileSink() override {
        std::uint8_t size[4];
        // The RIFF size counts everything after its own field: the 36 remaining header bytes plus
        // the data.
        putLe32(size, dataBytes_ + 36);
        std::fseek(file_, 4, SEEK_SET);
        std::fwrite(size, 1, 4, file_);
        putLe32(size, dataBytes_);
        std::fseek(file_, 40, SEEK_SET);
        std::fwrite(size, 1, 4, file_);
        std::fclose(file_);
    }

    void play(std::span<const std::uint8_t> block) override {
        // Adds only the byte count fwrite reports, so the sizes written at close match what is
        // actually in the file.
        dataBytes_ += static_cast<std::uint32_t>(std::fwrite(block.data(), 1, block.size(), file_));
    }

private:
    std::FILE* file_;
    std::uint32_t dataBytes_ = 0;
};

} // namespace

std::unique_ptr<Sink> openNullSink(const WAVEFORMATEX& format) {
    return std::make_unique<NullSink>(format);
}

// Returns nullptr when the file cannot be created, and waveOutOpen then reports MMSYSERR_NODRIVER.
std::unique_ptr<Sink> openWavFileSink(const WAVEFORMATEX& format, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return nullptr;
    return std::make_unique<WavFileSink>(file, format);
}

} // namespace zv::audio
