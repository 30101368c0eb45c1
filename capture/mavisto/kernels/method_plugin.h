#pragma once

#include "kernels/deinterlace_info.h"

#include <cstdint>
#include <mutex>

namespace mavisto {

using DeinterlaceAlgorithmFn = std::int32_t (*)(const DeinterlaceInfo* info);
using PluginStartFn = void (*)(std::int32_t, std::int32_t, std::int32_t);
using PluginExitFn = void (*)();

enum SettingType : std::int32_t { kSettingOnOff = 1, kSettingNumber = 3 };

// One adjustable setting of a method plug-in.
struct DeinterlaceSetting {
    AddressWord displayName; // text
    std::int32_t type;
    AddressWord value; // std::int32_t the plug-in reads
    std::int32_t defaultValue;
    std::int32_t minimum;
    std::int32_t maximum;
    AddressWord iniSection; // text
    AddressWord iniName;    // text
};
static_assert(sizeof(DeinterlaceSetting) == 32);

constexpr std::int32_t kMethodRecordSize = 100;
constexpr std::int32_t kMethodRecordVersion = 3;

// The record a method plug-in describes itself with.
struct DeinterlaceMethodRecord {
    std::int32_t size;       // 100
    std::int32_t version;    // 3
    AddressWord displayName; // text
    AddressWord shortName;   // text
    std::int32_t halfHeight; // flag
    std::int32_t reserved20;
    AddressWord algorithm; // DeinterlaceAlgorithmFn
    std::int32_t frameRate50;
    std::int32_t frameRate60;
    std::int32_t reserved36[4];
    AddressWord start; // PluginStartFn or 0
    std::int32_t reserved56;
    AddressWord exit; // PluginExitFn or 0
    std::int32_t fieldsRequired;
    std::int32_t settingCount;
    AddressWord settings; // DeinterlaceSetting[settingCount]
    std::int32_t reserved76[3];
    std::int32_t flag88;
    std::int32_t flag92;
    std::int32_t reserved96;
};
static_assert(sizeof(DeinterlaceMethodRecord) == 100);
static_assert(offsetof(DeinterlaceMethodRecord, halfHeight) == 16);
static_assert(offsetof(DeinterlaceMethodRecord, algorithm) == 24);
static_assert(offsetof(DeinterlaceMethodRecord, frameRate50) == 28);
static_assert(offsetof(DeinterlaceMethodRecord, frameRate60) == 32);
static_assert(offsetof(DeinterlaceMethodRecord, start) == 52);
static_assert(offsetof(DeinterlaceMethodRecord, exit) == 60);
static_assert(offsetof(DeinterlaceMethodRecord, fieldsRequired) == 64);
static_assert(offsetof(DeinterlaceMethodRecord, flag88) == 88);
static_assert(offsetof(DeinterlaceMethodRecord, flag92) == 92);

// A plug-in's info function: its record for a CPU flag word.
using PluginInfoFn = const DeinterlaceMethodRecord* (*)(std::uint32_t cpuFlags);

// The MoComp plug-in (motion-compensated interpolation of history 0..3); its algorithm entry is chosen
// by the flag word: SSE2 or SSE, else 3DNow, else MMX.
const DeinterlaceMethodRecord* GetMoCompPluginInfo(std::uint32_t cpuFlags);

// Runs a method plug-in for deinterlace mode 1025. Every operation takes the host's lock.
class MethodPluginHost {
public:
    // The name is the filter's method name; the plug-in is the one `info` describes.
    void Create(const char* name, PluginInfoFn info = GetMoCompPluginInfo);
    void Start();
    void Stop();
    // Not started: nothing. With a record: its algorithm entry (exceptions are dropped); without: line
    // doubling.
    bool Run(const DeinterlaceInfo* info);
    void Destroy();

    bool HasRecord() const;

private:
    mutable std::mutex mutex_;
    const DeinterlaceMethodRecord* record_ = nullptr;
    bool started_ = false;
};

} // namespace mavisto
