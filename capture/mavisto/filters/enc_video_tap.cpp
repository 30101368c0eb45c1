/*
 * Passes every sample through unchanged and, while a callback is registered, first calls it with
 * the sample's bytes and length. Transform and SetCallback share callbackMutex_, so once
 * SetCallback returns the old callback is not running and is not called again.
 */
#include "filters/enc_video_tap.h"

namespace mavisto {

CEncVideoSorvaloFilter::CEncVideoSorvaloFilter(HRESULT* hr)
    : CTransInPlaceFilter(u"", nullptr, GUID_NULL, hr, true) {}

HRESULT CEncVideoSorvaloFilter::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IEncVideoSorvalo)
        return GetInterface(static_cast<IEncVideoSorvalo*>(this), object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT CEncVideoSorvaloFilter::CheckInputType(const CMediaType*) {
    return S_OK;
}

HRESULT CEncVideoSorvaloFilter::Transform(IMediaSample* sample) {
    const std::lock_guard lock(callbackMutex_);
    // Without a callback the sample passes on untouched.
    if (!callback_)
        return S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The result is S_OK whatever the callback does, so the sample continues downstream.
    callback_(0, data, sample->GetActualDataLength(), user_);
    return S_OK;
}

HRESULT CEncVideoSorvaloFilter::SetCallback(EncVideoCallback callback, void* user) {
    const std::lock_guard lock(callbackMutex_);
    callback_ = callback;
    user_ = user;
    return S_OK;
}

} // namespace mavisto
