/*
 * Detects motion on a channel by comparing a luma plane sampled from the latest captured frame
 * against a stored reference luma, in blocks of 16 × 8 pixels, on a background thread. StartMotion
 * clears the reference, sets the thresholds and starts MotionThread. That thread waits 200 ms,
 * then runs DetectMotion every 500 ms until StopMotion sets the stop flag and wakes it.
 * SetMotionRegions snaps caller-owned regions to the block grid under motionLock_, the same lock a
 * pass holds. A triggering pass posts WM_MOTION_DETECTED with the channel number to the motion
 * window, and the reference is renewed once more than ten moving blocks have built up, possibly
 * over several passes.
 */
#include "gdi/messages.h"
#include "sdk/thread_name.h"
#include "sdk/video_channel.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace cadrivo {

using namespace carddriver;

namespace {

constexpr int kBlockWidth = 16;
constexpr int kBlockHeight = 8;
constexpr int kRenewAfter = 10;   // moving blocks before the reference is renewed
constexpr int kTriggerAfter = 10; // moving blocks outside regions before a pass triggers
constexpr auto kWarmUp = std::chrono::milliseconds(200);
constexpr auto kPassPeriod = std::chrono::milliseconds(500);

// block is how many differing pixels a block needs to count as moving; pixel is how far a pixel's
// luma must differ from the reference to count.
struct Thresholds {
    int block;
    int pixel;
};

// Higher levels need fewer differing pixels. Level 5 and every unlisted value take the default
// {64, 42}. At level 8, a pixel counts when its luma differs by more than 26, and a block moves
// once more than 8 pixels count.
Thresholds ThresholdsOf(int level) {
    switch (level) {
    case 1:
        return {192, 58};
    case 2:
        return {160, 42};
    case 3:
        return {128, 42};
    case 4:
        return {96, 42};
    case 6:
        return {32, 42};
    case 7:
        return {16, 42};
    case 8:
        return {8, 26};
    case 9:
        return {4, 26};
    default:
        return {64, 42};
    }
}

// Rounds up to a multiple of step: RoundUp(37, 16) is 48 and RoundUp(32, 16) stays 32.
int RoundUp(int value, int step) {
    return value % step == 0 ? value : (value / step + 1) * step;
}

} // namespace

// Under the lock a detection pass holds: a pass never sees a region half prepared.
void CVideoChannel::SetMotionRegions(MotionRegion* regions, int count) {
    // With a zero-sized channel the area is 0, and every region gets the minimum threshold of 1.
    const long long area = static_cast<long long>(width_) * height_;
    std::lock_guard lock(motionLock_);
    for (int i = 0; regions != nullptr && i < count; ++i) {
        MotionRegion& r = regions[i];
        // Left and top snap down to the block grid, right and bottom up: a left and right of 37
        // become 32 and 48.
        r.left -= r.left % kBlockWidth;
        r.top -= r.top % kBlockHeight;
        r.right = RoundUp(r.right, kBlockWidth);
        r.bottom = RoundUp(r.bottom, kBlockHeight);
        r.hit = 0;
        r.reserved = 0;
        // The threshold is the region's share of the frame in tenths, at least 1. A 320×240 region
        // in a 640×480 frame gets 768000 / 307200 = 2, so its fourth moving block in one pass sets
        // hit.
        const long long threshold =
            area > 0 ? static_cast<long long>(r.bottom - r.top) * (r.right - r.left) * 10 / area : 0;
        r.threshold = static_cast<std::int32_t>(std::max(threshold, 1LL));
    }
    // Only the pointer is kept, so the caller's array stays in use by later passes. A count of
    // zero or a null array clears the regions, and the whole frame is then judged by
    // kTriggerAfter.
    regions_ = count > 0 ? regions : nullptr;
    regionCount_ = regions_ != nullptr ? count : 0;
}

// A call while the thread runs returns without applying the new level.
void CVideoChannel::StartMotion(int level) {
    std::lock_guard threadLock(motionThreadLock_);
    if (motionThread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(motionLock_);
        movingBlocks_ = 0;
        referenceLuma_.clear(); // the first look at a frame takes the reference
    }
    AdjustMotionPrecision(level);
    // The thread's wait predicate reads motionStop_ under motionThreadLock_, which is held here.
    motionStop_ = false;
    motionThread_ = std::thread([this] {
        NameThisThread("cdv-motion");
        MotionThread();
    });
}

void CVideoChannel::StopMotion() {
    // The thread is moved out under the lock and joined without it, because MotionThread must take
    // the lock to see the stop flag.
    std::thread thread;
    {
        std::lock_guard lock(motionThreadLock_);
        motionStop_ = true;
        thread = std::move(motionThread_);
    }
    motionWake_.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void CVideoChannel::AdjustMotionPrecision(int level) {
    const Thresholds t = ThresholdsOf(level);
    blockThreshold_.store(t.block);
    pixelThreshold_.store(t.pixel);
}

// The lock is held only while waiting and is released around each pass, so StopMotion can set the
// flag during a pass. wait_for returns true once stopped.
void CVideoChannel::MotionThread() {
    std::unique_lock lock(motionThreadLock_);
    if (motionWake_.wait_for(lock, kWarmUp, [&] { return motionStop_; })) {
        return;
    }
    do {
        lock.unlock();
        DetectMotion();
        lock.lock();
    } while (!motionWake_.wait_for(lock, kPassPeriod, [&] { return motionStop_; }));
}

// Produces width_ × height_ luma bytes, zero-filled first. It returns false, leaving the plane
// untouched, when either buffer is unset or the size is not positive.
bool CVideoChannel::SampleLuma(std::vector<std::uint8_t>& plane) const {
    const std::uint8_t* b1 = buffer1_.load();
    const std::uint8_t* b2 = buffer2_.load();
    if (b1 == nullptr || b2 == nullptr || width_ <= 0 || height_ <= 0) {
        return false;
    }
    plane.assign(std::size_t(width_) * height_, 0);
    if (latestFullSize_.load()) {
        // The first luma of every other pixel pair of the second field, line by line.
        const int lines = std::min<int>(height_, int(FieldLines(standard_)));
        const int columns = std::min<int>(width_, int(kFieldStride / 4));
        for (int y = 0; y < lines; ++y) {
            for (int x = 0; x < columns; ++x) {
                plane[std::size_t(y) * width_ + x] = b2[std::size_t(y) * kFieldStride + std::size_t(x) * 4];
            }
        }
        return true;
    }
    // The frame is packed YUY2 at two bytes per pixel, so each even byte is a pixel's luma.
    const std::uint8_t* frame = latestIndex_.load() == 0 ? b1 : b2;
    for (std::size_t i = 0; i < plane.size(); ++i) {
        plane[i] = frame[2 * i];
    }
    return true;
}

// Returns whether this pass triggered. If the first sample fails, the reference stays empty and
// the next pass tries again.
bool CVideoChannel::DetectMotion() {
    std::lock_guard lock(motionLock_);
    if (referenceLuma_.empty()) {
        SampleLuma(referenceLuma_);
        return false;
    }
    if (!SampleLuma(currentLuma_)) {
        return false;
    }
    // Region counters restart every pass. hit flags stay set until SetMotionRegions prepares the
    // regions again.
    for (int i = 0; i < regionCount_; ++i) {
        regions_[i].counter = 0;
    }
    int c = 0, outside = 0;
    bool triggered = false;
    // Partial blocks at the right and bottom edges are never examined.
    for (int y = 0; y + kBlockHeight <= height_; y += kBlockHeight) {
        for (int x = 0; x + kBlockWidth <= width_; x += kBlockWidth) {
            // Read per block, so a precision change takes effect within a running pass.
            const int blockThreshold = blockThreshold_.load();
            const int pixelThreshold = pixelThreshold_.load();
            for (int row = y; row < y + kBlockHeight; ++row) {
                const std::uint8_t* cur = currentLuma_.data() + std::size_t(row) * width_;
                const std::uint8_t* ref = referenceLuma_.data() + std::size_t(row) * width_;
                for (int col = x; col < x + kBlockWidth; ++col) {
                    // The break leaves only the column loop, and the remaining rows of the block
                    // still add to c.
                    if (std::abs(cur[col] - ref[col]) > pixelThreshold && ++c > blockThreshold) {
                        break;
                    }
                }
            }
            if (c <= blockThreshold) {
                continue; // the count goes on into the next block
            }
            ++movingBlocks_;
            c = 0;
            if (regions_ != nullptr) {
                for (int i = 0; i < regionCount_; ++i) {
                    MotionRegion& r = regions_[i];
                    // A block goes to the first region containing its top-left corner. right is
                    // inclusive, so a block starting exactly at right also belongs.
                    if (r.left <= x && x <= r.right && r.top <= y && y < r.bottom) {
                        if (r.counter > r.threshold) {
                            r.hit = 1;
                            triggered = true;
                        } else {
                            ++r.counter;
                        }
                        break;
                    }
                }
            } else if (outside > kTriggerAfter) {
                triggered = true;
                break;
            } else {
                ++outside;
            }
        }
    }
    if (triggered) {
        if (zv::gdi::HWND window = motionWindow_.load()) {
            zv::gdi::PostMessage(window, WM_MOTION_DETECTED, std::uintptr_t(Number()), 0);
        }
    }
    // movingBlocks_ carries over between passes and is reset only here and in StartMotion.
    if (movingBlocks_ > kRenewAfter) {
        referenceLuma_ = currentLuma_;
        movingBlocks_ = 0;
    }
    return triggered;
}

} // namespace cadrivo
