/*
 * Provides the MoComp plug-in's method records and a host that loads a record through an info
 * function and runs it. GetMoCompPluginInfo builds its records and settings once and hands out one
 * record according to the CPU flags. The host validates the record in Create, calls its start
 * entry in Start, its algorithm per frame in Run and its exit entry in Stop. All of these run
 * under one mutex.
 */
#include "kernels/method_plugin.h"

#include "cpu/cpu_features.h"
#include "kernels/deinterlace_methods.h"
#include "kernels/mocomp.h"

namespace mavisto {
namespace {

// Each enumerator yields a separate instantiation of MoCompAlgorithm, so the three records carry
// three different algorithm words.
enum class MoCompEntry { Sse, Amd3DNow, Mmx };

// All entries interpolate alike; the flag word only picks which one the record names.
template <MoCompEntry>
std::int32_t MoCompAlgorithm(const DeinterlaceInfo* info) {
    // Each call builds and resets a fresh CMoComp, so no state carries from one frame to the next.
    // Process's result is returned as 1 or 0.
    CMoComp mocomp;
    mocomp.Reset();
    return mocomp.Process(info) ? 1 : 0;
}

struct MoCompSettings {
    std::int32_t searchEffort = 3;
    std::int32_t useStrangeBob = 0;
};

// Being function-local static, this storage lasts the whole process, so the value words in the
// settings may use PermanentAddressWord.
MoCompSettings& Settings() {
    static MoCompSettings settings;
    return settings;
}

struct MoCompRecords {
    DeinterlaceSetting settings[2];
    DeinterlaceMethodRecord records[3]; // one per entry

    MoCompRecords() {
        const AddressWord section = PermanentAddressWord("Deinterlace");
        settings[0] = DeinterlaceSetting{PermanentAddressWord("Search Effort"),
                                         kSettingNumber,
                                         PermanentAddressWord(&Settings().searchEffort),
                                         5,
                                         0,
                                         255,
                                         section,
                                         PermanentAddressWord("SearchEffort")};
        settings[1] = DeinterlaceSetting{PermanentAddressWord("Use Strange Bob"),
                                         kSettingOnOff,
                                         PermanentAddressWord(&Settings().useStrangeBob),
                                         0,
                                         0,
                                         1,
                                         section,
                                         PermanentAddressWord("UseStrangeBob")};
        // The three records differ only in this entry. start and exit stay 0, so the host skips
        // them. halfHeight, flag88 and flag92 stay 0, so Create accepts the record.
        const DeinterlaceAlgorithmFn entries[3] = {MoCompAlgorithm<MoCompEntry::Sse>,
                                                   MoCompAlgorithm<MoCompEntry::Amd3DNow>,
                                                   MoCompAlgorithm<MoCompEntry::Mmx>};
        for (int i = 0; i < 3; ++i) {
            DeinterlaceMethodRecord& r = records[i];
            r = DeinterlaceMethodRecord{};
            r.size = kMethodRecordSize;
            r.version = kMethodRecordVersion;
            r.displayName = PermanentAddressWord("Video (MoComp)");
            r.shortName = PermanentAddressWord("MoComp");
            r.algorithm = FunctionWord(entries[i]);
            r.frameRate50 = 50;
            r.frameRate60 = 60;
            r.fieldsRequired = 4;
            r.settingCount = 2;
            r.settings = PermanentAddressWord(settings);
        }
    }
};

} // namespace

const DeinterlaceMethodRecord* GetMoCompPluginInfo(std::uint32_t cpuFlags) {
    // Built on the first call. Every caller gets pointers into this same table.
    static const MoCompRecords table;
    if (cpuFlags & (cpu::kCpuSse2 | cpu::kCpuSse)) {
        return &table.records[0];
    }
    return (cpuFlags & cpu::kCpu3DNow) ? &table.records[1] : &table.records[2];
}

void MethodPluginHost::Create(const char* /*name*/, PluginInfoFn info) {
    std::lock_guard lock(mutex_);
    // The name is ignored. A record that fails the size, version or flag checks leaves record_
    // null, so Run line-doubles instead of calling the plug-in.
    const DeinterlaceMethodRecord* record = info ? info(cpu::GetCpuFeatureFlags()) : nullptr;
    const bool valid = record && record->size == kMethodRecordSize &&
                       record->version == kMethodRecordVersion && record->flag88 != 1 &&
                       record->flag92 != 1 && record->halfHeight != 1;
    record_ = valid ? record : nullptr;
}

void MethodPluginHost::Start() {
    std::lock_guard lock(mutex_);
    if (record_ && !started_) {
        if (auto start = ResolveFunction<PluginStartFn>(record_->start)) {
            start(0, 0, 0);
        }
    }
    // started_ becomes true even without a record, and Run needs it to do any work. A second Start
    // does not call start again.
    started_ = true;
}

void MethodPluginHost::Stop() {
    std::lock_guard lock(mutex_);
    if (record_ && started_) {
        if (auto exit = ResolveFunction<PluginExitFn>(record_->exit)) {
            exit();
        }
    }
    started_ = false;
}

bool MethodPluginHost::Run(const DeinterlaceInfo* info) {
    std::lock_guard lock(mutex_);
    if (!started_) {
        return false;
    }
    if (!record_) {
        return DeinterlaceLineDouble(info);
    }
    auto algorithm = ResolveFunction<DeinterlaceAlgorithmFn>(record_->algorithm);
    try {
        // The lock is held while the algorithm runs, so Start, Stop, Create and Destroy wait for
        // the frame in progress. A null entry returns false.
        return algorithm && algorithm(info) != 0;
    } catch (...) {
        return false; // the frame is whatever the plug-in left
    }
}

void MethodPluginHost::Destroy() {
    std::lock_guard lock(mutex_);
    // The exit entry is not called here; only Stop calls it.
    record_ = nullptr;
    started_ = false;
}

bool MethodPluginHost::HasRecord() const {
    std::lock_guard lock(mutex_);
    return record_ != nullptr;
}

} // namespace mavisto
