/*
 * Drives COutputQueue between a test source and sink connected and paused by a fixture. Whether
 * the queue delivers on its own thread follows the sink's ReceiveCanBlock answer; the tests check
 * ordering, the delivering thread, refusal from a stopped sink, flushing, and that every buffer
 * returns to the source's eight-buffer allocator after a flush or destruction.
 */
#include "dshow/base/output_queue.h"
#include "test_filters.h"

#include <gtest/gtest.h>
#include <thread>

using namespace zv::dshow;
using namespace zv::dshow::testing;
using namespace std::chrono_literals;

namespace {

struct QueueFixture {
    // Connecting and then pausing both filters commits the allocator of eight buffers, so
    // GetDeliveryBuffer works from the first sample on.
    explicit QueueFixture(HRESULT canBlock) : source(std::vector<CMediaType>{videoType()}, 8) {
        sink->receiveCanBlock = canBlock;
        EXPECT_EQ(source->output()->Connect(sink->input(), nullptr), S_OK);
        EXPECT_EQ(sink->Pause(), S_OK);
        EXPECT_EQ(source->Pause(), S_OK);
    }
    ~QueueFixture() {
        // Stopping before disconnecting lets the filters decommit while the pins are still joined.
        source->Stop();
        sink->Stop();
        // Connected pins hold each other's filters.
        source->output()->Disconnect();
        sink->input()->Disconnect();
    }
    // A filled buffer whose reference goes to the queue.
    IMediaSample* sample(BYTE value) {
        IMediaSample* sample = nullptr;
        EXPECT_EQ(source->output()->GetDeliveryBuffer(&sample, nullptr, nullptr, 0), S_OK);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The first byte tags each sample so the sink's firstBytes shows which samples arrived and
        // in what order.
        data[0] = value;
        return sample;
    }
    std::vector<BYTE> received() {
        // The sink's lock is taken because a queue thread may be appending to firstBytes at the
        // same time.
        CAutoLock lock(&sink->lock_);
        return sink->firstBytes;
    }
    Held<TestSource> source;
    Held<TestSink> sink;
};

bool waitIdle(COutputQueue& queue) {
    // Polls for about one second at most, so a queue that never drains fails the test instead of
    // hanging.
    for (int i = 0; i < 1000 && !queue.IsIdle(); ++i)
        std::this_thread::sleep_for(1ms);
    return queue.IsIdle();
}

TEST(OutputQueue, AThreadDeliversInOrderWhenReceiveCanBlock) {
    QueueFixture f(S_OK);
    HRESULT hr = S_OK;
    // The sink answered S_OK to ReceiveCanBlock, so the queue starts its own delivery thread.
    COutputQueue queue(f.sink->input(), &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_TRUE(queue.UsesThread());
    const auto caller = std::this_thread::get_id();
    std::thread::id deliveredOn;
    f.sink->onReceive = [&](IMediaSample*) {
        deliveredOn = std::this_thread::get_id();
    };
    for (BYTE value = 1; value <= 5; ++value)
        ASSERT_EQ(queue.Receive(f.sample(value)), S_OK);
    // NewSegment and EOS are queued behind the five samples, so idle means all of them went
    // downstream.
    queue.NewSegment(0, 100, 1.0);
    queue.EOS();
    ASSERT_TRUE(waitIdle(queue));
    EXPECT_EQ(f.received(), (std::vector<BYTE>{1, 2, 3, 4, 5}));
    EXPECT_NE(deliveredOn, caller);
}

TEST(OutputQueue, DeliversOnTheCallersThreadWhenReceiveNeverBlocks) {
    QueueFixture f(S_FALSE);
    HRESULT hr = S_OK;
    COutputQueue queue(f.sink->input(), &hr);
    // S_FALSE from ReceiveCanBlock makes Receive deliver straight away on the caller's thread.
    ASSERT_FALSE(queue.UsesThread());
    std::thread::id deliveredOn;
    f.sink->onReceive = [&](IMediaSample*) {
        deliveredOn = std::this_thread::get_id();
    };
    EXPECT_EQ(queue.Receive(f.sample(7)), S_OK);
    EXPECT_EQ(f.received(), std::vector<BYTE>{7});
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());

    // A stopped downstream filter refuses; the queue reports it.
    IMediaSample* late = f.sample(8);
    // The sample is taken before stopping, since a stopped source decommits its allocator and
    // would have none to give.
    f.sink->Stop();
    EXPECT_EQ(queue.Receive(late), VFW_E_WRONG_STATE);
}

TEST(OutputQueue, FlushDropsWhatIsQueuedAndReturnsEveryBuffer) {
    QueueFixture f(S_OK);
    // The sink blocks inside the first delivery on gate and announces through delivering that it
    // got there.
    CAMEvent gate(true), delivering(true);
    f.sink->onReceive = [&](IMediaSample*) {
        delivering.Set();
        gate.Wait();
    };
    COutputQueue queue(f.sink->input(), nullptr);
    for (BYTE value = 1; value <= 5; ++value)
        ASSERT_EQ(queue.Receive(f.sample(value)), S_OK);
    // Sample 1 is now inside the sink and samples 2 to 5 wait in the queue.
    ASSERT_TRUE(delivering.Wait(1000));
    std::thread opener([&] {
        // The gate opens 30 ms later, while BeginFlush is still waiting for sample 1 to finish.
        std::this_thread::sleep_for(30ms);
        gate.Set();
    });
    queue.BeginFlush(); // waits for the delivery in progress
    opener.join();
    // While flushing, Receive drops the sample and answers S_FALSE.
    EXPECT_EQ(queue.Receive(f.sample(9)), S_FALSE);
    queue.EndFlush();
    // Only sample 1 got through; the flush discarded 2 to 5.
    EXPECT_EQ(f.received(), std::vector<BYTE>{1});

    ASSERT_EQ(queue.Receive(f.sample(6)), S_OK);
    ASSERT_TRUE(waitIdle(queue));
    EXPECT_EQ(f.received(), (std::vector<BYTE>{1, 6}));
    // All 8 buffers are back with the allocator.
    std::vector<ComPtr<IMediaSample>> all(8);
    for (auto& sample : all)
        EXPECT_EQ(f.source->output()->GetDeliveryBuffer(sample.put(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
}

TEST(OutputQueue, DestructionReleasesUndeliveredSamples) {
    QueueFixture f(S_OK);
    CAMEvent gate(true);
    f.sink->onReceive = [&](IMediaSample*) {
        gate.Wait();
    };
    {
        // The queue is destroyed with samples still pending; the gate opens after 10 ms so the
        // blocked delivery can end and destruction can finish.
        COutputQueue queue(f.sink->input(), nullptr);
        for (BYTE value = 1; value <= 4; ++value)
            queue.Receive(f.sample(value));
        std::this_thread::sleep_for(10ms);
        gate.Set();
    }
    std::vector<ComPtr<IMediaSample>> all(8);
    for (auto& sample : all)
        EXPECT_EQ(f.source->output()->GetDeliveryBuffer(sample.put(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
}

} // namespace
