#pragma once

// A user-space stand-in for the capture card's kernel driver. Every chip function of the configured
// cards is a device of the video or audio interface class; records and control codes are checked
// byte for byte (a malformed one is refused with error 87 and counted). A started video function
// runs a thread writing synthetic YUY2 frames, a started audio function one writing 1000-byte PCM
// blocks; in step mode they make frames and blocks only when asked.

#include "carddriver/card_driver.h"
#include "carddriver/sim_config.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace carddriver {

class SimulatedDriver : public DriverBackend {
public:
    explicit SimulatedDriver(SimConfig config);
    ~SimulatedDriver() override;
    SimulatedDriver(const SimulatedDriver&) = delete;
    SimulatedDriver& operator=(const SimulatedDriver&) = delete;

    bool EnumerateInterface(const InterfaceClass& cls, unsigned index, std::string& path) override;
    DeviceHandle Open(const std::string& path, std::uint32_t& error) override;
    bool Write(DeviceHandle handle, const void* data, std::uint32_t size, std::uint32_t& written) override;
    bool Control(DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                 std::uint32_t outSize, std::uint32_t& returned, std::uint32_t& error) override;
    void Close(DeviceHandle handle) override;

    // Returns once every initialised video function captures (a DSP's capture thread starts it some
    // time after StartDsp), at most after 2 s; false then.
    bool WaitUntilAllCapture();
    // Step mode: every capturing video function makes `frames` frames; returns once they are made
    // (untilTaken: each once the SDK has also reset the frame event and waits for the next, at most
    // 2 s).
    void StepFrames(unsigned frames, bool untilTaken = false);
    // Step mode: every streaming audio function makes `blocks` blocks (untilTaken: each once the SDK
    // has read the block before, and returning once it has read this one too; at most 2 s each). A block made
    // while the SDK is still at the previous one is dropped and counted in the next delivered block's control
    // word 2.
    void StepAudio(unsigned blocks, bool untilTaken = false);

    struct Stats {
        std::uint64_t malformed = 0; // refused records and control codes
        std::uint64_t frames = 0;
        std::uint64_t overwrittenFrames = 0; // made while the SDK had not yet taken the one before
        std::uint64_t audioBlocks = 0;
        std::uint64_t lostAudioBlocks = 0; // blocks dropped while the SDK was still at the previous one
        std::uint64_t paramWrites = 0;
    };
    Stats GetStats() const;

    // What a video function holds, by its device path.
    struct VideoState {
        bool initialised = false;
        DspInitRecord init;
        std::uint32_t input = 0;
        std::uint32_t colour[2] = {};
        bool fullSize = false;
        bool secondChannel = false;
        bool capturing = false;
        Area params;
    };
    VideoState Inspect(const std::string& path) const;

    // The configuration area the function answers with.
    static Area ConfigAreaOf(const SimCard& card);

private:
    struct Function;

    Function* FunctionOf(DeviceHandle handle);
    bool Refuse(std::uint32_t& error);
    bool VideoControl(Function& f, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                      std::uint32_t outSize, std::uint32_t& returned, std::uint32_t& error);
    bool AudioControl(Function& f, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                      std::uint32_t outSize, std::uint32_t& returned, std::uint32_t& error);
    void StartWorker(Function& f);
    void StopWorker(Function& f, std::unique_lock<std::mutex>& lock);
    void FrameLoop(Function& f);
    void AudioLoop(Function& f);
    void MakeFrame(Function& f);
    void MakeAudioBlock(Function& f);
    std::uint32_t SignalWord(const Function& f) const;
    void Step(bool audio, unsigned count, bool untilTaken);
    static void WaitUntilTaken(std::uint32_t event);
    static void WaitUntilRead(Function& f);

    SimConfig config_;
    mutable std::mutex mutex_;
    std::condition_variable stepped_; // a worker made a step Step asked for, or stopped
    std::vector<std::unique_ptr<Function>> functions_;
    std::map<DeviceHandle, Function*> handles_;
    DeviceHandle nextHandle_ = 0x100;
    Stats stats_;
};

} // namespace carddriver
