/*
 * Implements the built-in deinterlace methods on a resolved DeinterlaceView and maps a mode to one
 * of them, to the plug-in host or to MoComp. Each method first calls Resolve with the number of
 * history pictures it reads. It then writes 2 x field height output lines from the top down.
 * History 0 is the newest field N and history 1 the previous field P.
 */
#include "kernels/deinterlace_methods.h"

#include "cpu/cpu_features.h"
#include "kernels/copy_line.h"
#include "kernels/method_plugin.h"
#include "kernels/mocomp.h"
#include "kernels/weave_rows.h"

namespace mavisto {
namespace {

// The view of a block whose output, field height and first `pictures` history entries are usable.
bool Resolve(const DeinterlaceInfo* info, int pictures, DeinterlaceView& view) {
    if (!info) {
        return false;
    }
    view = ResolveDeinterlaceInfo(*info);
    // A block without a copy routine still runs, using the MMX copy.
    if (!view.copyLine) {
        view.copyLine = CopyLineMmx;
    }
    if (!view.output || view.fieldHeight < 1 || view.lineLength < 0) {
        return false;
    }
    for (int i = 0; i < pictures; ++i) {
        if (!view.field[i].data) {
            return false;
        }
    }
    return true;
}

// Only flags exactly equal to kFieldOdd count as odd. Even and progressive newest fields are both
// laid out as even.
bool NewestIsOdd(const DeinterlaceView& v) {
    return v.field[0].flags == kFieldOdd;
}

// Layout shared by the comb- and motion-tested weaves: the newest field N (history 0) is kept, the gap
// below N line j is computed by `row`(output, j, weave line index), and the previous field P
// (history 1) fills the edges.
template <class ComputeRow>
void WeaveIntoNewestField(const DeinterlaceView& v, ComputeRow computeRow) {
    const int fh = v.fieldHeight;
    const bool odd = NewestIsOdd(v);
    int k = 0;
    if (odd) {
        v.Copy(k++, v.In(1, 0));
    }
    v.Copy(k++, v.In(0, 0));
    for (int j = 0; j + 1 < fh; ++j) {
        computeRow(v.OutLine(k++), j, odd ? j + 1 : j);
        v.Copy(k++, v.In(0, j + 1));
    }
    if (!odd) {
        v.Copy(k, v.In(1, fh - 1));
    }
}

} // namespace

bool DeinterlaceLineDouble(const DeinterlaceInfo* info) {
    DeinterlaceView v;
    if (!Resolve(info, 1, v)) {
        return false;
    }
    const int fh = v.fieldHeight;
    const auto n = static_cast<std::uint32_t>(v.lineLength);
    if (NewestIsOdd(v)) {
        v.Copy(0, v.In(0, 0));
        for (int j = 0; j + 1 < fh; ++j) {
            DoubleLine(v.OutLine(2 * j + 1), v.OutLine(2 * j + 2), v.In(0, j), n);
        }
        v.Copy(2 * fh - 1, v.In(0, fh - 1));
    } else {
        for (int j = 0; j < fh; ++j) {
            DoubleLine(v.OutLine(2 * j), v.OutLine(2 * j + 1), v.In(0, j), n);
        }
    }
    return true;
}

bool DeinterlaceWeave(const DeinterlaceInfo* info) {
    DeinterlaceView v;
    if (!Resolve(info, 2, v)) {
        return false;
    }
    // first is the history entry placed on even output lines: P when the newest field is odd.
    const int first = NewestIsOdd(v) ? 1 : 0;
    for (int j = 0; j < v.fieldHeight; ++j) {
        v.Copy(2 * j, v.In(first, j));
        v.Copy(2 * j + 1, v.In(1 - first, j));
    }
    return true;
}

bool DeinterlaceCombTest(const DeinterlaceInfo* info) {
    DeinterlaceView v;
    if (!Resolve(info, 2, v)) {
        return false;
    }
    WeaveIntoNewestField(v, [&](std::uint8_t* out, int j, int weave) {
        CombTestRow(out, v.In(0, j), v.In(0, j + 1), v.In(1, weave), v.lineLength);
    });
    return true;
}

bool DeinterlaceMotionTest(const DeinterlaceInfo* info) {
    DeinterlaceView v;
    if (!Resolve(info, 4, v)) {
        return false;
    }
    const bool rounded = (v.cpuFlags & cpu::kCpuSse) != 0;
    WeaveIntoNewestField(v, [&](std::uint8_t* out, int j, int weave) {
        // History 2 has N's parity and history 3 has P's, so they are read at the same line
        // indices as history 0 and 1.
        const MotionRows rows{v.In(0, j),     v.In(0, j + 1), v.In(1, weave),
                              v.In(3, weave), v.In(2, j),     v.In(2, j + 1)};
        MotionTestRow(out, rows, rounded, v.lineLength);
    });
    return true;
}

bool DeinterlaceSimilarity(const DeinterlaceInfo* info) {
    DeinterlaceView v;
    if (!Resolve(info, 3, v)) {
        return false;
    }
    const int fh = v.fieldHeight;
    const bool odd = NewestIsOdd(v);
    int k = 0;
    if (!odd) {
        v.Copy(k++, v.In(0, 0));
    }
    v.Copy(k++, v.In(1, 0));
    const int first = odd ? 0 : 1; // N line rebuilt in the first gap
    for (int j = 0; j + 1 < fh; ++j) {
        const int c = first + j;
        SimilarityRow(v.OutLine(k++), v.In(1, j), v.In(1, j + 1), v.In(0, c), v.In(2, c), v.lineLength);
        v.Copy(k++, v.In(1, j + 1));
    }
    if (odd) {
        v.Copy(k, v.In(0, fh - 1));
    }
    return true;
}

bool RunDeinterlaceMode(int mode, const DeinterlaceInfo& info, MethodPluginHost* host, CMoComp& mocomp) {
    switch (mode) {
    case kModeLineDouble:
        return DeinterlaceLineDouble(&info);
    case kModeMotionTest:
        return DeinterlaceMotionTest(&info);
    case kModeWeave:
        return DeinterlaceWeave(&info);
    case kModeCombTest:
        return DeinterlaceCombTest(&info);
    case kModePlugin:
        // Without a host, the plug-in mode falls back to the similarity weave. kModeSimilarity
        // itself is handled by default.
        return host ? host->Run(&info) : DeinterlaceSimilarity(&info);
    case kModeMoComp:
        return mocomp.Process(&info);
    default:
        return DeinterlaceSimilarity(&info);
    }
}

} // namespace mavisto
