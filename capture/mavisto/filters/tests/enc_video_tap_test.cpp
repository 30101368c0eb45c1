/*
 * Tests a tap filter placed after an Xvid encoder: it hands each encoded sample to a registered
 * callback and passes the same sample on downstream. Recording builds push source, encoder, tap
 * and sink in one running graph. The callback copies each sample into a Calls record under its
 * mutex, and the sink copies what it receives into written. Comparing the two lists shows that the
 * callback saw the same bytes as the file side, in the same order, with a first argument of 0.
 */
#include "dshow/codecs/xvid_encoder.h"
#include "filters/enc_video_tap.h"
#include "graph_harness.h"

using namespace mavisto;
using namespace mavisto::testing;

namespace {

struct Calls {
    std::vector<std::vector<BYTE>> samples;
    std::vector<std::int32_t> reserved;
    std::mutex mutex;
};

// Matches the tap's callback signature. user is the Calls passed to SetCallback, and each call
// stores a copy of length bytes together with the reserved value.
void record(std::int32_t reserved, std::uint8_t* data, std::int32_t length, void* user) {
    auto* calls = static_cast<Calls*>(user);
    const std::lock_guard lock(calls->mutex);
    calls->samples.emplace_back(data, data + length);
    calls->reserved.push_back(reserved);
}

// Builds a 64x48 YUY2 frame at 2 bytes per pixel. Odd bytes (chroma) are 128 and even bytes (luma)
// are shade + i % 64, so shade 20 gives luma 20, 22 and 24 at i = 0, 2 and 4.
std::vector<BYTE> frame(BYTE shade) {
    std::vector<BYTE> bytes(64 * 48 * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i % 4 == 1 || i % 4 == 3 ? 128 : shade + i % 64);
    return bytes;
}

// Push source -> Xvid encoder -> tap -> sink, as in the recording graph.
struct Recording {
    Recording() : source(videoType(MEDIASUBTYPE_YUY2, 64, 48), 2) {
        tap->SetCallback(record, &calls);
        sink->onReceive = [this](IMediaSample* sample) {
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            written.emplace_back(data, data + sample->GetActualDataLength());
        };
        graph.add(source.get(), u"Source");
        graph.add(encoder.get(), u"video enc");
        graph.add(tap.get(), u"isp filter");
        graph.add(sink.get(), u"Mux");
        EXPECT_EQ(graph.connect(source->output(), encoder->GetPin(0)), S_OK);
        EXPECT_EQ(graph.connect(encoder->GetPin(1), tap->GetPin(0)), S_OK);
        EXPECT_EQ(graph.connect(tap->GetPin(1), sink->input()), S_OK);
        EXPECT_EQ(graph.run(), S_OK);
    }
    Calls calls;
    std::vector<std::vector<BYTE>> written; // what reaches the sink, on the pushing thread
    Held<PushSource> source;
    Held<zv::dshow::XvidEncoder> encoder;
    Held<CEncVideoSorvaloFilter> tap;
    Held<TestSink> sink;
    Graph graph;
};

TEST(EncVideoTap, TheCallbackSeesEveryEncodedSampleBeforeTheFile) {
    Recording recording;
    for (BYTE shade = 0; shade < 5; ++shade)
        ASSERT_EQ(recording.source->push(frame(shade * 20), shade * 400000, (shade + 1) * 400000), S_OK);
    ASSERT_EQ(recording.written.size(), 5u);
    EXPECT_EQ(recording.calls.samples, recording.written);
    EXPECT_EQ(recording.calls.reserved, std::vector<std::int32_t>(5, 0));
    EXPECT_GT(recording.written[0].size(), 0u);

    // Cleared while recording: no more calls, the stream goes on.
    ASSERT_EQ(recording.tap->SetCallback(nullptr, nullptr), S_OK);
    ASSERT_EQ(recording.source->push(frame(9), 5 * 400000, 6 * 400000), S_OK);
    EXPECT_EQ(recording.calls.samples.size(), 5u);
    EXPECT_EQ(recording.written.size(), 6u);
}

TEST(EncVideoTap, AnEmptySampleIsPassedWithLengthZero) {
    Chain<CEncVideoSorvaloFilter> chain(videoType(), 1);
    Calls calls;
    chain.filter->SetCallback(record, &calls);
    ASSERT_EQ(chain.build(), S_OK);
    ASSERT_EQ(chain.graph.run(), S_OK);
    // An empty vector gives a sample whose actual length is 0. The callback still runs once, and
    // the sink still gets one output.
    ASSERT_EQ(chain.source->push({}), S_OK);
    ASSERT_EQ(calls.samples.size(), 1u);
    EXPECT_TRUE(calls.samples[0].empty());
    EXPECT_EQ(chain.outputs.size(), 1u);
}

} // namespace
