// The exports over the library's own objects: what a host does reaches the channels.

#include "host_fixture.h"
#include "sdk/card_list.h"
#include "sdk/debug_log.h"

#include <filesystem>
#include <fstream>
#include <sstream>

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
