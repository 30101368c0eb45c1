#pragma once

#include "kernels/deinterlace_info.h"

namespace mavisto {

class CMoComp;
class MethodPluginHost;

// Deinterlace modes of the filter.
enum DeinterlaceMode : int {
    kModeSimilarity = 1020,
    kModeLineDouble = 1021,
    kModeMotionTest = 1022,
    kModeWeave = 1023,
    kModeCombTest = 1024,
    kModePlugin = 1025,
    kModeMoComp = 1026,
};

// Each method writes 2 x field height output lines from the block's history and returns true, or
// returns false without writing when a picture it reads, the output or the field height is missing.
bool DeinterlaceLineDouble(const DeinterlaceInfo* info);
bool DeinterlaceWeave(const DeinterlaceInfo* info);
bool DeinterlaceCombTest(const DeinterlaceInfo* info);
bool DeinterlaceSimilarity(const DeinterlaceInfo* info);
// Halved-sum average without the SSE bit in the block's CPU flags, rounded average with it.
bool DeinterlaceMotionTest(const DeinterlaceInfo* info);

// The method of a mode (any value outside 1020..1026 runs the similarity weave). Mode 1025 runs the
// plug-in host when there is one.
bool RunDeinterlaceMode(int mode, const DeinterlaceInfo& info, MethodPluginHost* host, CMoComp& mocomp);

} // namespace mavisto
