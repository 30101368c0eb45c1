/*
 * Splits a fixed pool of slots between a LIFO free stack and a FIFO waiting ring under one mutex:
 * NextToFill pops a slot, Publish queues it, Oldest reads the queue's head and Release pushes it
 * back.
 */
#include "sdk/work_frames.h"

namespace cadrivo {

void WorkFrames::Reset(std::size_t frameBytes) {
    std::lock_guard lock(lock_);
    frameBytes_.store(frameBytes);
    first_ = waitingCount_ = filling_ = 0;
    for (freeCount_ = 0; freeCount_ < kSlots; ++freeCount_) {
        free_[freeCount_] = kSlots - 1 - freeCount_; // slot 0 on top
    }
    dropped_ = 0;
}

WorkFrames::Frame* WorkFrames::NextToFill() {
    Frame* slot;
    {
        std::lock_guard lock(lock_);
        if (freeCount_ == 0) {
            ++dropped_;
            return nullptr;
        }
        filling_ = free_[--freeCount_];
        slot = &slots_[filling_];
    }
    // Only the filling side touches a free slot.
    if (slot->pixels.size() != frameBytes_.load()) {
        slot->pixels.assign(frameBytes_.load(), 0);
    }
    return slot;
}

void WorkFrames::Publish() {
    std::lock_guard lock(lock_);
    // Waiting, free and filling slots together never exceed kSlots, so this ring position is never
    // occupied.
    waiting_[(first_ + waitingCount_++) % kSlots] = filling_;
}

std::uint64_t WorkFrames::Dropped() const {
    std::lock_guard lock(lock_);
    return dropped_;
}

const WorkFrames::Frame* WorkFrames::Oldest() {
    std::lock_guard lock(lock_);
    return waitingCount_ > 0 ? &slots_[waiting_[first_]] : nullptr;
}

void WorkFrames::Release() {
    std::lock_guard lock(lock_);
    if (waitingCount_ > 0) {
        // Pushed on top, so the next NextToFill refills this slot.
        free_[freeCount_++] = waiting_[first_];
        first_ = (first_ + 1) % kSlots;
        --waitingCount_;
    }
}

} // namespace cadrivo
