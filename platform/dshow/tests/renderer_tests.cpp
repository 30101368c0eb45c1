/*
 * Tests how the base renderer times samples, using a small video renderer fed by a test source on
 * a manual clock. Rig connects a two-buffer TestSource to Recorder and makes the manual clock the
 * renderer's sync source. Each test pauses the renderer and then the source, and runs the renderer
 * with a stream start time. push delivers on a thread of its own, because delivery blocks inside
 * the renderer while a sample waits for its time; the returned future shows whether that wait has
 * ended. Recorder keeps the first byte of each rendered sample, which is the pushed value because
 * TestSource fills the whole buffer with it.
 */
#include "dshow/base/renderer.h"
#include "dshow/graph/clocks.h"
#include "test_filters.h"

#include <future>
#include <gtest/gtest.h>

using namespace zv::dshow;
using namespace zv::dshow::testing;
using namespace std::chrono_literals;

namespace {

class Recorder : public CBaseRenderer {
public:
    Recorder() : CBaseRenderer(GUID_NULL, u"recorder", nullptr, nullptr) {}
    // Accepts only the video major type, so the connection made in Rig depends on the source
    // offering videoType.
    HRESULT CheckMediaType(const CMediaType* type) override {
        return *type->Type() == MEDIATYPE_Video ? S_OK : S_FALSE;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        rendered.push_back(data[0]);
        return S_OK;
    }
    std::vector<BYTE> rendered; // written on the streaming thread only
};

struct Rig {
    Rig() {
        source = std::make_unique<Held<TestSource>>(std::vector<CMediaType>{videoType()}, 2);
        EXPECT_EQ((*source)->output()->Connect(renderer->GetPin(0), nullptr), S_OK);
        // Without a sync source the renderer does not wait for sample times, as the last test
        // shows.
        renderer->SetSyncSource(clock.get());
    }
    ~Rig() {
        renderer->Stop();
        (*source)->Stop();
        (*source)->output()->Disconnect();
        renderer->GetPin(0)->Disconnect();
    }
    void pause() {
        EXPECT_EQ(renderer->Pause(), S_OK);
        EXPECT_EQ((*source)->Pause(), S_OK);
    }
    std::future<HRESULT> push(BYTE value, REFERENCE_TIME start) {
        // Runs on its own thread because Deliver blocks while the renderer holds the sample. A
        // future from std::async waits for the task when it is destroyed, so a test cannot leave
        // scope while a delivery is still blocked.
        return std::async(std::launch::async, [this, value, start] { return (*source)->push(value, start); });
    }
    // A timeout of 0 makes GetState return at once; its HRESULT goes out through hr and the state
    // is the return value.
    FILTER_STATE state(HRESULT* hr) {
        FILTER_STATE s{};
        *hr = renderer->GetState(0, &s);
        return s;
    }
    ComPtr<ManualClock> clock = ManualClock::create();
    Held<Recorder> renderer;
    std::unique_ptr<Held<TestSource>> source;
};

TEST(Renderer, PausedHoldsOneSampleUntilRun) {
    Rig rig;
    rig.pause();
    HRESULT hr = S_OK;
    EXPECT_EQ(rig.state(&hr), State_Paused);
    EXPECT_EQ(hr, VFW_S_STATE_INTERMEDIATE) << "nothing to show yet";
    auto delivered = rig.push(1, 0);
    EXPECT_EQ(delivered.wait_for(50ms), std::future_status::timeout) << "the sample is held while paused";
    FILTER_STATE state{};
    EXPECT_EQ(rig.renderer->GetState(1000, &state), S_OK) << "a held sample completes the pause";
    EXPECT_TRUE(rig.renderer->rendered.empty());

    // With the clock at 5,000,000 and a stream start of 5,000,000, stream time is zero, so the
    // held sample that starts at 0 is due as soon as Run is called.
    rig.clock->set(5'000'000);
    ASSERT_EQ(rig.renderer->Run(5'000'000), S_OK);
    EXPECT_EQ(delivered.get(), S_OK);
    EXPECT_EQ(rig.renderer->rendered, std::vector<BYTE>{1});
}

TEST(Renderer, RunningRendersEachSampleWhenItsTimeComes) {
    Rig rig;
    rig.pause();
    rig.clock->set(1'000'000);
    ASSERT_EQ(rig.renderer->Run(1'000'000), S_OK);
    ASSERT_EQ((*rig.source)->Run(1'000'000), S_OK);
    auto early = rig.push(2, 400'000); // due at clock 1,400,000
    EXPECT_EQ(early.wait_for(30ms), std::future_status::timeout);
    // The clock is now 1,399,999, one unit before 1,000,000 + 400,000.
    rig.clock->advance(399'999);
    EXPECT_EQ(early.wait_for(20ms), std::future_status::timeout) << "one unit early";
    rig.clock->advance(1);
    EXPECT_EQ(early.get(), S_OK);
    auto late = rig.push(3, 0); // already due
    EXPECT_EQ(late.get(), S_OK);
    EXPECT_EQ(rig.renderer->rendered, (std::vector<BYTE>{2, 3}));
}

TEST(Renderer, StopReleasesAWaitingSampleUnrendered) {
    Rig rig;
    rig.pause();
    ASSERT_EQ(rig.renderer->Run(0), S_OK);
    // Run(0) is called with the clock never set, and a start time of 10,000,000 keeps the sample
    // waiting past the timeout check.
    auto waiting = rig.push(4, 10'000'000);
    EXPECT_EQ(waiting.wait_for(30ms), std::future_status::timeout);
    EXPECT_EQ(rig.renderer->Stop(), S_OK);
    // Stop ends the wait: the delivery still returns S_OK, but DoRenderSample never runs.
    EXPECT_EQ(waiting.get(), S_OK);
    EXPECT_TRUE(rig.renderer->rendered.empty());
}

TEST(Renderer, WithoutAClockRendersAtOnce) {
    Rig rig;
    // With no clock, the start time of 99,000,000 does not delay rendering.
    rig.renderer->SetSyncSource(nullptr);
    rig.pause();
    ASSERT_EQ(rig.renderer->Run(0), S_OK);
    EXPECT_EQ(rig.push(5, 99'000'000).get(), S_OK);
    EXPECT_EQ(rig.renderer->rendered, std::vector<BYTE>{5});
}

} // namespace
