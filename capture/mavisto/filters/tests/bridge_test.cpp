/*
 * Tests the sinker-to-source bridge that copies capture samples into partner graphs. It covers the
 * attach rules, one copy per listed source, re-timing, buffer limits, audio pacing, and partners
 * changing while frames stream. CaptureSide feeds a sinker filter from a test source. PartnerGraph
 * builds a bridge source into a sink that records each copy's first byte, size and times.
 */
#include "com/object.h"
#include "dshow/base/allocator.h"
#include "graph_harness.h"

using namespace mavisto;
using namespace mavisto::testing;

namespace {

using VideoCapture = CaptureSide<CMultiGraphSinkerFilterDump>;

VideoCapture videoCapture(const CMediaType& type = videoType()) {
    return VideoCapture({type}, 1);
}

// Records what each delivery hands a source, as the next source in the list sees it.
class ProbeSource final : public zv::com::ComObject<IMultiGraphSource> {
public:
    HRESULT SetMediaType(const CMediaType*) override { return S_OK; }
    HRESULT Deliver(IMediaSample* sample, const REFERENCE_TIME*) override {
        times.push_back(timesOf(sample));
        // SourceList::Deliver marks every sample a sync point while sources run, so tests expect
        // true here.
        syncPoints.push_back(sample->IsSyncPoint() == S_OK);
        return S_OK;
    }
    HRESULT SetTiming(BOOL, BOOL, const REFERENCE_TIME*) override { return S_OK; }
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> times;
    std::vector<bool> syncPoints;

private:
    void* interfaceFor(const IID& iid) override {
        return iid == IID_IMultiGraphSource ? static_cast<IMultiGraphSource*>(this) : nullptr;
    }
};

// One frame in 100-nanosecond reference time units, which is 40 ms.
constexpr REFERENCE_TIME Frame = 400000;

TEST(Bridge, AttachNeedsAConnectedSinkerAndAnUnconnectedSource) {
    Held<CMultiGraphSinkerFilterDump> unconnected;
    Held<CMultiGraphSinkerFilter> audioUnconnected;
    Held<CMultiGraphSourceFilter> source;
    // With no connected input pin the sinker has no type to give, so SourceList::Attach reports
    // VFW_E_NOT_CONNECTED for both the video and the audio sinker.
    EXPECT_EQ(unconnected->Attach(source.get()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(audioUnconnected->Attach(source.get()), VFW_E_NOT_CONNECTED);

    auto capture = videoCapture();
    PartnerGraph partner(capture.filter.get());
    ASSERT_EQ(partner.build(), S_OK);
    // After build, the partner's source is already connected in its own graph, and attaching it is
    // refused.
    EXPECT_EQ(capture.filter->Attach(partner.source.get()), VFW_E_ALREADY_CONNECTED);
    capture.filter->Detach(partner.source.get());
    capture.filter->Detach(partner.source.get()); // not listed: nothing
}

TEST(Bridge, EachPartnerGetsACopyInTheCaptureFormat) {
    // A VIDEOINFOHEADER2 type: the copy buffer is sized from its bitmap header at byte 72.
    CMediaType type = videoType(MEDIASUBTYPE_YUY2, 64, 48);
    VIDEOINFOHEADER2 info2{};
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
    info2.AvgTimePerFrame = info->AvgTimePerFrame;
    info2.bmiHeader = info->bmiHeader;
    type.SetFormatType(&FORMAT_VideoInfo2);
    type.SetFormat(reinterpret_cast<const BYTE*>(&info2), sizeof info2);

    auto capture = videoCapture(type);
    PartnerGraph preview(capture.filter.get()), recording(capture.filter.get(), MEDIATYPE_Video, true);
    ASSERT_EQ(preview.build(), S_OK);
    ASSERT_EQ(recording.build(), S_OK);
    // The partner's input must carry exactly the capture type, including the VIDEOINFOHEADER2
    // format block.
    EXPECT_TRUE(CMediaType(preview.sink->input()->CurrentMediaType()) == type);
    ASSERT_EQ(preview.run(), S_OK);
    ASSERT_EQ(recording.run(), S_OK);
    ASSERT_EQ(capture.graph.run(), S_OK);

    // Each frame's fill byte doubles as its number and sets its time (value * Frame), so copies
    // can be matched as 7, 8 and 9.
    for (BYTE value : {7, 8, 9})
        ASSERT_EQ(capture.source->push(value, value * Frame), S_OK);
    ASSERT_TRUE(preview.received(3));
    ASSERT_TRUE(recording.received(3));
    for (PartnerGraph* partner : {&preview, &recording}) {
        const auto copies = partner->copies();
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(copies[i].first, 7 + i);
            // A 64 by 48 YUY2 frame at two bytes a pixel gives 6144 bytes per copy.
            EXPECT_EQ(copies[i].size, LONG(64 * 48 * 2));
            EXPECT_EQ(copies[i].start, -1) << "sources do not re-time by default: no time stamps";
        }
    }
}

TEST(Bridge, ASourceListedTwiceGetsEverySampleTwice) {
    auto capture = videoCapture();
    PartnerGraph partner(capture.filter.get());
    // Attaching before build lists the source here, and the partner's own set-up lists it once
    // more, so one pushed frame arrives twice.
    ASSERT_EQ(capture.filter->Attach(partner.source.get()), S_OK);
    ASSERT_EQ(partner.build(), S_OK);
    ASSERT_EQ(partner.run(), S_OK);
    ASSERT_EQ(capture.graph.run(), S_OK);
    ASSERT_EQ(capture.source->push(1, 0), S_OK);
    EXPECT_EQ(partner.copies().size(), 2u);
    // Detach removes one of the two entries, so the next frame adds a single copy, making 3 in
    // all.
    capture.filter->Detach(partner.source.get());
    ASSERT_EQ(capture.source->push(2, Frame), S_OK);
    EXPECT_EQ(partner.copies().size(), 3u);
}

TEST(Bridge, ReTimedTimelineSkipsFrozenFramesAndRestartsAtZero) {
    auto capture = videoCapture();
    PartnerGraph recording(capture.filter.get());
    const REFERENCE_TIME zero = 0;
    // Turns re-timing on with a base of zero, so copies are stamped on the partner's own timeline.
    recording.source->SetTiming(TRUE, FALSE, &zero);
    ASSERT_EQ(recording.build(), S_OK);
    ASSERT_EQ(recording.run(), S_OK);
    ASSERT_EQ(capture.graph.run(), S_OK);
    std::atomic<std::int32_t>* forwarding = recording.source->GetForwardingFlag();

    // Capture times start late and have a gap; the partner's timeline has neither.
    ASSERT_EQ(capture.source->push(1, 50 * Frame), S_OK);
    ASSERT_EQ(capture.source->push(2, 52 * Frame), S_OK);
    *forwarding = 0;
    // With forwarding off, frame 3 is not passed on and takes no slot on the timeline.
    ASSERT_EQ(capture.source->push(3, 53 * Frame), S_OK);
    *forwarding = 1;
    ASSERT_EQ(capture.source->push(4, 54 * Frame), S_OK);
    // Stopping and running the partner again restarts its timeline, so frame 5 starts at 0 again.
    ASSERT_EQ(recording.stop(), S_OK);
    ASSERT_EQ(recording.run(), S_OK);
    ASSERT_EQ(capture.source->push(5, 55 * Frame), S_OK);

    const auto copies = recording.copies();
    ASSERT_EQ(copies.size(), 4u);
    // Worked example: capture times 50F and 52F become 0 and F, with the gap dropped. Frame 4
    // follows at 2F because frame 3 was skipped. After the restart, frame 5 starts at 0.
    const std::vector<std::tuple<BYTE, REFERENCE_TIME, REFERENCE_TIME>> expected = {
        {1, 0, Frame}, {2, Frame, 2 * Frame}, {4, 2 * Frame, 3 * Frame}, {5, 0, Frame}};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::make_tuple(copies[i].first, copies[i].start, copies[i].stop), expected[i]) << i;
}

TEST(Bridge, LaterSourcesSeeTheCaptureTimes) {
    auto capture = videoCapture();
    PartnerGraph retimed(capture.filter.get());
    const REFERENCE_TIME base = 1000;
    retimed.source->SetTiming(TRUE, FALSE, &base);
    auto probe = zv::com::adopt<ProbeSource>(new ProbeSource);
    ASSERT_EQ(capture.filter->Attach(probe.get()), S_OK);
    ASSERT_EQ(retimed.build(), S_OK);
    ASSERT_EQ(retimed.run(), S_OK);
    ASSERT_EQ(capture.graph.run(), S_OK);

    ASSERT_EQ(capture.source->push(1, 10 * Frame), S_OK);
    ASSERT_EQ(probe->times.size(), 1u);
    // The capture source stamps a stop one Frame after the start, and the probe sees these times
    // untouched by the re-timed partner.
    EXPECT_EQ(probe->times[0], std::make_pair(10 * Frame, 11 * Frame));
    EXPECT_TRUE(probe->syncPoints[0]);
    // The re-timed partner's copy instead starts at base (1000) and lasts one Frame.
    EXPECT_EQ(retimed.copies().at(0).start, base);
    EXPECT_EQ(retimed.copies().at(0).stop, base + Frame);
    capture.filter->Detach(probe.get());
}

TEST(Bridge, ASampleLongerThanThePartnersBufferIsDroppedForIt) {
    auto capture = videoCapture();
    PartnerGraph partner(capture.filter.get());
    ASSERT_EQ(partner.build(), S_OK);
    ASSERT_EQ(partner.run(), S_OK);

    auto allocator = zv::com::ComPtr<IMemAllocator>();
    // The allocator is made by hand with one AddRef, which attach then adopts without adding
    // another.
    CMemAllocator* made = new CMemAllocator(u"", nullptr, nullptr);
    made->NonDelegatingAddRef();
    allocator = zv::com::ComPtr<IMemAllocator>::attach(made);
    // One buffer, 16 bytes longer than the 6144-byte 64 by 48 YUY2 frame.
    ALLOCATOR_PROPERTIES request{1, 64 * 48 * 2 + 16, 1, 0}, actual{};
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    zv::com::ComPtr<IMediaSample> large;
    ASSERT_EQ(allocator->GetBuffer(large.put(), nullptr, nullptr, 0), S_OK);
    // Before its data length is set, the sample is longer than the partner's frame buffer, so the
    // copy is refused and nothing is recorded.
    EXPECT_EQ(partner.source->Deliver(large.get(), nullptr), VFW_E_BUFFER_OVERFLOW);
    EXPECT_TRUE(partner.copies().empty());
    // Once cut to one frame, the same sample fits and is copied.
    ASSERT_EQ(large->SetActualDataLength(64 * 48 * 2), S_OK);
    EXPECT_EQ(partner.source->Deliver(large.get(), nullptr), S_OK);
    EXPECT_EQ(partner.copies().size(), 1u);
    // The sample is released before Decommit so its buffer goes back to the allocator first.
    large.reset();
    allocator->Decommit();
}

TEST(Bridge, AudioSinkerPassesSamplesOnWhenTheyAreDue) {
    // Mono, 8000 Hz, 16 bits gives 16000 bytes per second, which matches the copy size checked
    // below.
    const CMediaType audio = audioMediaType(pcmFormat(1, 8000, 16));
    CaptureSide<CMultiGraphSinkerFilter> capture({audio}, 1);
    // The capture graph is given a clock because the audio sinker passes samples on only when they
    // are due.
    capture.graph.graph.graph->SetDefaultSyncSource();
    PartnerGraph sound(capture.filter.get(), MEDIATYPE_Audio, true);
    ASSERT_EQ(sound.build(), S_OK);
    ASSERT_EQ(sound.run(), S_OK);
    ASSERT_EQ(capture.graph.run(), S_OK);
    // One second of sound fits the partner's buffer.
    ASSERT_EQ(capture.source->push(5, 0), S_OK);
    ASSERT_EQ(capture.source->push(6, Frame), S_OK);
    ASSERT_TRUE(sound.received(2));
    // The second copy is frame 6, which was pushed at one Frame.
    EXPECT_EQ(sound.copies()[1].first, 6);
    EXPECT_EQ(sound.copies()[1].size, 16000);
}

} // namespace

namespace {

// The capture thread streams while the exports' thread freezes, re-attaches and restarts partners.
TEST(Bridge, PartnersChangeWhileFramesFlow) {
    auto capture = videoCapture();
    PartnerGraph preview(capture.filter.get(), MEDIATYPE_Video, true), recording(capture.filter.get());
    const REFERENCE_TIME zero = 0;
    recording.source->SetTiming(TRUE, FALSE, &zero);
    ASSERT_EQ(preview.build(), S_OK);
    ASSERT_EQ(recording.build(), S_OK);
    ASSERT_EQ(preview.run(), S_OK);
    ASSERT_EQ(recording.run(), S_OK);
    ASSERT_EQ(capture.graph.run(), S_OK);

    std::atomic<bool> streaming{true};
    // Pushes frames numbered from zero, one Frame apart, until streaming is cleared. Results are
    // ignored because partners may be mid-restart.
    std::thread capturing([&] {
        for (int i = 0; streaming; ++i)
            capture.source->push(static_cast<BYTE>(i), i * Frame);
    });
    Held<CMultiGraphSourceFilter> extra;
    // Preview forwarding flips between off and on each round.
    for (int round = 0; round < 20; ++round) {
        *preview.source->GetForwardingFlag() = round % 2;
        // extra is never connected, so attaching it succeeds every round.
        EXPECT_EQ(capture.filter->Attach(extra.get()), S_OK);
        capture.filter->Detach(extra.get());
        EXPECT_EQ(recording.stop(), S_OK);
        EXPECT_EQ(recording.run(), S_OK);
    }
    const std::size_t before = recording.copies().size();
    // A further copy after the loop shows that the last restart left the recording partner
    // attached and fed.
    EXPECT_TRUE(recording.received(before + 1)) << "the restarted partner is fed";
    streaming = false;
    capturing.join();
}

} // namespace
