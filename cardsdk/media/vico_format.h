#pragma once

// The "VICO" recording file: a 36-byte header ("VICO" and zeros), then records, each a 4-byte tag, a
// header and a payload: "H264" (104-byte video header, one MPEG-4 frame) and "VGSM" (76-byte audio
// header, 1000 bytes of 8-bit PCM); "VEOS" ends each recording and "VEND" the file. Little-endian.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cadrivo::vico {

inline constexpr std::size_t kTagSize = 4;
inline constexpr char kFileTag[] = "VICO";
inline constexpr char kVideoTag[] = "H264";
inline constexpr char kAudioTag[] = "VGSM";
inline constexpr char kSegmentEndTag[] = "VEOS";
inline constexpr char kFileEndTag[] = "VEND";
inline constexpr std::size_t kFileHeaderSize = 36;
inline constexpr std::size_t kAudioPayloadSize = 1000;

inline bool IsTag(const void* at, const char* tag) {
    return std::memcmp(at, tag, kTagSize) == 0;
}

// The local time of a record (wDayOfWeek 0 = Sunday).
struct SystemTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
};
static_assert(sizeof(SystemTime) == 16);

struct VideoHeader {
    std::uint32_t counter = 0; // records since the recording (or pre-record half) began
    SystemTime time;
    std::uint32_t sincePrevious = 0; // ms since the previous encoded frame
    std::uint32_t length = 0;
    std::uint32_t checksum = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t skipAndStandard = 0; // skip mask × 16 + video standard
    std::uint8_t key = 0;             // 2 for a key frame
    char title[66] = {};
};
static_assert(sizeof(VideoHeader) == 104);
inline constexpr std::size_t kSincePreviousOffset = 20;

struct AudioHeader {
    std::uint32_t counter = 0; // + 1000 per record
    SystemTime time;
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t samplesPerSecond = 8000;
    std::uint32_t bytesPerSecond = 8000;
    std::uint16_t blockAlign = 1;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t extraSize = 0;
    std::uint16_t zero = 0;
    std::uint32_t length = kAudioPayloadSize;
    std::uint32_t sincePrevious = 0; // ms since the previous audio record
    std::uint8_t reserved[28] = {};
};
static_assert(sizeof(AudioHeader) == 76);

inline constexpr std::size_t kVideoRecordOverhead = kTagSize + sizeof(VideoHeader);
inline constexpr std::size_t kAudioRecordOverhead = kTagSize + sizeof(AudioHeader);

// XOR of the little-endian words 1 .. n − 1 of the payload (n = length / 4); below 4 bytes, the
// first word of the buffer.
std::uint32_t FrameChecksum(const std::uint8_t* payload, std::size_t length);

} // namespace cadrivo::vico
