#pragma once

#include <cstddef>
#include <cstdint>

namespace cadrivo {

// One MPEG-4 part 2 encoder (xvidcore, Advanced Simple Profile level 5, single-pass rate control,
// no B-frames, 25 fps, a key frame at least every 60 frames) of YUY2 frames.
class Mpeg4Encoder {
public:
    Mpeg4Encoder() = default;
    ~Mpeg4Encoder() { Close(); }
    Mpeg4Encoder(const Mpeg4Encoder&) = delete;
    Mpeg4Encoder& operator=(const Mpeg4Encoder&) = delete;

    // The library's global set-up (once per process is enough, more is harmless).
    static void InitLibrary();
    // The rate handed to the rate control: bits per second, × 5 / 2 for frames 400 or more wide.
    static int EffectiveRate(int rate, int width) { return width >= 400 ? rate * 5 / 2 : rate; }

    // Replaces any encoder by a new one; false (and no encoder) when it cannot be created.
    bool Open(int width, int height, int rate);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // The rate the rate control was given; 0 without an encoder.
    int Rate() const { return handle_ != nullptr ? rate_ : 0; }

    struct Result {
        int length = 0; // 0 when nothing was encoded
        bool key = false;
    };
    // One frame (width × 2 bytes per row) into output (capacity bytes).
    Result Encode(const std::uint8_t* frame, std::uint8_t* output, std::size_t capacity, bool forceKey);

private:
    void* handle_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int rate_ = 0;
};

} // namespace cadrivo
