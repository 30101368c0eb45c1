#pragma once

// A host of the library over the simulated card, with a private instance of the shared block and the
// card lock.

#include "cadrivo/cadrivo.h"
#include "carddriver/sim_driver.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace cadrivo {

class HostFixture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        instance_ = "test-" + std::to_string(getpid());
        setenv("CADRIVO_INSTANCE", instance_.c_str(), 1);
    }
    static void TearDownTestSuite() {
        shm_unlink(("/cadrivo-" + std::to_string(getuid()) + "-" + instance_).c_str());
    }
    void TearDown() override {
        ReleaseResourceEx();
        DisableExcluPreview(0);
        carddriver::InstallDriver(nullptr);
    }
    // The cards make frames and audio blocks only when stepped.
    void UseCards(const std::string& cards) {
        driver_ =
            std::make_unique<carddriver::SimulatedDriver>(carddriver::ParseSimConfig("step = 1\n" + cards));
        carddriver::InstallDriver(driver_.get());
    }
    // Initialise, start and count the channels.
    int Bring(int configLength = 60, int paramSize = 8) {
        EXPECT_EQ(InitializeResourceEx(nullptr, 352, 288, 0, 0), status::kOk);
        EXPECT_EQ(StartDsp(configLength, paramSize), status::kOk);
        driver_->WaitUntilAllCapture(); // frames stepped before would be lost
        return GetTotalChannels();
    }

    static inline std::string instance_;
    std::unique_ptr<carddriver::SimulatedDriver> driver_;
};

} // namespace cadrivo
