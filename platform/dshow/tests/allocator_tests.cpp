/*
 * Exercises the memory allocator and its samples. It checks that buffers are handed out only
 * between Commit and Decommit, that a caller blocks while every buffer is out, and that Decommit
 * wakes a blocked caller with an error. It also checks that samples refuse data lengths beyond
 * their buffer and reset their flags when reused. Every test builds its allocator through the
 * Allocator helper and gets buffers through take.
 */
#include "dshow/base/allocator.h"
#include "dshow/media_type.h"

#include <future>
#include <gtest/gtest.h>

using namespace zv::dshow;
using namespace std::chrono_literals;

namespace {

// Creates an allocator, holds it in a ComPtr, and sets the requested buffer count and size with
// alignment 1 and no prefix.
struct Allocator {
    Allocator(LONG buffers, LONG size) {
        auto* made = new CMemAllocator(u"test", nullptr, nullptr);
        made->NonDelegatingAddRef(); // the creator takes the first reference
        // attach adopts the reference taken just above without adding another, so the ComPtr's
        // release is the last one.
        allocator = ComPtr<IMemAllocator>::attach(made);
        ALLOCATOR_PROPERTIES request{buffers, size, 1, 0}, actual{};
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    }
    ComPtr<IMemAllocator> allocator;
};

// The GetBuffer result is ignored, so any failure shows up as a null sample. With flags 0 the call
// waits for a free buffer.
ComPtr<IMediaSample> take(IMemAllocator* allocator, DWORD flags = 0) {
    ComPtr<IMediaSample> sample;
    allocator->GetBuffer(sample.put(), nullptr, nullptr, flags);
    return sample;
}

TEST(Allocator, HandsOutItsBuffersAndBlocksWhileAllAreOut) {
    const LONG objectsBefore = CUnknown::ObjectCount();
    {
        Allocator a(2, 64);
        IMemAllocator* allocator = a.allocator.get();
        // Before Commit no buffer is available.
        EXPECT_EQ(take(allocator).get(), nullptr) << "not committed";
        ASSERT_EQ(allocator->Commit(), S_OK);
        ALLOCATOR_PROPERTIES again{1, 1, 1, 0}, actual{};
        // Properties are fixed once committed.
        EXPECT_EQ(allocator->SetProperties(&again, &actual), VFW_E_ALREADY_COMMITTED);

        auto first = take(allocator);
        auto second = take(allocator);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(first->GetSize(), 64);
        IMediaSample* none = nullptr;
        // With both buffers out, AM_GBF_NOWAIT reports VFW_E_TIMEOUT instead of blocking.
        EXPECT_EQ(allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

        // This take blocks on another thread until a buffer comes back. The 50 ms wait shows it
        // has not returned on its own.
        auto waiter = std::async(std::launch::async, [&] { return take(allocator); });
        EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout) << "must wait for a free buffer";
        IMediaSample* returned = first.get();
        // Dropping the last reference to a sample returns it to the allocator, which hands that
        // same object to the waiter.
        first.reset();
        auto third = waiter.get();
        EXPECT_EQ(third.get(), returned) << "the released buffer is handed on";
        third.reset();
        second.reset();
        EXPECT_EQ(allocator->Decommit(), S_OK);
    }
    // The object count after the scope shows the allocator and all samples were destroyed once
    // every reference was gone.
    EXPECT_EQ(CUnknown::ObjectCount(), objectsBefore) << "samples out keep the allocator; nothing leaks";
}

TEST(Allocator, DecommitWakesAThreadWaitingForABuffer) {
    Allocator a(1, 16);
    IMemAllocator* allocator = a.allocator.get();
    ASSERT_EQ(allocator->Commit(), S_OK);
    auto held = take(allocator);
    auto waiter = std::async(std::launch::async, [&] {
        IMediaSample* sample = nullptr;
        return allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    });
    EXPECT_EQ(waiter.wait_for(30ms), std::future_status::timeout);
    EXPECT_EQ(allocator->Decommit(), S_OK);
    // The blocked GetBuffer returns VFW_E_NOT_COMMITTED rather than a buffer once the allocator is
    // decommitted.
    EXPECT_EQ(waiter.get(), VFW_E_NOT_COMMITTED);
    held.reset(); // the last buffer back frees the memory
    // Commit succeeds again only after the held sample is returned.
    EXPECT_EQ(allocator->Commit(), S_OK) << "committing again after every buffer is back";
    EXPECT_TRUE(take(allocator));
}

TEST(Sample, RefusesLengthsBeyondItsBufferAndKeepsItsProperties) {
    Allocator a(1, 100);
    ASSERT_EQ(a.allocator->Commit(), S_OK);
    auto sample = take(a.allocator.get());
    ComPtr<IMediaSample2> sample2;
    ASSERT_EQ(sample.query(IID_IMediaSample2, sample2), S_OK);

    struct Case {
        LONG length;
        HRESULT expected;
    };
    // 0 and the full 100 bytes are accepted. 101 and -1 are refused, leaving the last accepted
    // length, 100.
    for (const Case c :
         {Case{0, S_OK}, Case{100, S_OK}, Case{101, VFW_E_BUFFER_OVERFLOW}, Case{-1, VFW_E_BUFFER_OVERFLOW}})
        EXPECT_EQ(sample->SetActualDataLength(c.length), c.expected) << c.length;
    EXPECT_EQ(sample->GetActualDataLength(), 100);

    REFERENCE_TIME start = 0, end = 0;
    EXPECT_EQ(sample->GetTime(&start, &end), VFW_E_SAMPLE_TIME_NOT_SET);
    REFERENCE_TIME t0 = 400000, t1 = 800000;
    sample->SetTime(&t0, nullptr);
    // With only a start time set, the stop is reported as start + 1, here 400001, along with
    // VFW_S_NO_STOP_TIME.
    EXPECT_EQ(sample->GetTime(&start, &end), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(end, t0 + 1);
    sample->SetTime(&t0, &t1);
    sample->SetSyncPoint(TRUE);

    AM_SAMPLE2_PROPERTIES properties{};
    ASSERT_EQ(sample2->GetProperties(sizeof properties, reinterpret_cast<BYTE*>(&properties)), S_OK);
    EXPECT_EQ(properties.tStart, t0);
    EXPECT_EQ(properties.tStop, t1);
    EXPECT_EQ(properties.cbBuffer, 100);
    // A sync point shows in the properties as the splice-point flag.
    EXPECT_TRUE(properties.dwSampleFlags & AM_SAMPLE_SPLICEPOINT);
    properties.dwStreamId = 7;
    properties.lActual = 150; // longer than the buffer
    // The whole SetProperties call is refused, so dwStreamId 7 does not take effect yet.
    EXPECT_EQ(sample2->SetProperties(sizeof properties, reinterpret_cast<const BYTE*>(&properties)),
              VFW_E_BUFFER_OVERFLOW);
    properties.lActual = 40;
    ASSERT_EQ(sample2->SetProperties(sizeof properties, reinterpret_cast<const BYTE*>(&properties)), S_OK);
    EXPECT_EQ(sample->GetActualDataLength(), 40);
    AM_SAMPLE2_PROPERTIES head{};
    // The size passed stops at pMediaType, so only fields before it are filled. pbBuffer, which
    // lies after pMediaType, stays null.
    ASSERT_EQ(
        sample2->GetProperties(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType), reinterpret_cast<BYTE*>(&head)),
        S_OK);
    EXPECT_EQ(head.dwStreamId, 7u);
    EXPECT_EQ(head.pbBuffer, nullptr) << "only the fields asked for are written";

    sample2.reset();
    sample.reset();
    sample = take(a.allocator.get());
    // Releasing and taking the only buffer again clears the sync point and restores the full
    // length.
    EXPECT_EQ(sample->IsSyncPoint(), S_FALSE) << "a buffer handed out again starts fresh";
    EXPECT_EQ(sample->GetActualDataLength(), 100);
    a.allocator->Decommit();
}

} // namespace
