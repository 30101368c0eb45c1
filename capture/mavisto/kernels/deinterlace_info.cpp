/*
 * Turns the fixed-layout DeinterlaceInfo block into a resolved view, and keeps one such block
 * filled while streaming. Reset points history 0..3 at four FieldPicture records whose own
 * addresses never move. PushField then shifts the record contents and rotates the data slots, so
 * it never rewrites the block's history words.
 */
#include "kernels/deinterlace_info.h"

#include "kernels/copy_line.h"

#include <algorithm>

namespace mavisto {

// A history word of 0 leaves that field with null data and flags 0, which the methods treat as a
// missing picture. Only entries 0..3 are read.
DeinterlaceView ResolveDeinterlaceInfo(const DeinterlaceInfo& info) {
    DeinterlaceView view;
    for (int i = 0; i < 4; ++i) {
        if (const auto* picture = ResolveAs<const FieldPicture>(info.history[i])) {
            view.field[i].data = ResolveAs<const std::uint8_t>(picture->data);
            view.field[i].flags = picture->flags;
        }
    }
    view.output = ResolveAs<std::uint8_t>(info.output);
    view.outputPitch = info.outputPitch;
    view.lineLength = info.lineLength;
    view.frameWidth = info.frameWidth;
    view.fieldHeight = info.fieldHeight;
    view.inputPitch = info.inputPitch;
    view.top = info.secondRect.top;
    view.bottom = info.secondRect.bottom;
    view.copyLine = ResolveFunction<CopyLineFn>(info.copyLine);
    view.cpuFlags = info.cpuFlags;
    return view;
}

DeinterlaceBlock::DeinterlaceBlock() {
    Reset(0);
}

void DeinterlaceBlock::Reset(std::uint32_t cpuFlags) {
    info_ = DeinterlaceInfo{};
    info_.version = kDeinterlaceInfoVersion;
    info_.cpuFlags = cpuFlags;
    info_.copyLine = FunctionWord(CopyLineFor(cpuFlags));
    info_.reserved88 = -1;
    info_.reserved92 = -1;
    // info_.output takes the slot's word before the address is cleared. SetOutput later changes
    // only the address behind that word.
    info_.output = outputSlot_.Word();
    outputSlot_.Set(nullptr);
    for (int k = 0; k < 4; ++k) {
        dataSlotOf_[k] = k;
        dataSlots_[k].Set(nullptr);
        pictures_[k] = FieldPicture{dataSlots_[k].Word(), 0, 0};
        pictureSlots_[k].Set(&pictures_[k]);
        info_.history[k] = pictureSlots_[k].Word();
    }
}

void DeinterlaceBlock::SetGeometry(int lineLength, int width, int height, int inputPitch, int outputPitch) {
    info_.lineLength = lineLength;
    info_.frameWidth = width;
    info_.frameHeight = height;
    // Each field holds half the frame lines, capped at 2048. A height of 576 gives 288, and a
    // height of 5000 gives 2048.
    info_.fieldHeight = std::min(height / 2, 2048);
    info_.inputPitch = inputPitch;
    info_.outputPitch = outputPitch;
    info_.firstRect = Rect32{0, 0, width, height};
    info_.secondRect = info_.firstRect;
}

void DeinterlaceBlock::PushField(const std::uint8_t* data, std::int32_t flags) {
    // The oldest record's data slot is reused for the new field, so each record's data word still
    // names the slot holding its own data. For example, the mapping {0,1,2,3} becomes {3,0,1,2}.
    const int freed = dataSlotOf_[3];
    for (int k = 3; k > 0; --k) {
        dataSlotOf_[k] = dataSlotOf_[k - 1];
        pictures_[k] = pictures_[k - 1];
    }
    dataSlotOf_[0] = freed;
    dataSlots_[freed].Set(data);
    pictures_[0] = FieldPicture{dataSlots_[freed].Word(), flags, 0};
}

} // namespace mavisto
