/*
 * Passes samples, end of stream and new segments from an output pin to a connected input pin,
 * either at once on the caller's thread or through a deque that one worker thread drains in order.
 * The constructor chooses by starting the thread or not, and UsesThread reports that choice
 * afterwards. The queue, the flags and a sticky result share one mutex, and a condition variable
 * wakes both the worker and a flush that waits out a delivery.
 */
#include "dshow/base/output_queue.h"

namespace zv::dshow {

COutputQueue::COutputQueue(IPin* inputPin, HRESULT* hr, BOOL autoThread, BOOL queue, LONG, BOOL, LONG, DWORD,
                           bool)
    : pin_(inputPin) {
    // A null pin leaves pin_ and inputPin_ null and starts no thread; the error reaches the caller
    // only through hr.
    HRESULT result = inputPin ? S_OK : E_POINTER;
    if (inputPin) {
        pin_->AddRef();
        result = pin_->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&inputPin_));
    }
    if (SUCCEEDED(result)) {
        // With autoThread, a pin whose ReceiveCanBlock returns anything other than S_OK is called
        // directly, whatever queue says.
        const bool threaded = autoThread ? inputPin_->ReceiveCanBlock() == S_OK : queue != FALSE;
        if (threaded)
            thread_ = std::thread([this] { run(); });
    }
    if (hr && FAILED(result))
        *hr = result;
}

COutputQueue::~COutputQueue() {
    {
        std::lock_guard lock(mutex_);
        terminate_ = true;
    }
    changed_.notify_all();
    // The worker must be joined before dropQueued runs, so that it no longer touches items_ while
    // they are released.
    if (thread_.joinable())
        thread_.join();
    dropQueued();
    if (inputPin_)
        inputPin_->Release();
    if (pin_)
        pin_->Release();
}

// Swapping the queue out under the lock lets the samples be released without holding the mutex.
void COutputQueue::dropQueued() {
    std::deque<Item> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(items_);
    }
    for (const auto& item : dropped)
        if (item.sample)
            item.sample->Release();
}

void COutputQueue::deliver(const Item& item) {
    HRESULT hr = S_OK;
    switch (item.kind) {
    case Item::Sample:
        hr = inputPin_->Receive(item.sample);
        // The queue owned this reference, so it is released whatever Receive returned.
        item.sample->Release();
        break;
    case Item::EndOfStream:
        pin_->EndOfStream();
        break;
    case Item::Segment:
        pin_->NewSegment(item.start, item.stop, item.rate);
        break;
    }
    // Only sample deliveries can set the result. The first failure sticks: after E_FAIL, a later
    // S_FALSE does not replace it, though an earlier S_FALSE can be replaced by a failure.
    if (hr != S_OK) {
        std::lock_guard lock(mutex_);
        if (SUCCEEDED(result_))
            result_ = hr;
    }
}

void COutputQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return terminate_ || !items_.empty(); });
        if (terminate_)
            return;
        // The item is copied before the pop because the lock is released during delivery.
        const Item item = items_.front();
        items_.pop_front();
        // delivering_ lets BeginFlush and IsIdle see an item that has left the queue but is not
        // yet delivered.
        delivering_ = true;
        lock.unlock();
        deliver(item);
        lock.lock();
        delivering_ = false;
        changed_.notify_all();
    }
}

HRESULT COutputQueue::Receive(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    if (!UsesThread()) {
        {
            std::lock_guard lock(mutex_);
            if (flushing_) {
                sample->Release();
                return S_FALSE;
            }
        }
        // Without a worker, the caller's reference goes straight to deliver, and any earlier
        // sticky failure is returned as well.
        deliver({Item::Sample, sample, 0, 0, 0});
        std::lock_guard lock(mutex_);
        return result_;
    }
    std::lock_guard lock(mutex_);
    // While flushing the sample is refused with S_FALSE; after a failure it is refused with that
    // failure, until EndFlush or Reset clears it.
    if (flushing_ || FAILED(result_)) {
        sample->Release();
        return flushing_ ? S_FALSE : result_;
    }
    items_.push_back({Item::Sample, sample, 0, 0, 0});
    changed_.notify_all();
    return S_OK;
}

HRESULT COutputQueue::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
    if (!samples || !processed)
        return E_POINTER;
    HRESULT hr = S_OK;
    // On the first result other than S_OK, processed counts the samples before the one that
    // stopped the loop.
    for (*processed = 0; *processed < count; ++*processed)
        if ((hr = Receive(samples[*processed])) != S_OK) {
            // The rest are ours to release as well.
            for (LONG i = *processed + 1; i < count; ++i)
                samples[i]->Release();
            break;
        }
    return hr;
}

void COutputQueue::EOS() {
    if (!UsesThread()) {
        deliver({Item::EndOfStream, nullptr, 0, 0, 0});
        return;
    }
    std::lock_guard lock(mutex_);
    items_.push_back({Item::EndOfStream, nullptr, 0, 0, 0});
    changed_.notify_all();
}

void COutputQueue::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (!UsesThread()) {
        deliver({Item::Segment, nullptr, start, stop, rate});
        return;
    }
    std::lock_guard lock(mutex_);
    items_.push_back({Item::Segment, nullptr, start, stop, rate});
    changed_.notify_all();
}

void COutputQueue::BeginFlush() {
    {
        std::lock_guard lock(mutex_);
        flushing_ = true;
    }
    // The downstream pin stops taking samples, so a delivery in progress returns.
    pin_->BeginFlush();
    // The flag is set first so nothing new is queued while the queue is emptied and the in-flight
    // delivery is awaited; without a worker, delivering_ stays false and the wait returns at once.
    dropQueued();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !delivering_; });
}

void COutputQueue::EndFlush() {
    pin_->EndFlush();
    std::lock_guard lock(mutex_);
    flushing_ = false;
    // Clearing the result lets deliveries go on after a flush that followed a failure.
    result_ = S_OK;
}

// Drops queued items and the sticky result but leaves the flushing state as it is.
void COutputQueue::Reset() {
    dropQueued();
    std::lock_guard lock(mutex_);
    result_ = S_OK;
}

bool COutputQueue::IsIdle() {
    std::lock_guard lock(mutex_);
    return items_.empty() && !delivering_;
}

} // namespace zv::dshow
