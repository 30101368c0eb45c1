// Filter graphs for the filter tests: a capture side fed by a test source, and partner graphs that
// begin with a bridge source.
#pragma once

#include "dshow/tests/test_filters.h"
#include "filters/multi_graph_sinker.h"
#include "filters/multi_graph_source.h"
#include "push_source.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace mavisto::testing {

using namespace zv::dshow::testing;

// A graph owning its filters; the graph goes first (it disconnects them), then the filters.
struct Graph {
    Graph() : graph() {}
    void add(IBaseFilter* filter, const char16_t* name) {
        EXPECT_EQ(graph.graph->AddFilter(filter, name), S_OK);
    }
    HRESULT connect(IPin* out, IPin* in) { return graph.graph->Connect(out, in); }
    HRESULT run() { return graph.control->Run(); }
    HRESULT stop() { return graph.control->Stop(); }
    CaptureGraph graph;
};

// Test source -> filter under test, in a running graph of its own.
template <class Filter>
struct CaptureSide {
    template <class... Args>
    explicit CaptureSide(std::vector<CMediaType> types, LONG buffers, Args&&... args)
        : source(std::move(types), buffers), filter(std::forward<Args>(args)...) {
        graph.add(source.get(), u"Capture");
        graph.add(filter.get(), u"Filter");
        EXPECT_EQ(graph.connect(source->output(), filter->GetPin(0)), S_OK);
    }
    Held<TestSource> source;
    Held<Filter> filter;
    Graph graph;
};

inline std::pair<REFERENCE_TIME, REFERENCE_TIME> timesOf(IMediaSample* sample) {
    REFERENCE_TIME start = -1, stop = -1;
    if (FAILED(sample->GetTime(&start, &stop)))
        return {-1, -1};
    return {start, stop};
}

// What a sink saw of one sample; times -1 when it had none.
struct Seen {
    BYTE first;
    REFERENCE_TIME start, stop;
    LONG length, size;
};

// Bridge source -> test sink. Attached to the sinker before it is built, as the partner graphs are.
struct PartnerGraph {
    explicit PartnerGraph(IMultiGraphSinker* sinker, const GUID& major = MEDIATYPE_Video,
                          bool ownThread = false) {
        sink->acceptedMajorType = major;
        // The sink releases each copy at once: the source has a single buffer.
        sink->onReceive = [this](IMediaSample* sample) {
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            const auto [start, stop] = timesOf(sample);
            CAutoLock lock(&sink->lock_);
            seen.push_back({data[0], start, stop, sample->GetActualDataLength(), sample->GetSize()});
        };
        sink->receiveCanBlock = ownThread ? S_OK : S_FALSE; // a queue thread, or delivery on the caller's
        graph.add(source.get(), u"Source");
        graph.add(sink.get(), u"Sink");
        if (sinker) {
            EXPECT_EQ(sinker->Attach(source.get()), S_OK);
        }
    }
    HRESULT build() { return graph.connect(source->GetPin(0), sink->input()); }
    HRESULT run() { return graph.run(); }
    HRESULT stop() { return graph.stop(); }
    // Waits (briefly) until the sink has seen count samples.
    bool received(std::size_t count) {
        for (int i = 0; i < 200; ++i) {
            {
                CAutoLock lock(&sink->lock_);
                if (seen.size() >= count)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::vector<Seen> copies() {
        CAutoLock lock(&sink->lock_);
        return seen;
    }
    Held<CMultiGraphSourceFilter> source;
    Held<TestSink> sink;
    std::vector<Seen> seen; // under the sink's lock
    Graph graph;
};

} // namespace mavisto::testing

namespace mavisto::testing {

// What a sink keeps of one output sample.
struct Output {
    IMediaSample* sample;
    std::vector<BYTE> bytes;
    REFERENCE_TIME start, stop;     // -1 without time stamps
    LONGLONG mediaStart, mediaStop; // -1 without media times
};

// Push source -> filter under test -> recording sink, in one graph.
template <class Filter>
struct Chain {
    template <class... Args>
    Chain(CMediaType type, LONG buffers, Args&&... args)
        : source(std::move(type), buffers), filter(std::forward<Args>(args)...) {
        sink->onReceive = [this](IMediaSample* sample) {
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            const auto [start, stop] = timesOf(sample);
            LONGLONG mediaStart = -1, mediaStop = -1;
            if (FAILED(sample->GetMediaTime(&mediaStart, &mediaStop)))
                mediaStart = mediaStop = -1;
            CAutoLock lock(&sink->lock_);
            outputs.push_back({sample, std::vector<BYTE>(data, data + sample->GetActualDataLength()), start,
                               stop, mediaStart, mediaStop});
        };
        graph.add(source.get(), u"Source");
        graph.add(filter.get(), u"Filter");
        graph.add(sink.get(), u"Sink");
    }
    HRESULT build() {
        if (const HRESULT hr = graph.connect(source->output(), filter->GetPin(0)); FAILED(hr))
            return hr;
        return graph.connect(filter->GetPin(1), sink->input());
    }
    Held<PushSource> source;
    Held<Filter> filter;
    Held<TestSink> sink;
    std::vector<Output> outputs;
    Graph graph;
};

} // namespace mavisto::testing
