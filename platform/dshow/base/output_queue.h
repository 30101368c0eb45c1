// Delivery from an output pin to its input pin through a queue: on a worker thread of its own when
// the input pin's Receive may block (or when told so), else directly on the caller's thread.
// Samples, end of stream and new segments keep their order; a flush drops what is queued.
#pragma once

#include "dshow/interfaces.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zv::dshow {

constexpr LONG DEFAULTCACHE = 10;
constexpr DWORD THREAD_PRIORITY_NORMAL = 0;

class COutputQueue {
public:
    // autoThread: use a thread when the pin's ReceiveCanBlock is S_OK; else queue decides.
    // batchSize / batchExact / listSize / priority are accepted for the usual signature; samples
    // go downstream one at a time.
    COutputQueue(IPin* inputPin, HRESULT* hr, BOOL autoThread = TRUE, BOOL queue = TRUE, LONG batchSize = 1,
                 BOOL batchExact = FALSE, LONG listSize = DEFAULTCACHE,
                 DWORD priority = THREAD_PRIORITY_NORMAL, bool flushingOpt = false);
    // Drops what is still queued and ends the thread.
    ~COutputQueue();
    COutputQueue(const COutputQueue&) = delete;
    COutputQueue& operator=(const COutputQueue&) = delete;

    // Takes over the caller's reference. The result is the last delivery's failure, else S_OK.
    HRESULT Receive(IMediaSample* sample);
    HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed);
    void EOS();
    void NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    // Passed on at once; queued samples are dropped and later ones refused until EndFlush.
    void BeginFlush();
    void EndFlush();
    // Nothing is held back in batches here.
    void SendAnyway() {}
    void Reset();
    bool IsIdle();
    bool UsesThread() const { return thread_.joinable(); }

private:
    struct Item {
        enum Kind { Sample, EndOfStream, Segment } kind;
        IMediaSample* sample; // holds a reference
        REFERENCE_TIME start, stop;
        double rate;
    };
    void run();
    void deliver(const Item& item);
    void dropQueued();

    IPin* pin_;                        // holds a reference
    IMemInputPin* inputPin_ = nullptr; // holds a reference
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> items_;
    bool delivering_ = false;
    bool flushing_ = false;
    bool terminate_ = false;
    HRESULT result_ = S_OK;
    std::thread thread_;
};

} // namespace zv::dshow
