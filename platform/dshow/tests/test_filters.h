// Small filters for tests: a source that delivers on demand and a sink that keeps what it gets.
#pragma once

#include "com/creation.h"
#include "dshow/base/pins.h"
#include "dshow/classes.h"

#include <cstring>
#include <deque>
#include <functional>
#include <memory>

namespace zv::dshow::testing {

// Builds a VIDEOINFOHEADER video type with 400000 units per frame. The bit depth is 24 for RGB24
// and 16 for every other subtype, RGB32 included. With the defaults the image is 64 x 48 x 16 / 8
// = 6144 bytes, and that size also becomes the sample size TestSource uses for its buffers.
inline CMediaType videoType(const GUID& subtype = MEDIASUBTYPE_YUY2, LONG width = 64, LONG height = 48) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = 400000;
    const WORD bits = subtype == MEDIASUBTYPE_RGB24 ? 24 : 16;
    info.bmiHeader = {sizeof(BITMAPINFOHEADER),         width, height, 1, bits, 0,
                      DWORD(width * height * bits / 8), 0,     0,      0, 0};
    type.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    type.SetSampleSize(info.bmiHeader.biSizeImage);
    return type;
}

// Holds a filter made with new: takes the first reference.
template <class Filter>
struct Held {
    // Passes the arguments on to the filter's constructor and takes the first reference, so the
    // filter's lifetime follows the Held object.
    template <class... Args>
    explicit Held(Args&&... args) : filter(new Filter(std::forward<Args>(args)...)) {
        filter->NonDelegatingAddRef();
    }
    // Drops the one reference taken in the constructor. Copying is deleted, so that reference is
    // dropped only once.
    ~Held() { filter->NonDelegatingRelease(); }
    Held(const Held&) = delete;
    Filter* operator->() const { return filter; }
    Filter* get() const { return filter; }
    Filter* filter;
};

class TestSource : public CBaseFilter {
    class Pin : public CBaseOutputPin {
    public:
        Pin(TestSource* filter, std::vector<CMediaType> types, LONG buffers)
            : CBaseOutputPin(u"test output", filter, &filter->lock_, nullptr, u"Out"),
              types_(std::move(types)), buffers_(buffers) {}
        // Accepts only a type that is equal to one of the types offered.
        HRESULT CheckMediaType(const CMediaType* type) override {
            for (const auto& offered : types_)
                if (offered == *type)
                    return S_OK;
            return S_FALSE;
        }
        // Lists the offered types in order; a position past the end returns VFW_S_NO_MORE_ITEMS.
        HRESULT GetMediaType(int position, CMediaType* type) override {
            if (position < 0)
                return E_INVALIDARG;
            if (position >= static_cast<int>(types_.size()))
                return VFW_S_NO_MORE_ITEMS;
            *type = types_[position];
            return S_OK;
        }
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
            // Asks for at least the buffer count given at construction, each buffer one sample of
            // the connected type. SetProperties decides what is actually granted.
            request->cBuffers = std::max(request->cBuffers, buffers_);
            request->cbBuffer = static_cast<LONG>(m_mt.GetSampleSize());
            ALLOCATOR_PROPERTIES actual{};
            return allocator->SetProperties(request, &actual);
        }

    private:
        std::vector<CMediaType> types_;
        LONG buffers_;
    };

public:
    explicit TestSource(std::vector<CMediaType> types = {videoType()}, LONG buffers = 1)
        : CBaseFilter(u"test source", nullptr, &lock_, GUID_NULL), pin_(this, std::move(types), buffers) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &pin_ : nullptr; }
    Pin* output() { return &pin_; }

    // Fills one buffer with value and delivers it.
    HRESULT push(BYTE value, REFERENCE_TIME start = -1) {
        ComPtr<IMediaSample> sample;
        // If getting a buffer fails, that result is returned as it is and nothing is delivered.
        if (const HRESULT hr = pin_.GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0); FAILED(hr))
            return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Every byte gets the value, so a receiver can tell samples apart by their first byte.
        std::memset(data, value, static_cast<std::size_t>(sample->GetSize()));
        // A negative start, which is the default, leaves the sample untimed. Otherwise the sample
        // lasts 400000 units, the frame time of videoType.
        if (start >= 0) {
            REFERENCE_TIME end = start + 400000;
            sample->SetTime(&start, &end);
        }
        return pin_.Deliver(sample.get());
    }

private:
    // Declared before pin_, so it is destroyed after the pin that points to it.
    CCritSec lock_;
    Pin pin_;
};

class TestSink : public CBaseFilter {
    class Pin : public CRenderedInputPin {
    public:
        explicit Pin(TestSink* filter)
            : CRenderedInputPin(u"test input", filter, &filter->lock_, nullptr, u"In"), sink_(filter) {}
        HRESULT CheckMediaType(const CMediaType* type) override {
            return *type->Type() == sink_->acceptedMajorType ? S_OK : S_FALSE;
        }
        HRESULT Receive(IMediaSample* sample) noexcept override {
            // The base Receive checks the pin's state. Any result other than S_OK, a success code
            // included, is returned without recording the sample.
            if (const HRESULT hr = CRenderedInputPin::Receive(sample); hr != S_OK)
                return hr;
            // Runs before the sink's lock is taken.
            if (sink_->onReceive)
                sink_->onReceive(sample);
            CAutoLock lock(&sink_->lock_);
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            sink_->firstBytes.push_back(data[0]);
            if (sink_->keepSamples) {
                // The extra reference is handed to attach, so kept owns it and the sample stays
                // out of its allocator until kept is cleared.
                sample->AddRef();
                sink_->kept.push_back(ComPtr<IMediaSample>::attach(sample));
            }
            return S_OK;
        }
        // Returns whatever receiveCanBlock holds, so a test can make the pin answer S_FALSE.
        HRESULT ReceiveCanBlock() noexcept override { return sink_->receiveCanBlock; }

    private:
        TestSink* sink_;
    };

public:
    TestSink() : CBaseFilter(u"test sink", nullptr, &lock_, GUID_NULL), pin_(this) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &pin_ : nullptr; }
    Pin* input() { return &pin_; }

    bool keepSamples = false;
    HRESULT receiveCanBlock = S_OK;
    GUID acceptedMajorType = MEDIATYPE_Video;
    std::function<void(IMediaSample*)> onReceive; // runs on the delivering thread before the sample is kept
    std::deque<ComPtr<IMediaSample>> kept;
    std::vector<BYTE> firstBytes;
    // Guards firstBytes and kept inside Receive. It is declared before pin_, so it outlives the
    // pin.
    CCritSec lock_;

private:
    Pin pin_;
};

// A filter graph with its capture graph builder and media control; stopped when it goes.
struct CaptureGraph {
    CaptureGraph() {
        // Registers the classes that the CoCreateInstance calls below depend on.
        registerDirectShowClasses();
        CoCreateInstance(CLSID_FilterGraph, nullptr, IID_IGraphBuilder, graph.out());
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, IID_ICaptureGraphBuilder2, builder.out());
        // Binds the builder to this graph, so RenderStream adds its filters here.
        builder->SetFiltergraph(graph.get());
        graph.query(IID_IMediaControl, control);
    }
    ~CaptureGraph() { control->Stop(); }
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IMediaControl> control;
};

// Sets the format of a camera's "Capture" pin.
inline HRESULT setCaptureFormat(IBaseFilter* camera, const GUID& subtype, LONG width, LONG height) {
    ComPtr<IPin> capture;
    ComPtr<IAMStreamConfig> config;
    if (const HRESULT hr = camera->FindPin(u"Capture", capture.put()); FAILED(hr))
        return hr;
    if (const HRESULT hr = capture.query(IID_IAMStreamConfig, config); FAILED(hr))
        return hr;
    // The format uses 400'000 units per frame, the same frame time as videoType.
    CMediaType type = videoMediaType(subtype, width, height, 400'000);
    return config->SetFormat(&type);
}

} // namespace zv::dshow::testing
