/*
 * Tests a channel's signal state. The first test feeds readings into a channel and checks three
 * things: the state returned after each reading, the states posted to its listener, and the final
 * state. The second test starts the card's signal thread and checks which slot's listener it posts
 * to.
 */
#include "dsp_fixture.h"
#include "testing/wait_scale.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace cadrivo {
namespace {

using Signal = DspFixture;

TEST_F(Signal, ReadingsSettleIntoTheChannelsState) {
    // Readings: L no video, P video; states after each: 0 lost, 1 present, 2 changing.
    struct Case {
        const char* name;
        std::string readings;
        std::string states;
    } cases[] = {
        {"a loss settles after eight readings", "LLLLLLLL", "22222220"},
        {"a return is taken at once", "LLLLLLLLPP", "2222222011"},
        {"a flip while changing restarts the count", "LPLLLLLLL", "222222220"},
        {"a loss that comes back settles on present", "LPPPPPP", "2222221"},
        {"the next loss settles a reading sooner (the candidate is kept)", "LLLLLLLLPLLLLLLL",
         "2222222012222220"},
    };
    for (const auto& c : cases) {
        UseCard("step = 1\n[card]\nfunctions = 1\n");
        CVideoChannel& channel = *dsp_->Channel(0);
        channel.SetNumber(3);
        std::string posted;
        channel.SetSignalListener([&](int number, int state) {
            EXPECT_EQ(number, 3);
            posted += std::to_string(state);
        });
        std::string states;
        std::string changes;
        // Changes are counted from present ('1'), so a first reading that gives 2 must be posted.
        // For example, LLLLLLLLPP yields states 2222222011 and postings 201.
        char last = '1';
        for (char reading : c.readings) {
            const char state =
                static_cast<char>('0' + channel.UpdateSignalState(reading == 'L' ? 0xC0 : 0x40, 0x80));
            states += state;
            if (state != last) {
                changes += state;
            }
            last = state;
        }
        EXPECT_EQ(states, c.states) << c.name;
        EXPECT_EQ(posted, changes) << c.name;
        EXPECT_EQ(channel.SignalStateNow(), c.states.back() - '0') << c.name;
    }
}

TEST_F(Signal, TheSignalThreadReadsEachSlotsBit) {
    UseCard("step = 1\n[card]\nfunctions = 1\nmodel = 27\nno_signal = 1 0s 60s\n", true);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> posted[2];
    for (int slot : {0, 1}) {
        // slot is captured by value so each listener fills its own vector, and the shared mutex
        // guards both vectors and the wait below.
        dsp_->Channel(slot)->SetSignalListener([&, slot](int, int state) {
            std::lock_guard lock(mutex);
            posted[slot].push_back(state);
            changed.notify_all();
        });
    }
    Start();
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        changed.wait_for(lock, zv::scaledWait(std::chrono::seconds(5)), [&] { return !posted[1].empty(); }));
    EXPECT_EQ(posted[1], std::vector<int>{CVideoChannel::kSignalChanging});
    EXPECT_TRUE(posted[0].empty());
    EXPECT_EQ(dsp_->Channel(0)->SignalStateNow(), CVideoChannel::kSignalPresent);
}

} // namespace
} // namespace cadrivo
