/*
 * Drives the capture graph builder over a filter graph built from test filters. The tests check
 * that RenderStream routes a source through an optional intermediate into a sink, and that FindPin
 * selects pins by direction, type and connection state. They check that FindInterface searches the
 * filter, its pins and its upstream or downstream neighbours. They also check the errors for
 * unsupported requests and for a builder with no graph. Each test creates its graph and builder
 * through Builder, adds filters, and only then asks the builder to connect them.
 */
#include "com/creation.h"
#include "dshow/base/transform.h"
#include "dshow/graph/filter_graph.h"
#include "test_filters.h"

#include <gtest/gtest.h>

using namespace zv::dshow;
using namespace zv::dshow::testing;

namespace {

// An in-place transform that accepts any input type and leaves every sample unchanged, giving
// RenderStream an intermediate filter to route through.
class PassThrough : public CTransInPlaceFilter {
public:
    PassThrough() : CTransInPlaceFilter(u"pass", nullptr, GUID_NULL, nullptr, false) {}
    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT Transform(IMediaSample*) override { return S_OK; }
};

// A source answering IAMVideoProcAmp on its filter, to be found from downstream.
class ProcAmpSource : public TestSource, public IAMVideoProcAmp {
public:
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override {
        if (iid == IID_IAMVideoProcAmp)
            return GetInterface(static_cast<IAMVideoProcAmp*>(this), object);
        return TestSource::NonDelegatingQueryInterface(iid, object);
    }
    // The methods are stubs. Only whether FindInterface can reach the interface is tested.
    HRESULT GetRange(LONG, LONG*, LONG*, LONG*, LONG*, LONG*) noexcept override { return E_NOTIMPL; }
    HRESULT Set(LONG, LONG, LONG) noexcept override { return E_NOTIMPL; }
    HRESULT Get(LONG, LONG*, LONG*) noexcept override { return E_NOTIMPL; }
};

struct Builder {
    // Binds the builder to a fresh graph, so a later SetFiltergraph on the same builder is
    // refused.
    Builder() {
        registerGraphClasses();
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, IID_IGraphBuilder, graph.out()), S_OK);
        EXPECT_EQ(
            CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, IID_ICaptureGraphBuilder2, builder.out()),
            S_OK);
        EXPECT_EQ(builder->SetFiltergraph(graph.get()), S_OK);
    }
    void add(IBaseFilter* filter, const char16_t* name) { EXPECT_EQ(graph->AddFilter(filter, name), S_OK); }
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
};

TEST(CaptureGraphBuilder, RendersThroughTheIntermediateIntoTheSink) {
    Builder b;
    // The source offers RGB24 first. The connection check below shows that type is the one the
    // sink ends up with.
    Held<TestSource> source(std::vector<CMediaType>{videoType(MEDIASUBTYPE_RGB24), videoType()});
    Held<PassThrough> pass;
    Held<TestSink> sink;
    b.add(static_cast<IBaseFilter*>(source.get()), u"source");
    b.add(pass.get(), u"pass");
    b.add(sink.get(), u"sink");

    // Neither a capture category nor interleaved streams on this source.
    EXPECT_TRUE(FAILED(b.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source.get(),
                                               pass.get(), sink.get())));
    EXPECT_TRUE(FAILED(
        b.builder->RenderStream(nullptr, &MEDIATYPE_Interleaved, source.get(), pass.get(), sink.get())));
    // Failed RenderStream calls leave no partial connection behind.
    EXPECT_FALSE(source->output()->IsConnected());

    // With a pass filter given, the source goes into it and the pass filter's output into the
    // sink.
    ASSERT_EQ(b.builder->RenderStream(nullptr, &MEDIATYPE_Video, source.get(), pass.get(), sink.get()), S_OK);
    EXPECT_TRUE(pass->GetPin(0)->IsConnected());
    EXPECT_TRUE(sink->input()->IsConnected());
    EXPECT_EQ(sink->input()->CurrentMediaType().subtype, MEDIASUBTYPE_RGB24);
    // Nothing is left to render from the source.
    EXPECT_TRUE(
        FAILED(b.builder->RenderStream(nullptr, &MEDIATYPE_Video, source.get(), nullptr, sink.get())));

    ComPtr<IPin> found;
    // Not asking for an unconnected pin finds the source's connected video output.
    EXPECT_EQ(
        b.builder->FindPin(source.get(), PINDIR_OUTPUT, nullptr, &MEDIATYPE_Video, FALSE, 0, found.put()),
        S_OK);
    EXPECT_EQ(found.get(), static_cast<IPin*>(source->output()));
    // Asking for an unconnected output fails, because the only one is connected.
    EXPECT_EQ(
        b.builder->FindPin(source.get(), PINDIR_OUTPUT, nullptr, &MEDIATYPE_Video, TRUE, 0, found.put()),
        E_FAIL);
    // The source has no input pins, so this fails.
    EXPECT_EQ(b.builder->FindPin(source.get(), PINDIR_INPUT, nullptr, nullptr, FALSE, 0, found.put()),
              E_FAIL);
    EXPECT_EQ(b.builder->FindPin(sink.get(), PINDIR_INPUT, nullptr, nullptr, FALSE, 0, found.put()), S_OK);
    EXPECT_EQ(
        b.builder->FindPin(source.get(), PINDIR_OUTPUT, nullptr, &MEDIATYPE_Audio, FALSE, 0, found.put()),
        E_FAIL);
}

TEST(CaptureGraphBuilder, FindsInterfacesOnTheFilterItsPinsAndItsNeighbours) {
    Builder b;
    Held<ProcAmpSource> source;
    Held<PassThrough> pass;
    b.add(static_cast<IBaseFilter*>(source.get()), u"source");
    b.add(pass.get(), u"pass");
    // With no intermediate, the source's output is connected straight to the pass filter.
    ASSERT_EQ(b.builder->RenderStream(nullptr, &MEDIATYPE_Video, static_cast<IBaseFilter*>(source.get()),
                                      nullptr, pass.get()),
              S_OK);

    ComPtr<IAMVideoProcAmp> procAmp;
    EXPECT_EQ(b.builder->FindInterface(nullptr, nullptr, static_cast<IBaseFilter*>(source.get()),
                                       IID_IAMVideoProcAmp, procAmp.out()),
              S_OK);
    // A default search from the pass filter reaches the source's interface through the connection.
    EXPECT_EQ(b.builder->FindInterface(nullptr, nullptr, pass.get(), IID_IAMVideoProcAmp, procAmp.out()),
              S_OK);
    EXPECT_EQ(b.builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, pass.get(), IID_IAMVideoProcAmp,
                                       procAmp.out()),
              S_OK);
    // An upstream-only search from the source fails, so the search excludes the filter itself.
    EXPECT_EQ(b.builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, static_cast<IBaseFilter*>(source.get()),
                                       IID_IAMVideoProcAmp, procAmp.out()),
              E_NOINTERFACE);
    // Nothing is connected below the pass filter, so a downstream-only search finds nothing.
    EXPECT_EQ(b.builder->FindInterface(&LOOK_DOWNSTREAM_ONLY, nullptr, pass.get(), IID_IAMVideoProcAmp,
                                       procAmp.out()),
              E_NOINTERFACE);
    ComPtr<IMemInputPin> input; // on a pin of the filter
    EXPECT_EQ(b.builder->FindInterface(nullptr, nullptr, pass.get(), IID_IMemInputPin, input.out()), S_OK);
    EXPECT_EQ(b.builder->FindInterface(nullptr, nullptr, static_cast<IBaseFilter*>(source.get()),
                                       IID_IAMCrossbar, procAmp.out()),
              E_NOINTERFACE);
}

TEST(CaptureGraphBuilder, RefusesWhatItCannotDo) {
    Builder b;
    // Offers only MEDIATYPE_Stream, a major type with no default renderer.
    Held<TestSource> source(std::vector<CMediaType>{CMediaType(&MEDIATYPE_Stream)});
    b.add(static_cast<IBaseFilter*>(source.get()), u"source");
    // No default renderer for other major types.
    EXPECT_EQ(b.builder->RenderStream(nullptr, nullptr, source.get(), nullptr, nullptr), VFW_E_CANNOT_RENDER);
    // An output file with a video subtype as its type is refused as an invalid argument.
    EXPECT_EQ(b.builder->SetOutputFileName(&MEDIASUBTYPE_YUY2, u"/tmp/x.avi", nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(b.builder->SetFiltergraph(b.graph.get()), E_UNEXPECTED);
    ComPtr<ICaptureGraphBuilder2> unbound;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, IID_ICaptureGraphBuilder2, unbound.out()),
              S_OK);
    // A builder with no graph refuses RenderStream and GetFiltergraph with E_UNEXPECTED.
    EXPECT_EQ(unbound->RenderStream(nullptr, nullptr, source.get(), nullptr, nullptr), E_UNEXPECTED);
    ComPtr<IGraphBuilder> none;
    EXPECT_EQ(unbound->GetFiltergraph(none.put()), E_UNEXPECTED);
}

} // namespace
