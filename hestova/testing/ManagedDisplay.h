// An X server of the test program's own (Xvfb on a free display number) with the openbox window
// manager on it, so that windows are placed, focused and activated as on an operator's desktop.
// Made before the test program's QApplication, which then runs on it (xcb).
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/types.h>

namespace hestova::testing {

class ManagedDisplay {
public:
    // Starts both and sets DISPLAY and QT_QPA_PLATFORM; throws std::runtime_error when one fails.
    ManagedDisplay();
    ~ManagedDisplay();
    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

    const std::string& name() const { return name_; }

private:
    void startServer();
    void startWindowManager();

    QTemporaryDir folder_;
    std::string name_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
};

// The test program's display, made before its first test:
// ::testing::AddGlobalTestEnvironment(new DisplayEnvironment).
class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        try {
            display_ = std::make_unique<ManagedDisplay>();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }
    void TearDown() override { display_.reset(); }

private:
    std::unique_ptr<ManagedDisplay> display_;
};

} // namespace hestova::testing
