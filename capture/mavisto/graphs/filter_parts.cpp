#include "graphs/filter_parts.h"

namespace mavisto {

// PROVISIONAL until the filters land.
CComPtr<IBaseFilter> NewIspFilter() {
    return {};
}
CComPtr<IUnknown> NewPColorTask() {
    return {};
}
CComPtr<IBaseFilter> NewVideoSinker() {
    return {};
}
CComPtr<IBaseFilter> NewAudioSinker() {
    return {};
}
CComPtr<IBaseFilter> NewBridgeSource() {
    return {};
}
CComPtr<IBaseFilter> NewEncVideoTap() {
    return {};
}

} // namespace mavisto
