/*
 * Exercises pin connection and delivery between the test source and sink: type negotiation picks
 * the first offered type the sink accepts, bad formats and wrong directions are refused with both
 * pins left unconnected, delivery needs paused filters with a committed allocator, and connecting
 * or disconnecting needs stopped filters.
 */
#include "test_filters.h"

#include <future>
#include <gtest/gtest.h>

using namespace zv::dshow;
using namespace zv::dshow::testing;
using namespace std::chrono_literals;

namespace {

TEST(Pins, AgreeOnTheFirstTypeBothSidesAccept) {
    Held<TestSource> source(
        std::vector<CMediaType>{CMediaType(&MEDIATYPE_Audio), videoType(MEDIASUBTYPE_RGB24)});
    Held<TestSink> sink;
    ASSERT_EQ(source->output()->Connect(sink->input(), nullptr), S_OK);
    AM_MEDIA_TYPE agreed{};
    // The agreed type is copied into a caller-owned struct whose format block FreeMediaType must
    // release.
    ASSERT_EQ(sink->input()->ConnectionMediaType(&agreed), S_OK);
    EXPECT_EQ(agreed.subtype, MEDIASUBTYPE_RGB24);
    FreeMediaType(agreed);
    EXPECT_EQ(source->output()->Connect(sink->input(), nullptr), VFW_E_ALREADY_CONNECTED);

    ComPtr<IPin> peer;
    ASSERT_EQ(sink->input()->ConnectedTo(peer.put()), S_OK);
    EXPECT_EQ(peer.get(), static_cast<IPin*>(source->output()));
    // The peer reference is dropped first so the source pin is no longer held when the pins
    // disconnect.
    peer.reset();
    EXPECT_EQ(source->output()->Disconnect(), S_OK);
    // Each pin disconnects on its own; a second Disconnect on an unconnected pin answers S_FALSE.
    EXPECT_EQ(sink->input()->Disconnect(), S_OK);
    EXPECT_EQ(sink->input()->Disconnect(), S_FALSE);
    EXPECT_EQ(sink->input()->ConnectedTo(peer.put()), VFW_E_NOT_CONNECTED);
}

TEST(Pins, RefuseBadConnections) {
    CMediaType shortFormat = videoType();
    shortFormat.ReallocFormatBuffer(60); // cut inside the bitmap header
    CMediaType noWidth = videoType(MEDIASUBTYPE_YUY2, 0, 48);
    struct Case {
        const char* what;
        std::vector<CMediaType> offered;
        bool typeGiven;
        HRESULT expected;
    };
    const Case cases[] = {
        {"nothing the sink takes", {CMediaType(&MEDIATYPE_Audio)}, false, VFW_E_NO_ACCEPTABLE_TYPES},
        {"format block too short", {shortFormat}, true, VFW_E_TYPE_NOT_ACCEPTED},
        {"zero width", {noWidth}, true, VFW_E_TYPE_NOT_ACCEPTED},
        {"only bad formats offered", {shortFormat, noWidth}, false, VFW_E_NO_ACCEPTABLE_TYPES},
    };
    for (const Case& c : cases) {
        Held<TestSource> source(c.offered);
        Held<TestSink> sink;
        EXPECT_EQ(source->output()->Connect(sink->input(), c.typeGiven ? &c.offered[0] : nullptr), c.expected)
            << c.what;
        // A refused connection leaves neither pin connected.
        EXPECT_FALSE(source->output()->IsConnected()) << c.what;
        EXPECT_FALSE(sink->input()->IsConnected()) << c.what;
    }
    Held<TestSource> a, b;
    // Two output pins cannot connect.
    EXPECT_EQ(a->output()->Connect(b->output(), nullptr), VFW_E_INVALID_DIRECTION);
}

TEST(Pins, DeliverOnlyWhileActiveAndStopWakesABlockedSource) {
    Held<TestSource> source;
    Held<TestSink> sink;
    ASSERT_EQ(source->output()->Connect(sink->input(), nullptr), S_OK);
    EXPECT_EQ(source->push(1), VFW_E_NOT_COMMITTED) << "stopped: the allocator is not committed";

    ASSERT_EQ(sink->Pause(), S_OK);
    ASSERT_EQ(source->Pause(), S_OK);
    // The sink keeps each received sample, so the one buffer it holds is never returned.
    sink->keepSamples = true;
    EXPECT_EQ(source->push(7), S_OK);
    EXPECT_EQ(sink->firstBytes, std::vector<BYTE>{7});

    // The sink holds the only buffer: the next push waits until stopping decommits.
    auto blocked = std::async(std::launch::async, [&] { return source->push(8); });
    // After 50 ms the second push is still waiting for a buffer.
    EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
    ASSERT_EQ(sink->Stop(), S_OK);
    ASSERT_EQ(source->Stop(), S_OK);
    // Stopping decommits the allocator, which wakes the waiting push with VFW_E_NOT_COMMITTED.
    EXPECT_EQ(blocked.get(), VFW_E_NOT_COMMITTED);
    // Dropping the kept samples returns the buffer before the pins disconnect.
    sink->kept.clear();
    EXPECT_EQ(source->output()->Disconnect(), S_OK);
    EXPECT_EQ(sink->input()->Disconnect(), S_OK);
}

TEST(Pins, ConnectionsChangeOnlyWhileStopped) {
    Held<TestSource> source;
    Held<TestSink> sink;
    ASSERT_EQ(sink->Pause(), S_OK);
    // A paused sink refuses a new connection with VFW_E_NOT_STOPPED.
    EXPECT_EQ(source->output()->Connect(sink->input(), nullptr), VFW_E_NOT_STOPPED);
    ASSERT_EQ(sink->Stop(), S_OK);
    ASSERT_EQ(source->output()->Connect(sink->input(), nullptr), S_OK);
    ASSERT_EQ(source->Pause(), S_OK);
    EXPECT_EQ(source->output()->Disconnect(), VFW_E_NOT_STOPPED);
    ASSERT_EQ(source->Stop(), S_OK);
    EXPECT_EQ(source->output()->Disconnect(), S_OK);
    EXPECT_EQ(sink->input()->Disconnect(), S_OK);
}

} // namespace
