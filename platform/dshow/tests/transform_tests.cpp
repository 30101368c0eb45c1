/*
 * Tests the copying and in-place transform base classes with two small filters placed between a
 * TestSource and a TestSink. Chain connects the three filters when it is built and pauses them
 * downstream first. When it is destroyed it stops them in the same order, drops the samples the
 * sink kept and disconnects every pin. Increment copies each input into a buffer from its own
 * one-buffer allocator, raising every byte by one; Tap passes each sample on untouched and records
 * it. Tests turn on keepSamples after pausing, so output samples stay in the sink; this lets them
 * inspect the times, and for Increment it also uses up the only output buffer.
 */
#include "dshow/base/transform.h"
#include "test_filters.h"
#include "testing/wait_scale.h"

#include <future>
#include <gtest/gtest.h>

using namespace zv::dshow;
using namespace zv::dshow::testing;
using namespace std::chrono_literals;

namespace {

// Adds one to every byte.
class Increment : public CTransformFilter {
public:
    Increment() : CTransformFilter(u"increment", nullptr, GUID_NULL) {}
    HRESULT CheckInputType(const CMediaType* type) override {
        return *type->Type() == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        // Output must equal input, since Transform copies the bytes one for one.
        return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        // Offers the connected input type as the output type.
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = m_pInput->CurrentMediaType();
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // Exactly one output buffer, so a sample the sink keeps leaves none for the next
        // Transform. The stop test depends on this.
        request->cBuffers = 1;
        request->cbBuffer = static_cast<LONG>(m_pInput->CurrentMediaType().GetSampleSize());
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
        BYTE *from = nullptr, *to = nullptr;
        in->GetPointer(&from);
        out->GetPointer(&to);
        // Copies the input's actual data length rather than the whole buffer, and gives the output
        // that same length.
        for (LONG i = 0; i < in->GetActualDataLength(); ++i)
            to[i] = BYTE(from[i] + 1);
        ++transformed;
        return out->SetActualDataLength(in->GetActualDataLength());
    }
    HRESULT StartStreaming() override {
        streaming = true;
        return S_OK;
    }
    HRESULT StopStreaming() override {
        streaming = false;
        return S_OK;
    }
    std::atomic<int> transformed{0};
    bool streaming = false;
};

class Tap : public CTransInPlaceFilter {
public:
    Tap() : CTransInPlaceFilter(u"tap", nullptr, GUID_NULL, nullptr, false) {}
    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT Transform(IMediaSample* sample) override {
        // Stores raw pointers without taking references, so they are only good for comparing
        // identities.
        seen.push_back(sample);
        return S_OK;
    }
    std::vector<IMediaSample*> seen;
};

template <class Middle>
struct Chain {
    Chain() {
        EXPECT_EQ(source->output()->Connect(middle->GetPin(0), nullptr), S_OK);
        EXPECT_EQ(middle->GetPin(1)->Connect(sink->input(), nullptr), S_OK);
    }
    ~Chain() {
        // Stops the sink, then the middle filter, then the source, and clears kept so that held
        // samples are released before the pins disconnect.
        for (CBaseFilter* filter :
             {static_cast<CBaseFilter*>(sink.get()), static_cast<CBaseFilter*>(middle.get()),
              static_cast<CBaseFilter*>(source.get())})
            filter->Stop();
        sink->kept.clear();
        for (CBasePin* pin : {static_cast<CBasePin*>(source->output()), middle->GetPin(0), middle->GetPin(1),
                              static_cast<CBasePin*>(sink->input())})
            pin->Disconnect();
    }
    // Downstream first, as the graph does.
    void pause() {
        EXPECT_EQ(sink->Pause(), S_OK);
        EXPECT_EQ(middle->Pause(), S_OK);
        EXPECT_EQ(source->Pause(), S_OK);
    }
    Held<TestSource> source;
    Held<Middle> middle;
    Held<TestSink> sink;
};

TEST(Transform, WritesEachSampleIntoANewOneWithItsTimes) {
    Chain<Increment> chain;
    chain.pause();
    EXPECT_TRUE(chain.middle->streaming);
    chain.sink->keepSamples = true;
    // The sink should see 41 + 1. The times 800000 to 1200000 set by push must reach the output
    // unchanged.
    ASSERT_EQ(chain.source->push(41, 800000), S_OK);
    ASSERT_EQ(chain.sink->firstBytes, std::vector<BYTE>{42});
    REFERENCE_TIME start = 0, end = 0;
    EXPECT_EQ(chain.sink->kept.front()->GetTime(&start, &end), S_OK);
    EXPECT_EQ(start, 800000);
    EXPECT_EQ(end, 1200000);
    chain.sink->kept.clear();
    chain.middle->Stop();
    EXPECT_FALSE(chain.middle->streaming);
}

TEST(Transform, StopReturnsWhileReceiveWaitsForAnOutputBuffer) {
    Chain<Increment> chain;
    chain.pause();
    chain.sink->keepSamples = true; // the sink keeps the transform's only output buffer
    // The first sample reaches the sink and is kept there, so the transform's only output buffer
    // is in use.
    ASSERT_EQ(chain.source->push(1), S_OK);
    // The second push blocks inside the transform, waiting for an output buffer.
    auto blocked = std::async(std::launch::async, [&] { return chain.source->push(2); });
    EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
    auto stopping = std::async(std::launch::async, [&] { return chain.middle->Stop(); });
    // Stop runs on another thread and must finish within the scaled two seconds while that receive
    // is still blocked.
    ASSERT_EQ(stopping.wait_for(zv::scaledWait(2s)), std::future_status::ready)
        << "stop waited on the receive lock";
    EXPECT_EQ(stopping.get(), S_OK);
    // Once Stop has returned, the blocked push ends with VFW_E_NOT_COMMITTED.
    EXPECT_EQ(blocked.get(), VFW_E_NOT_COMMITTED);
}

TEST(TransInPlace, PassesTheSameSampleOnWithTheUpstreamAllocator) {
    Chain<Tap> chain;
    // The in-place output pin passes on the source's allocator, and the check on kept below
    // confirms the sink gets the very same sample object.
    EXPECT_EQ(static_cast<CBaseOutputPin*>(chain.middle->GetPin(1))->Allocator(),
              chain.source->output()->Allocator());
    chain.pause();
    chain.sink->keepSamples = true;
    ASSERT_EQ(chain.source->push(9), S_OK);
    ASSERT_EQ(chain.middle->seen.size(), 1u);
    EXPECT_EQ(chain.sink->kept.front().get(), chain.middle->seen.front());
    // The byte arrives unchanged, since Tap's Transform only records the sample.
    EXPECT_EQ(chain.sink->firstBytes, std::vector<BYTE>{9});
}

} // namespace
