#pragma once

#include "carddriver/card_driver.h"
#include "sdk/audio_device.h"
#include "sdk/video_channel.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace cadrivo {

// One video function (DSP) of a chip, with its channel slots and card areas.
class CDspDevice {
public:
    explicit CDspDevice(carddriver::DeviceHandle handle);
    ~CDspDevice();
    CDspDevice(const CDspDevice&) = delete;
    CDspDevice& operator=(const CDspDevice&) = delete;

    bool QueryLocation(int& bus, int& slot, int& function) const;
    void SendInitRecord(int index, int width, int height, std::uint32_t standard, bool exclusiveDisabled);
    void AddSecondChannel(int firstNumber, bool twoChannels);
    // The audio function with this function's location.
    void SetAudioFunction(std::unique_ptr<CAudioDevice> audio) { audio_ = std::move(audio); }
    CAudioDevice* Audio() const { return audio_.get(); }
    // With start set and an audio function: starts its reader, which feeds the first channel.
    void AttachAudio(bool start);

    void SelectInput(std::uint32_t input);
    // The signal word, or −1 when it cannot be read.
    std::int32_t ReadSignalWord();
    void SetColour(int slot, const void* value);
    void GetColour(int slot, void* value);
    void SetExclusive(bool on);

    bool ReadConfigArea(int configLength);
    bool WriteParamArea(int paramSize);

    // Starts the capture and signal threads (a stopped DSP starts again).
    void StartThreads();
    // Ends the threads and the audio reader and closes both channels.
    void Stop();
    void StopAudio();

    int Index() const { return index_; }
    CVideoChannel* Channel(int slot) const { return slot >= 0 && slot < 2 ? channels_[slot].get() : nullptr; }
    int ChannelsPerDsp() const { return channelsPerDsp_; }
    int DspsPerCard() const { return dspsPerCard_; }
    void SetDspsPerCard(int count) { dspsPerCard_ = count; }
    std::uint8_t ModelCode() const { return modelCode_; }
    std::uint16_t AudioMask() const { return audioMask_; }
    std::uint32_t InputWord() const { return inputWord_; }
    const carddriver::Area& ConfigArea() const { return configArea_; }
    carddriver::Area& ParamArea() { return paramArea_; }
    bool TwoChannelModel() const { return modelCode_ == 27 || modelCode_ == 28; }

private:
    void CaptureThread();
    void SignalThread();
    void DispatchFrame();

    int index_ = 0;
    std::unique_ptr<CVideoChannel> channels_[2];
    carddriver::Area configArea_;
    carddriver::Area paramArea_;
    std::uint32_t inputWord_ = 0;
    std::uint16_t audioMask_ = 0xFFFF;
    std::uint8_t modelCode_ = 0xFF;
    int width_ = 0;
    int height_ = 0;
    std::uint32_t standard_ = 0;
    int dspsPerCard_ = 0;
    int channelsPerDsp_ = 1;
    carddriver::DeviceHandle handle_;
    std::unique_ptr<CAudioDevice> audio_;
    std::uint32_t frameEvent_;
    std::uint32_t stopEvent_;
    carddriver::CaptureReply reply_;
    std::atomic<int> runningThreads_{0};
    std::thread captureThread_;
    std::thread signalThread_;
};

} // namespace cadrivo
