/*
 * Keeps the bridge sources that a sinker feeds and hands each incoming sample to all of them,
 * under a lock shared with the sinker's delivery. Attach gives a source the media type of the
 * sinker's connected input before listing it. Detach drops it, and Deliver walks the list in
 * order.
 */
#include "filters/source_list.h"

#include <algorithm>

namespace mavisto {

HRESULT SourceList::Attach(IPin* input, IMultiGraphSource* source) {
    if (!source)
        return E_POINTER;
    // The type is read before the list lock: the pin's own lock may be taken by a stopping graph.
    AM_MEDIA_TYPE connection{};
    if (!input || input->ConnectionMediaType(&connection) != S_OK) {
        FreeMediaType(connection);
        return VFW_E_NOT_CONNECTED;
    }
    // The connection type is copied into a CMediaType and the original is freed at once, so
    // nothing from ConnectionMediaType outlives this call.
    const CMediaType type(connection);
    FreeMediaType(connection);
    CAutoLock lock(lock_);
    const HRESULT hr = source->SetMediaType(&type);
    // A source that refuses the type is not listed.
    if (FAILED(hr))
        return hr;
    sources_.push_back(ComPtr<IMultiGraphSource>::share(source));
    return hr;
}

void SourceList::Detach(IMultiGraphSource* source) {
    CAutoLock lock(lock_);
    const auto found = std::find_if(sources_.begin(), sources_.end(),
                                    [source](const auto& listed) { return listed.get() == source; });
    // Only the first match is erased, so a source attached twice needs two Detach calls.
    if (found != sources_.end())
        sources_.erase(found);
}

HRESULT SourceList::Deliver(IMediaSample* sample, REFERENCE_TIME now) {
    CAutoLock lock(lock_);
    REFERENCE_TIME start = 0, stop = 0;
    LONGLONG mediaStart = 0, mediaStop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    const bool mediaTimed = SUCCEEDED(sample->GetMediaTime(&mediaStart, &mediaStop));
    const bool wasSyncPoint = sample->IsSyncPoint() == S_OK;
    sample->SetSyncPoint(TRUE);
    for (const auto& source : sources_) {
        // Times are put back after every source, because a re-timing source stamps its own times
        // on the shared sample that later sources receive.
        source->Deliver(sample, &now);
        if (timed)
            sample->SetTime(&start, &stop);
        if (mediaTimed)
            sample->SetMediaTime(&mediaStart, &mediaStop);
    }
    sample->SetSyncPoint(wasSyncPoint ? TRUE : FALSE);
    return S_OK;
}

REFERENCE_TIME SourceList::TimeNow(IReferenceClock* clock, REFERENCE_TIME start) {
    REFERENCE_TIME now = 0;
    if (clock && SUCCEEDED(clock->GetTime(&now)))
        return now;
    return start;
}

} // namespace mavisto
