#pragma once

// A DSP of the simulated card built as the SDK's start-up builds it, without the exports.

#include "carddriver/sim_driver.h"
#include "sdk/device_io.h"
#include "sdk/dsp_device.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace cadrivo {

class DspFixture : public testing::Test {
protected:
    static constexpr const char* kVideoPath = "cardsim:video/1/0/0";

    void TearDown() override {
        dsp_.reset();
        carddriver::InstallDriver(nullptr);
    }
    // The first DSP of the configured cards, with its audio function, as a 64 × 48 channel
    // (numbered 0, and 1 for the second channel).
    void UseCard(const std::string& config, bool twoChannels = false) {
        dsp_.reset();
        driver_ = std::make_unique<carddriver::SimulatedDriver>(carddriver::ParseSimConfig(config));
        carddriver::InstallDriver(driver_.get());
        std::uint32_t error = 0;
        const auto video = OpenDeviceInterface(carddriver::kVideoFunctionClass, 0, error);
        ASSERT_NE(video, carddriver::kInvalidDeviceHandle);
        dsp_ = std::make_unique<CDspDevice>(video);
        const auto audio = OpenDeviceInterface(carddriver::kAudioFunctionClass, 0, error);
        if (audio != carddriver::kInvalidDeviceHandle) {
            dsp_->SetAudioFunction(std::make_unique<CAudioDevice>(audio));
        }
        dsp_->SendInitRecord(0, 64, 48, 0, false);
        dsp_->AddSecondChannel(0, twoChannels);
    }
    // Starts the DSP's threads and waits until the driver is capturing.
    void Start() {
        dsp_->StartThreads();
        for (int i = 0; i < 1000 && !driver_->Inspect(kVideoPath).capturing; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(driver_->Inspect(kVideoPath).capturing);
    }

    std::unique_ptr<carddriver::SimulatedDriver> driver_;
    std::unique_ptr<CDspDevice> dsp_;
};

} // namespace cadrivo
