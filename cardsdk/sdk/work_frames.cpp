#include "sdk/work_frames.h"

namespace cadrivo {

void WorkFrames::Reset(std::size_t frameBytes) {
    std::lock_guard lock(lock_);
    frameBytes_.store(frameBytes);
    first_ = waiting_ = 0;
    dropped_ = 0;
}

WorkFrames::Frame* WorkFrames::Free() {
    Frame* slot;
    {
        std::lock_guard lock(lock_);
        if (waiting_ == kSlots) {
            ++dropped_;
            return nullptr;
        }
        slot = &slots_[(first_ + waiting_) % kSlots];
    }
    // Only the filling side touches a free slot.
    if (slot->pixels.size() != frameBytes_.load()) {
        slot->pixels.assign(frameBytes_.load(), 0);
    }
    return slot;
}

void WorkFrames::Publish() {
    std::lock_guard lock(lock_);
    ++waiting_;
}

std::uint64_t WorkFrames::Dropped() const {
    std::lock_guard lock(lock_);
    return dropped_;
}

const WorkFrames::Frame* WorkFrames::Oldest() {
    std::lock_guard lock(lock_);
    return waiting_ > 0 ? &slots_[first_] : nullptr;
}

void WorkFrames::Release() {
    std::lock_guard lock(lock_);
    if (waiting_ > 0) {
        first_ = (first_ + 1) % kSlots;
        --waiting_;
    }
}

} // namespace cadrivo
