#pragma once

#include "kernels/deinterlace_info.h"

#include <cstdint>

namespace mavisto {

// The rows one rebuilt row of the motion-compensated method reads.
struct MoCompRows {
    const std::uint8_t* above;   // previous field, line above the gap
    const std::uint8_t* below;   // previous field, line below the gap
    const std::uint8_t* newest;  // newest field, this line
    const std::uint8_t* newest2; // the newest field's predecessor, this line
    const std::uint8_t* above2;  // predecessor of the previous field at `above`
    const std::uint8_t* below2;  // predecessor of the previous field at `below`
};

// One rebuilt row of n bytes. The Sse2 form covers the interior in 16-byte chunks from byte 8 and
// returns where it stopped; the Scalar form covers interior 4-byte groups from `begin`.
void MoCompRow(std::uint8_t* out, const MoCompRows& rows, int n);
void MoCompRowScalar(std::uint8_t* out, const MoCompRows& rows, int n, int begin);
int MoCompRowSse2(std::uint8_t* out, const MoCompRows& rows, int n);

// Motion-compensated deinterlacing of mode 1026: keeps the previous field and rebuilds the newest
// field's lines.
class CMoComp {
public:
    CMoComp() = default;
    virtual ~CMoComp() { Reset(); }

    void Reset();
    bool Stop() { return true; }
    // False without a copy routine or when a copy meets a missing picture or output.
    bool Process(const DeinterlaceInfo* info);
    bool CopyLines(std::uint8_t* destination, const std::uint8_t* source, int bytes, int count,
                   int destinationStep, int sourceStep) const;

private:
    void Interpolate() const;

    int inputPitch_ = 0;
    int outputPitch_ = 0;
    int lineLength_ = 0;
    int fieldHeight_ = 0;
    bool newestIsOdd_ = false;
    std::uint8_t* output_ = nullptr;
    const std::uint8_t* history_[4] = {};
    std::uint8_t* keptRows_ = nullptr;
    std::uint8_t* rebuiltRows_ = nullptr;
    CopyLineFn copyLine_ = nullptr;
};

} // namespace mavisto
