#pragma once

#include "kernels/address_word.h"

#include <cstddef>
#include <cstdint>

namespace mavisto {

// Copies n bytes of one line.
using CopyLineFn = void (*)(void* destination, const void* source, std::uint32_t n);

enum FieldFlags : std::int32_t {
    kFieldProgressive = 0,
    kFieldOdd = 1,  // frame lines 1, 3, 5, ...
    kFieldEven = 2, // frame lines 0, 2, 4, ...
};

struct FieldPicture {
    AddressWord data; // first line of the field inside the input sample
    std::int32_t flags;
    std::int32_t reserved;
};
static_assert(sizeof(FieldPicture) == 12);

struct Rect32 {
    std::int32_t left, top, right, bottom;
};

constexpr std::int32_t kDeinterlaceInfoVersion = 400;
constexpr int kHistorySize = 10;

// The block the deinterlace filter fills before every field pass; read by offset by method plug-ins.
struct DeinterlaceInfo {
    std::int32_t version;
    AddressWord history[kHistorySize]; // FieldPicture records, newest first
    AddressWord output;                // first byte of the output frame
    Rect32 firstRect;
    std::int32_t reserved64;
    std::int32_t outputPitch;
    std::int32_t lineLength;
    std::int32_t frameWidth;
    std::int32_t frameHeight;
    std::int32_t fieldHeight;
    std::int32_t reserved88;
    std::int32_t reserved92;
    AddressWord copyLine; // CopyLineFn
    std::uint32_t cpuFlags;
    std::int32_t reserved104[3];
    Rect32 secondRect;
    std::int32_t inputPitch; // from one line of a field to the next line of the same field
};
static_assert(sizeof(DeinterlaceInfo) == 136);
static_assert(offsetof(DeinterlaceInfo, history) == 4);
static_assert(offsetof(DeinterlaceInfo, output) == 44);
static_assert(offsetof(DeinterlaceInfo, firstRect) == 48);
static_assert(offsetof(DeinterlaceInfo, outputPitch) == 68);
static_assert(offsetof(DeinterlaceInfo, lineLength) == 72);
static_assert(offsetof(DeinterlaceInfo, frameWidth) == 76);
static_assert(offsetof(DeinterlaceInfo, frameHeight) == 80);
static_assert(offsetof(DeinterlaceInfo, fieldHeight) == 84);
static_assert(offsetof(DeinterlaceInfo, reserved88) == 88);
static_assert(offsetof(DeinterlaceInfo, copyLine) == 96);
static_assert(offsetof(DeinterlaceInfo, cpuFlags) == 100);
static_assert(offsetof(DeinterlaceInfo, secondRect) == 116);
static_assert(offsetof(DeinterlaceInfo, inputPitch) == 132);

// The block with its addresses resolved, as the methods work on it.
struct FieldView {
    const std::uint8_t* data = nullptr;
    std::int32_t flags = 0;

    const std::uint8_t* Line(int j, int pitch) const { return data + static_cast<std::ptrdiff_t>(j) * pitch; }
};

struct DeinterlaceView {
    FieldView field[4];
    std::uint8_t* output = nullptr;
    int outputPitch = 0;
    int lineLength = 0;
    int frameWidth = 0;
    int fieldHeight = 0;
    int inputPitch = 0;
    int top = 0;    // second rectangle
    int bottom = 0; // second rectangle
    CopyLineFn copyLine = nullptr;
    std::uint32_t cpuFlags = 0;

    std::uint8_t* OutLine(int k) const { return output + static_cast<std::ptrdiff_t>(k) * outputPitch; }
    const std::uint8_t* In(int history, int j) const { return field[history].Line(j, inputPitch); }
    void Copy(int k, const std::uint8_t* source) const {
        copyLine(OutLine(k), source, static_cast<std::uint32_t>(lineLength));
    }
};

DeinterlaceView ResolveDeinterlaceInfo(const DeinterlaceInfo& info);

// Owns a DeinterlaceInfo block, the four FieldPicture records its history points to and the address
// slots behind their words: what the deinterlace filter keeps while streaming.
class DeinterlaceBlock {
public:
    DeinterlaceBlock();
    DeinterlaceBlock(const DeinterlaceBlock&) = delete;
    DeinterlaceBlock& operator=(const DeinterlaceBlock&) = delete;

    DeinterlaceInfo& Info() { return info_; }
    const DeinterlaceInfo& Info() const { return info_; }

    // Clears the block and the records; version, CPU flags, copy routine and history 0..3 set.
    void Reset(std::uint32_t cpuFlags);
    void SetGeometry(int lineLength, int width, int height, int inputPitch, int outputPitch);
    // Moves the records one place down and makes (data, flags) history 0.
    void PushField(const std::uint8_t* data, std::int32_t flags);
    void SetOutput(std::uint8_t* output) { outputSlot_.Set(output); }

private:
    DeinterlaceInfo info_{};
    FieldPicture pictures_[4]{};
    AddressSlot pictureSlots_[4];
    AddressSlot dataSlots_[4];
    int dataSlotOf_[4] = {0, 1, 2, 3}; // which data slot record k uses
    AddressSlot outputSlot_;
};

} // namespace mavisto
