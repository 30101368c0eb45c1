#pragma once

// The seam between the card SDK and the capture card's driver: enumerate a device interface class,
// open a function, write its init records, send control codes, close. A backend stands behind it; the
// simulated driver is the one this platform has.

#include <cstddef>
#include <cstdint>
#include <string>

namespace carddriver {

struct InterfaceClass {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
    friend bool operator==(const InterfaceClass&, const InterfaceClass&) = default;
};

inline constexpr InterfaceClass kVideoFunctionClass{
    0xB79ECBE2, 0xE3E3, 0x47B2, {0xA9, 0xAA, 0x76, 0xBC, 0x73, 0x4E, 0xB0, 0x71}};
inline constexpr InterfaceClass kAudioFunctionClass{
    0xDA476B6D, 0xBE31, 0x49DA, {0xB7, 0x84, 0x9C, 0x0A, 0xE9, 0x30, 0x14, 0x53}};

using DeviceHandle = std::uint32_t;
inline constexpr DeviceHandle kInvalidDeviceHandle = 0xFFFFFFFFu;

// Error words of the seam.
inline constexpr std::uint32_t kErrorNotFound = 2;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNoMemory = 8;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorNoMoreItems = 259;

// Chip identity: PCI device id × 65536 + vendor id.
inline constexpr std::uint32_t kChipVendor = 0x1797;
inline constexpr std::uint32_t kFirstVideoDevice = 0x6810; // functions 0..3: 0x6810..0x6813
inline constexpr std::uint32_t kFirstAudioDevice = 0x6814; // functions 0..3: 0x6814..0x6817
inline constexpr std::uint32_t ChipWord(std::uint32_t device) {
    return device << 16 | kChipVendor;
}

// Control codes.
namespace code {
inline constexpr std::uint32_t kStartCapture = 0x222000; // video; also audio: start the stream
inline constexpr std::uint32_t kStopCapture = 0x222014;
inline constexpr std::uint32_t kSelectInput = 0x222040;
inline constexpr std::uint32_t kReadSignal = 0x222044;
inline constexpr std::uint32_t kFullSizeOn = 0x222048;
inline constexpr std::uint32_t kFullSizeOff = 0x22204C;
inline constexpr std::uint32_t kSecondChannel = 0x222058;
inline constexpr std::uint32_t kReadConfigArea = 0x22208C;
inline constexpr std::uint32_t kWriteParamArea = 0x22A090;
inline constexpr std::uint32_t kReadParamArea = 0x222094;
inline constexpr std::uint32_t kSetColour = 0x22A004;
inline constexpr std::uint32_t kGetColour = 0x226008;
inline constexpr std::uint32_t kSetSlotColour = 0x22A050;
inline constexpr std::uint32_t kGetSlotColour = 0x226054;
inline constexpr std::uint32_t kVideoLocation = 0x2221C4;
inline constexpr std::uint32_t kAudioLocation = 0x222084;
inline constexpr std::uint32_t kStartAudio = 0x222000;
inline constexpr std::uint32_t kStopAudio = 0x222004;
} // namespace code

// Signal word bits.
inline constexpr std::uint32_t kNoVideoSlot0 = 0x80;
inline constexpr std::uint32_t kNoVideoSlot1 = 0x40;

// A configuration or parameter area: length word, then 500 data bytes (504 bytes on the wire).
inline constexpr std::size_t kAreaDataSize = 500;
struct Area {
    std::uint32_t length = 0;
    std::uint8_t data[kAreaDataSize] = {};
};
static_assert(sizeof(Area) == 504);

// Replies of the start codes. They hold pointers into driver memory, so their words are pointer-size:
// 12 and 20 bytes on a 32-bit build, 24 and 40 on x86-64.
struct CaptureReply {
    std::uint32_t* controlBlock = nullptr; // word 0 full-size, word 1 buffer index or slot
    std::uint8_t* buffer1 = nullptr;
    std::uint8_t* buffer2 = nullptr;
};
inline constexpr std::size_t kAudioBlocks = 4;
inline constexpr std::size_t kAudioBlockSize = 1000;
struct AudioReply {
    std::uint32_t* controlBlock = nullptr; // word 1 next block, word 2 blocks missed
    std::uint8_t* blocks[kAudioBlocks] = {};
};
static_assert(sizeof(CaptureReply) == 3 * sizeof(void*));
static_assert(sizeof(AudioReply) == 5 * sizeof(void*));

// Records written to a function. The DSP init record's fourth word carries width | height << 16.
inline constexpr std::uint32_t kDspInitTag = 1;
inline constexpr std::uint32_t kDspInitConstant = 0x00996000;
struct DspInitRecord {
    std::uint32_t tag = kDspInitTag;
    std::uint32_t standard = 0;
    std::uint32_t exclusiveDisabled = 0;
    std::uint32_t frameSize = 0;
    std::uint32_t frameEvent = 0;
    std::uint32_t constant = kDspInitConstant;
};
inline constexpr std::uint32_t kAudioInitTag = 8;
struct AudioInitRecord {
    std::uint32_t tag = kAudioInitTag;
    std::uint32_t dataEvent = 0;
    std::uint32_t unfilled[2] = {};
};
static_assert(sizeof(DspInitRecord) == 24 && sizeof(AudioInitRecord) == 16);

// Full-size fields: 640 pixels, 1280-byte lines, 240 lines (standard 1) or 280.
inline constexpr std::size_t kFieldStride = 1280;
inline constexpr std::size_t FieldLines(std::uint32_t standard) {
    return standard == 1 ? 240 : 280;
}

class DriverBackend {
public:
    virtual ~DriverBackend() = default;
    // Device path of member `index` of the class's present devices; false when there is none.
    virtual bool EnumerateInterface(const InterfaceClass& cls, unsigned index, std::string& path) = 0;
    virtual DeviceHandle Open(const std::string& path, std::uint32_t& error) = 0;
    virtual bool Write(DeviceHandle handle, const void* data, std::uint32_t size, std::uint32_t& written) = 0;
    virtual bool Control(DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inSize,
                         void* out, std::uint32_t outSize, std::uint32_t& returned, std::uint32_t& error) = 0;
    virtual void Close(DeviceHandle handle) = 0;
};

// The process's driver; the simulated driver configured from CARDSIM_CONFIG unless a test installs one.
DriverBackend& Driver();
// Installs `backend` (not owned) in place of the default; nullptr goes back to the default.
void InstallDriver(DriverBackend* backend);

} // namespace carddriver
