// The sources a sinker feeds, in attach order (duplicates allowed), and the delivery of one sample
// to each of them.
#pragma once

#include "dshow/base/sync.h"
#include "filters/multi_graph.h"

#include <vector>

namespace mavisto {

class SourceList {
public:
    // lock guards the list; a sinker passes the lock its delivery already holds.
    explicit SourceList(CCritSec* lock) : lock_(lock) {}

    // Gives the source the connection type of the sinker's input pin (null: not made yet) and lists it.
    HRESULT Attach(IPin* input, IMultiGraphSource* source);
    void Detach(IMultiGraphSource* source);
    // Every source gets the sample in turn with its capture times and media times restored between
    // them; the sample is marked a sync point meanwhile. The sources' results are ignored.
    HRESULT Deliver(IMediaSample* sample, REFERENCE_TIME now);
    // The capture graph's clock time, or the start time when the filter has no clock.
    static REFERENCE_TIME TimeNow(IReferenceClock* clock, REFERENCE_TIME start);

private:
    CCritSec* lock_;
    std::vector<ComPtr<IMultiGraphSource>> sources_;
};

} // namespace mavisto
