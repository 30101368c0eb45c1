/*
 * Checks the filter graph's state changes, filter removal, naming and connection rules, and event
 * reporting. Logged wraps each test filter so its Pause, Stop and Run calls are appended to the
 * shared stateLog, which one test compares against the expected order. Graphs come from makeGraph,
 * and filters are connected by pin index through pin.
 */
#include "com/creation.h"
#include "dshow/base/renderer.h"
#include "dshow/base/transform.h"
#include "dshow/graph/clocks.h"
#include "dshow/graph/filter_graph.h"
#include "test_filters.h"

#include <gtest/gtest.h>

using namespace zv::dshow;
using namespace zv::dshow::testing;

namespace {

// Shared by every Logged filter and cleared before each step whose order is checked.
std::vector<std::string> stateLog;

// Logs its state changes by name.
template <class Base>
class Logged : public Base {
public:
    // The first argument is the log name. The rest go to the wrapped filter's constructor.
    template <class... Args>
    explicit Logged(std::string name, Args&&... args)
        : Base(std::forward<Args>(args)...), name_(std::move(name)) {}
    HRESULT Pause() noexcept override {
        stateLog.push_back(name_ + " pause");
        return Base::Pause();
    }
    HRESULT Stop() noexcept override {
        stateLog.push_back(name_ + " stop");
        return Base::Stop();
    }
    HRESULT Run(REFERENCE_TIME start) noexcept override {
        stateLog.push_back(name_ + " run");
        return Base::Run(start);
    }

private:
    std::string name_;
};

class PassThrough : public CTransInPlaceFilter {
public:
    PassThrough() : CTransInPlaceFilter(u"pass", nullptr, GUID_NULL, nullptr, false) {}
    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT Transform(IMediaSample*) override { return S_OK; }
};

ComPtr<IGraphBuilder> makeGraph() {
    registerGraphClasses();
    ComPtr<IGraphBuilder> graph;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, IID_IGraphBuilder, graph.out()), S_OK);
    return graph;
}

// For PassThrough, index 0 is the input and 1 the output, as the connections below use them.
IPin* pin(CBaseFilter* filter, int index) {
    return filter->GetPin(index);
}

TEST(FilterGraph, ChangesStateDownstreamFirst) {
    Held<Logged<TestSource>> source("source");
    Held<Logged<PassThrough>> middle("middle");
    Held<Logged<TestSink>> sink("sink");
    auto graph = makeGraph();
    // Added in an order unlike the stream's.
    ASSERT_EQ(graph->AddFilter(sink.get(), u"Sink"), S_OK);
    ASSERT_EQ(graph->AddFilter(source.get(), u"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(middle.get(), u"Middle"), S_OK);
    // Pins are connected out of the order filters were added, so the graph must order by
    // connections, not insertion.
    ASSERT_EQ(graph->Connect(pin(source.get(), 0), pin(middle.get(), 0)), S_OK);
    ASSERT_EQ(graph->ConnectDirect(pin(middle.get(), 1), pin(sink.get(), 0), nullptr), S_OK);

    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.query(IID_IMediaControl, control), S_OK);
    stateLog.clear();
    ASSERT_EQ(control->Run(), S_OK);
    // Run first pauses every filter from the sink upward, then runs them in the same order.
    EXPECT_EQ(stateLog, (std::vector<std::string>{"sink pause", "middle pause", "source pause", "sink run",
                                                  "middle run", "source run"}));
    OAFilterState state = 0;
    EXPECT_EQ(control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    // Connections cannot change while the graph is running.
    EXPECT_EQ(graph->ConnectDirect(pin(source.get(), 0), pin(sink.get(), 0), nullptr), VFW_E_NOT_STOPPED);
    stateLog.clear();
    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(stateLog, (std::vector<std::string>{"sink stop", "middle stop", "source stop"}));
}

TEST(FilterGraph, RemovingAFilterDisconnectsItsPeers) {
    Held<TestSource> source;
    Held<TestSink> sink;
    auto graph = makeGraph();
    ASSERT_EQ(graph->AddFilter(source.get(), u"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.get(), u"Sink"), S_OK);
    ASSERT_EQ(graph->Connect(pin(source.get(), 0), pin(sink.get(), 0)), S_OK);
    // Removing the sink breaks the connection on both sides.
    ASSERT_EQ(graph->RemoveFilter(sink.get()), S_OK);
    EXPECT_FALSE(source->output()->IsConnected());
    EXPECT_FALSE(sink->input()->IsConnected());
    EXPECT_EQ(graph->RemoveFilter(sink.get()), VFW_E_NOT_FOUND);
    ComPtr<IBaseFilter> found;
    EXPECT_EQ(graph->FindFilterByName(u"Sink", found.put()), VFW_E_NOT_FOUND);
    FILTER_INFO info{};
    sink->QueryFilterInfo(&info);
    // The removed filter no longer refers to the graph.
    EXPECT_EQ(info.pGraph, nullptr);
}

TEST(FilterGraph, NamesStayUniqueAndConnectionsStayDirect) {
    Held<TestSource> a, b, audio(std::vector<CMediaType>{CMediaType(&MEDIATYPE_Audio)});
    Held<TestSink> sink;
    auto graph = makeGraph();
    EXPECT_EQ(graph->AddFilter(a.get(), u"Cam"), S_OK);
    // A second filter with a taken name is added as "Cam 001" with a success code that flags the
    // rename.
    EXPECT_EQ(graph->AddFilter(b.get(), u"Cam"), VFW_S_DUPLICATE_NAME);
    // Adding the same filter again fails whatever name is given.
    EXPECT_EQ(graph->AddFilter(a.get(), u"Other"), VFW_E_DUPLICATE_NAME);
    ComPtr<IBaseFilter> found;
    ASSERT_EQ(graph->FindFilterByName(u"Cam 001", found.put()), S_OK);
    EXPECT_EQ(found.get(), static_cast<IBaseFilter*>(b.get()));
    graph->AddFilter(audio.get(), u"Audio");
    graph->AddFilter(sink.get(), u"Sink");
    // No converter is inserted between mismatched types.
    EXPECT_EQ(graph->Connect(pin(audio.get(), 0), pin(sink.get(), 0)), VFW_E_CANNOT_CONNECT)
        << "no converters";
    // Connect wants an output pin first.
    EXPECT_EQ(graph->Connect(pin(sink.get(), 0), pin(a.get(), 0)), VFW_E_INVALID_DIRECTION);
}

TEST(FilterGraph, ReportsIntermediateStatesAndEndOfStream) {
    Held<TestSource> source;
    // A renderer that accepts every type and discards every sample.
    class Renderer : public CBaseRenderer {
    public:
        Renderer() : CBaseRenderer(GUID_NULL, u"renderer", nullptr, nullptr) {}
        HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
        HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
    };
    Held<Renderer> renderer;
    auto graph = makeGraph();
    graph->AddFilter(source.get(), u"Source");
    graph->AddFilter(renderer.get(), u"Renderer");
    ASSERT_EQ(graph->Connect(pin(source.get(), 0), pin(renderer.get(), 0)), S_OK);
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    ComPtr<IMediaFilter> mediaFilter;
    ASSERT_EQ(graph.query(IID_IMediaControl, control), S_OK);
    ASSERT_EQ(graph.query(IID_IMediaEventEx, events), S_OK);
    ASSERT_EQ(graph.query(IID_IMediaFilter, mediaFilter), S_OK);
    auto clock = ManualClock::create();
    // The manual clock replaces any default clock.
    ASSERT_EQ(mediaFilter->SetSyncSource(clock.get()), S_OK);

    ASSERT_EQ(control->Pause(), S_OK);
    OAFilterState state = 0;
    // No sample has reached the renderer yet, so Pause is reported as intermediate while the state
    // already reads Paused.
    EXPECT_EQ(control->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
    EXPECT_EQ(state, State_Paused);
    ASSERT_EQ(control->Run(), S_OK);
    // End of stream at the renderer becomes the graph's EC_COMPLETE, which WaitForCompletion
    // returns.
    ASSERT_EQ(source->output()->DeliverEndOfStream(), S_OK);
    LONG code = 0;
    EXPECT_EQ(events->WaitForCompletion(1000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    LONG_PTR p1 = 0, p2 = 0;
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    // The one completion event is consumed, and the next call with zero timeout returns E_ABORT.
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT) << "one event per end of stream";
    EXPECT_EQ(events->SetNotifyWindow(0, 0, 0), S_OK);
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(graph.query(IID_IVideoWindow, window), S_OK);
    // The graph answers IVideoWindow itself, but with no filter that supports it, the call fails
    // with E_NOINTERFACE.
    EXPECT_EQ(window->put_Visible(OAFALSE), E_NOINTERFACE) << "no video renderer in the graph";
    control->Stop();
}

} // namespace
