// The on-screen display on frames of its own: placement, clipping, copy and blend, the clock.
#include "tasks/osd_task.h"
#include "test_frames.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace sorvalo;
using namespace sorvalo::testing;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF, kBlack = 0;
// Fill value for the 64 spare bytes on each side of a GuardedFrame.
constexpr BYTE kGuard = 0x5A;

// A frame with guard bytes before and after it, filled with one byte.
struct GuardedFrame {
    // bytes holds kSpare guard bytes, then the fill, then kSpare guard bytes. frame is a separate
    // copy of the middle. process runs the task on frame and copies the result back between the
    // guards, and guardsKept checks that both spare regions still hold kGuard.
    GuardedFrame(const AM_MEDIA_TYPE& type, BYTE fill) : bytes(frameBytes(type) + 2 * kSpare, kGuard) {
        std::fill(bytes.begin() + kSpare, bytes.end() - kSpare, fill);
        frame.assign(bytes.begin() + kSpare, bytes.end() - kSpare);
    }
    void process(COSDIspTask* task) {
        processFrame(task, frame);
        std::copy(frame.begin(), frame.end(), bytes.begin() + kSpare);
    }
    bool guardsKept() const {
        return std::all_of(bytes.begin(), bytes.begin() + kSpare, [](BYTE b) { return b == kGuard; }) &&
               std::all_of(bytes.end() - kSpare, bytes.end(), [](BYTE b) { return b == kGuard; });
    }
    static constexpr std::size_t kSpare = 64;
    std::vector<BYTE> bytes;
    std::vector<BYTE> frame;
};

struct Osd {
    // The task is shared through a ComPtr, and its media type is set at construction, before any
    // SetOSD. setText draws "88" in white on black; blend 0 copies and ignores alpha.
    explicit Osd(const CMediaType& type) : task(zv::com::ComPtr<COSDIspTask>::share(new COSDIspTask)) {
        EXPECT_EQ(task->SetMediaType(&type), S_OK);
    }
    HRESULT setText(int x, int y, int blend = 0, BYTE alpha = 0, int index = 0) {
        return task->SetOSD(index, x, y, "88", 120, "Arial", kWhite, kBlack, blend, alpha);
    }
    zv::com::ComPtr<COSDIspTask> task;
};

int count(const std::vector<BYTE>& bytes, BYTE value) {
    return static_cast<int>(std::count(bytes.begin(), bytes.end(), value));
}

} // namespace

TEST(Osd, ItemsAreHiddenUntilEnabledAndIndexesAreChecked) {
    const CMediaType type = videoOf(MEDIASUBTYPE_YUY2, 64, 32);
    Osd osd(type);
    // IsEmpty is 1 with no item and 0 once one is set, but nothing is drawn until Enable.
    EXPECT_EQ(osd.task->IsEmpty(), 1);
    ASSERT_EQ(osd.setText(4, 4), S_OK);
    EXPECT_EQ(osd.task->IsEmpty(), 0);
    GuardedFrame frame(type, 128);
    frame.process(osd.task.get());
    EXPECT_EQ(count(frame.frame, 128), static_cast<int>(frame.frame.size())) << "set but not enabled";

    EXPECT_EQ(osd.task->Enable(2, 1), -1) << "an empty slot";
    // Slots run 0 to 2: SetOSD rejects -1 and 3 with E_INVALIDARG, and Enable rejects them with
    // -1.
    for (const int index : {-1, 3}) {
        EXPECT_EQ(osd.setText(0, 0, 0, 0, index), E_INVALIDARG);
        EXPECT_EQ(osd.task->Enable(index, 1), -1);
    }
    ASSERT_EQ(osd.task->Enable(0, 1), S_OK);
    frame.process(osd.task.get());
    // White text on black in YUY2: luma 235 and 16 at the limits of the conversion.
    EXPECT_GT(count(frame.frame, 235), 0);
    EXPECT_GT(count(frame.frame, 16), 0);
    EXPECT_TRUE(frame.guardsKept());

    // A null text clears the only item, so IsEmpty is 1 again.
    ASSERT_EQ(osd.task->SetOSD(0, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0), S_OK);
    EXPECT_EQ(osd.task->IsEmpty(), 1);
}

TEST(Osd, PlacedFromTheTopLeftInEveryFormat) {
    for (const GUID& subtype : {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32}) {
        const CMediaType type = videoOf(subtype, 64, 40);
        const auto layout = FrameLayoutOf(type);
        Osd osd(type);
        ASSERT_EQ(osd.setText(8, 0), S_OK);
        ASSERT_EQ(osd.task->Enable(0, 1), S_OK);
        GuardedFrame frame(type, 128);
        frame.process(osd.task.get());
        // The item's top line is the picture's top line: memory row 0 of YUY2, the last of RGB.
        const int top = subtype == MEDIASUBTYPE_YUY2 ? 0 : layout->height - 1;
        const int bottom = layout->height - 1 - top;
        const BYTE* topRow = frame.frame.data() + static_cast<std::size_t>(top) * layout->rowStep;
        const BYTE* bottomRow = frame.frame.data() + static_cast<std::size_t>(bottom) * layout->rowStep;
        // The item starts at pixel 8: byte 16 for YUY2, 24 for RGB24 and 32 for RGB32. The byte
        // just before it stays 128, the first byte becomes background, and the bottom line is left
        // alone.
        const int offset = 8 * BytesPerPixel(layout->format);
        EXPECT_EQ(topRow[offset - 1], 128) << "left of the item";
        EXPECT_NE(topRow[offset], 128) << "the item's background";
        EXPECT_EQ(bottomRow[offset], 128);
    }
}

TEST(Osd, CutAtTheRowEndAndTheLastLineAndOutsideTheFrame) {
    const CMediaType type = videoOf(MEDIASUBTYPE_RGB24, 32, 16);
    // Positions that run past the right or bottom edge, lie wholly outside, or sit near ±2^30, for
    // a 32 x 16 RGB24 frame. Each must leave the guards intact.
    for (const auto& [x, y] : {std::pair{28, 12}, std::pair{-20, -10}, std::pair{-1000, 5}, std::pair{31, -3},
                               std::pair{40, 0}, std::pair{0, 16}, std::pair{1 << 30, -(1 << 30)}}) {
        Osd osd(type);
        ASSERT_EQ(osd.setText(x, y), S_OK);
        ASSERT_EQ(osd.task->Enable(0, 1), S_OK);
        GuardedFrame frame(type, 128);
        frame.process(osd.task.get());
        EXPECT_TRUE(frame.guardsKept()) << x << "," << y;
    }
    // The item's part inside the frame is drawn: the right edge column of the bottom line.
    Osd osd(type);
    ASSERT_EQ(osd.setText(28, 12), S_OK);
    ASSERT_EQ(osd.task->Enable(0, 1), S_OK);
    GuardedFrame frame(type, 128);
    frame.process(osd.task.get());
    EXPECT_NE(frame.frame[31 * 3], 128) << "picture line 15 is memory row 0";
}

TEST(Osd, BlendMixesAndFullAlphaCopies) {
    const CMediaType type = videoOf(MEDIASUBTYPE_RGB32, 64, 32);
    // Returns the RGB32 frame, filled with 200, after drawing the item with the given blend mode
    // and alpha.
    const auto drawn = [&](int blend, BYTE alpha) {
        Osd osd(type);
        EXPECT_EQ(osd.setText(0, 0, blend, alpha), S_OK);
        EXPECT_EQ(osd.task->Enable(0, 1), S_OK);
        GuardedFrame frame(type, 200);
        frame.process(osd.task.get());
        return frame.frame;
    };
    const auto copied = drawn(0, 0);
    EXPECT_EQ(drawn(1, 255), copied) << "alpha 255 copies";
    const auto blended = drawn(1, 128);
    // The top-left pixel: the item's black (luma 16 gives 0) over 200: (200 x 127 + 0 x 128) / 256.
    const std::size_t topLeft = (32 - 1) * 64 * 4;
    EXPECT_EQ(copied[topLeft], 0);
    EXPECT_EQ(blended[topLeft], 200 * 127 / 256);
    EXPECT_EQ(blended[topLeft + 3], 200 * 127 / 256) << "the filler byte is blended too";
}

TEST(Osd, ClockIsRenderedEverySecondUntilSetAgain) {
    const std::string before = COSDImpl::ClockText();
    // asctime's text is 25 characters with its line feed, so 24 without it.
    EXPECT_EQ(before.size(), 24u) << "asctime's text without its line feed";
    EXPECT_EQ(before.find('\n'), std::string::npos);

    const CMediaType type = videoOf(MEDIASUBTYPE_YUY2, 320, 32);
    Osd osd(type);
    // An empty text in slot 1 is taken as the clock. Enabling it twice must still give a single
    // clock.
    ASSERT_EQ(osd.task->SetOSD(1, 0, 0, "", 120, "Arial", kWhite, kBlack, 0, 0), S_OK);
    ASSERT_EQ(osd.task->Enable(1, 1), S_OK);
    ASSERT_EQ(osd.task->Enable(1, 1), S_OK) << "one clock";
    GuardedFrame first(type, 128), later(type, 128);
    first.process(osd.task.get());
    // 2.1 seconds guarantees at least one change of second between the two frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    later.process(osd.task.get());
    EXPECT_NE(first.frame, later.frame) << "the seconds moved on";

    // Setting slot 1 again hides the clock until it is enabled again; the last two calls show that
    // Enable both on and off still succeed.
    ASSERT_EQ(osd.task->SetOSD(1, 0, 0, "", 120, "Arial", kWhite, kBlack, 0, 0), S_OK);
    GuardedFrame hidden(type, 128);
    hidden.process(osd.task.get());
    EXPECT_EQ(count(hidden.frame, 128), static_cast<int>(hidden.frame.size())) << "set again: hidden";
    ASSERT_EQ(osd.task->Enable(1, 1), S_OK);
    ASSERT_EQ(osd.task->Enable(1, 0), S_OK);
}
