// The library's own filters and tasks as the graphs make them.
#pragma once

#include "dshow/atl.h"
#include "filters/enc_video_tap.h"
#include "filters/multi_graph.h"
#include "filters/pcolor_task.h"
#include "mavisto/deinterlace_control.h"
#include "mavisto/isp_task.h"
#include "mavisto/mavisto.h"

namespace mavisto {

// Each made with the one reference the caller owns; null when it cannot be made.
CComPtr<IBaseFilter> NewIspFilter();    // the deinterlace filter "d-isp filter"
CComPtr<IUnknown> NewPColorTask();      // the pseudo-colour task "pcolor"
CComPtr<IBaseFilter> NewVideoSinker();  // passes every frame on at once
CComPtr<IBaseFilter> NewAudioSinker();  // "audio sinker": passes audio on when it is due
CComPtr<IBaseFilter> NewBridgeSource(); // the start of a partner graph
CComPtr<IBaseFilter> NewEncVideoTap();  // calls the host back with each encoded sample

} // namespace mavisto
