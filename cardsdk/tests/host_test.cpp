// The exports over the library's own objects: what a host does reaches the channels.

#include "host_fixture.h"
#include "sdk/audio_output.h"
#include "sdk/card_list.h"
#include "sdk/debug_log.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace cadrivo {
namespace {

using namespace status;
using Host = HostFixture;

TEST_F(Host, ReducedRateWithMoreThanTwelveDspsOrWithoutExclusivePreview) {
    struct Case {
        const char* name;
        int cards;
        bool exclusiveDisabled;
        bool reduced;
    } cases[] = {
        {"twelve DSPs", 3, false, false},
        {"sixteen DSPs", 4, false, true},
        {"exclusive preview disabled", 1, true, true},
    };
    for (const auto& c : cases) {
        std::string config;
        for (int i = 0; i < c.cards; ++i) {
            config += "[card]\nbus = " + std::to_string(i + 1) + "\n";
        }
        UseCards(config);
        DisableExcluPreview(c.exclusiveDisabled ? 1 : 0);
        ASSERT_EQ(Bring(), c.cards * 4) << c.name;
        for (const auto& dsp : g_DspList) {
            EXPECT_EQ(dsp->Channel(0)->ReducedRate(), c.reduced) << c.name;
        }
        // Degree 2 takes every fourth frame, or every other one at the reduced rate.
        EXPECT_EQ(SetRealtimeDegree(0, 2), kOk);
        EXPECT_EQ(g_DspList[0]->Channel(0)->SkipMask(), c.reduced ? 1u : 3u) << c.name;
        ReleaseResourceEx();
    }

    // Both channels of a two-channel DSP run at the reduced rate.
    UseCards("[card]\nmodel = 28\n");
    ASSERT_EQ(Bring(), 8);
    EXPECT_TRUE(g_DspList[0]->Channel(0)->ReducedRate());
    EXPECT_TRUE(g_DspList[0]->Channel(1)->ReducedRate());
}

// Blocks that reach the playback output.
class PlayedBlocks {
public:
    PlayedBlocks() {
        InstallAudioOutputOpener([this] {
            struct Output : AudioOutput {
                explicit Output(PlayedBlocks& p) : played(p) {}
                bool Write(const std::uint8_t*, std::size_t size) override {
                    std::lock_guard lock(played.mutex_);
                    played.sizes_.push_back(size);
                    return true;
                }
                void Drain(int) override {}
                PlayedBlocks& played;
            };
            return std::make_unique<Output>(*this);
        });
    }
    ~PlayedBlocks() { InstallAudioOutputOpener(nullptr); }
    std::size_t Count() {
        std::lock_guard lock(mutex_);
        return sizes_.size();
    }

private:
    std::mutex mutex_;
    std::vector<std::size_t> sizes_;
};

TEST_F(Host, AudioRenderPlaysTheChannelsBlocksUntilTheDspsStop) {
    PlayedBlocks played;
    UseCards("[card]\naudio_mask = 0x1\n");
    ASSERT_EQ(Bring(), 4);
    ASSERT_EQ(OpenChannel(0), kOk);
    ASSERT_EQ(EnableAudioRender(0, 1), kOk);
    driver_->StepAudio(3, true);
    EXPECT_EQ(played.Count(), 3u);
    EXPECT_EQ(driver_->GetStats().lostAudioBlocks, 0u);
    ASSERT_NE(g_DspList[1]->Audio(), nullptr);
    EXPECT_FALSE(g_DspList[1]->Audio()->Running()); // its audio bit is clear

    EXPECT_EQ(StopDsp(), kOk);
    EXPECT_FALSE(g_DspList[0]->Audio()->Running());
    driver_->StepAudio(1, true);
    EXPECT_EQ(driver_->GetStats().audioBlocks, 3u);

    // Started again, the reader runs and a reopened channel plays.
    EXPECT_EQ(StartDsp(60, 8), kOk);
    EXPECT_TRUE(g_DspList[0]->Audio()->Running());
    ASSERT_EQ(OpenChannel(0), kOk);
    ASSERT_EQ(EnableAudioRender(0, 1), kOk);
    driver_->StepAudio(2, true);
    EXPECT_EQ(played.Count(), 5u);
}

TEST_F(Host, TheCountLinesReachTheLog) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("cadrivo-host-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "ShowMsg.nvc") << "";
    UseCards("[card]\nfunctions = 1\n");
    ASSERT_EQ(InitializeResourceEx(nullptr, 352, 288, 0, 0), kOk);
    InitLogFile(dir / "ShowMsg.nvc", dir / "ShowMsg.log");
    ASSERT_EQ(StartDsp(60, 8), kOk);
    ASSERT_EQ(GetTotalChannels(), 4);
    std::ostringstream text;
    text << std::ifstream(dir / "ShowMsg.log").rdbuf();
    // The total's own line feed leaves an empty line after it.
    EXPECT_EQ(text.str(), "Dsp DeviceCount:1\nTotal:1\n\n");
    fs::remove_all(dir);
}

} // namespace
} // namespace cadrivo
