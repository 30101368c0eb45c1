// The tasks on frames of their own: the media types they take, flip, mirror, raw frames and the
// frame-buffer copy.
#include "tasks/flip_mirror_tasks.h"
#include "tasks/frame_buffer_task.h"
#include "tasks/raw_video_task.h"
#include "test_frames.h"

#include <gtest/gtest.h>
#include <numeric>
#include <thread>

using namespace sorvalo;
using namespace sorvalo::testing;

namespace {

// Fills a frame with 0, 1, 2, … so each byte names its own offset; the frames here are at most 80
// bytes, far below where BYTE wraps, so a moved byte shows exactly where it came from.
std::vector<BYTE> numbered(std::size_t size) {
    std::vector<BYTE> bytes(size);
    std::iota(bytes.begin(), bytes.end(), BYTE{0});
    return bytes;
}

} // namespace

TEST(TaskSkeleton, MediaTypesAndInterfaces) {
    auto task = zv::com::ComPtr<CFlipVideoIspTask>::share(new CFlipVideoIspTask);
    EXPECT_EQ(task->SetMediaType(nullptr), E_POINTER);
    const CMediaType accepted = videoOf(MEDIASUBTYPE_RGB24, 4, 2);
    EXPECT_EQ(task->SetMediaType(&accepted), S_OK);

    // Each refused case changes one field of a fresh YUY2 4 × 2 type, so a refusal can only come
    // from that one change; the name goes into the failure message.
    const auto refused = [](const char* what, auto change) {
        CMediaType type = videoOf(MEDIASUBTYPE_YUY2, 4, 2);
        change(type);
        return std::pair<const char*, CMediaType>{what, type};
    };
    // For YUY2 of width 4 a row is 8 bytes, so an image size of 6 is shorter than one row; 12 is
    // not the 16 bits YUY2 uses per pixel, and a negative height marks a top-down bitmap.
    const std::pair<const char*, CMediaType> cases[] = {
        refused("audio", [](CMediaType& t) { t.SetType(&MEDIATYPE_Audio); }),
        refused("no video header", [](CMediaType& t) { t.SetFormatType(&GUID_NULL); }),
        refused("short header", [](CMediaType& t) { t.cbFormat = 60; }),
        refused("height 0", [](CMediaType& t) { bitmapHeader(t)->biHeight = 0; }),
        refused("top-down", [](CMediaType& t) { bitmapHeader(t)->biHeight = -2; }),
        refused("no image size", [](CMediaType& t) { bitmapHeader(t)->biSizeImage = 0; }),
        refused("rows shorter than a row", [](CMediaType& t) { bitmapHeader(t)->biSizeImage = 6; }),
        refused("bit count of another format", [](CMediaType& t) { bitmapHeader(t)->biBitCount = 12; }),
    };
    for (const auto& [what, type] : cases)
        EXPECT_EQ(task->SetMediaType(&type), VFW_E_TYPE_NOT_ACCEPTED) << what;

    void* object = nullptr;
    // The non-delegating lookup must give back exactly the IispTask part of the object, not merely
    // a non-null pointer; it adds a reference, which the Release below gives back.
    ASSERT_EQ(task->NonDelegatingQueryInterface(IID_IispTask, &object), S_OK);
    EXPECT_EQ(object, static_cast<IispTask*>(task.get()));
    static_cast<IUnknown*>(object)->Release();
    ASSERT_EQ(task->QueryInterface(IFlipVideo::iid, &object), S_OK);
    EXPECT_EQ(object, static_cast<IFlipVideo*>(task.get()));
    static_cast<IUnknown*>(object)->Release();
    EXPECT_EQ(task->QueryInterface(IMirrorVideo::iid, &object), E_NOINTERFACE);
}

TEST(Flip, RowsTurnOnceAndTheMiddleRowStays) {
    auto task = zv::com::ComPtr<CFlipVideoIspTask>::share(new CFlipVideoIspTask);
    const CMediaType type = videoOf(MEDIASUBTYPE_RGB24, 4, 3); // rows of 12 bytes
    ASSERT_EQ(task->SetMediaType(&type), S_OK);
    // 36 bytes are three rows of 12 with no padding, since 12 is already a multiple of 4.
    const std::vector<BYTE> original = numbered(36);
    std::vector<BYTE> frame = original;
    // Until Enable(1) the task passes the frame through unchanged.
    processFrame(task.get(), frame);
    EXPECT_EQ(frame, original) << "not enabled";
    task->Enable(1);
    processFrame(task.get(), frame);
    // Once enabled, rows 0 and 2 swap and row 1, the middle of three, stays: bytes 24–35 come
    // first and bytes 0–11 last.
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 12, original.begin() + 24));
    EXPECT_TRUE(std::equal(frame.begin() + 12, frame.begin() + 24, original.begin() + 12));
    EXPECT_TRUE(std::equal(frame.begin() + 24, frame.end(), original.begin()));

    // 35 bytes is one short of the 36 the type states.
    std::vector<BYTE> short_(35, 7);
    processFrame(task.get(), short_);
    EXPECT_EQ(short_, std::vector<BYTE>(35, 7)) << "a sample shorter than the frame is left alone";
}

TEST(Mirror, UnitsOfEveryFormat) {
    struct Case {
        const char* name;
        GUID subtype;
        int width;
        std::vector<BYTE> row, mirrored;
    };
    // RGB24 of width 5 has 15 pixel bytes per row padded to 16, and the trailing 9 is padding that
    // must not move. In YUY2 two pixels share four bytes Y0 U Y1 V: mirroring reverses the order
    // of the pairs and swaps Y0 and Y1 inside each, while U and V stay with their pair.
    const Case cases[] = {
        {"RGB24 width 5: 0 and 4, 1 and 3 change places, 2 stays",
         MEDIASUBTYPE_RGB24,
         5,
         {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 9},
         {4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 0, 9}},
        {"RGB32", MEDIASUBTYPE_RGB32, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 1, 2, 3, 4}},
        {"YUY2 two pairs", MEDIASUBTYPE_YUY2, 4, {10, 1, 11, 2, 12, 3, 13, 4}, {13, 3, 12, 4, 11, 1, 10, 2}},
        {"YUY2 three pairs: the middle pair's lumas change places too",
         MEDIASUBTYPE_YUY2,
         6,
         {10, 1, 11, 2, 12, 3, 13, 4, 14, 5, 15, 6},
         {15, 5, 14, 6, 13, 3, 12, 4, 11, 1, 10, 2}},
    };
    for (const Case& c : cases) {
        auto task = zv::com::ComPtr<CMirrorVideoIspTask>::share(new CMirrorVideoIspTask);
        const CMediaType type = videoOf(c.subtype, c.width, 2);
        ASSERT_EQ(task->SetMediaType(&type), S_OK) << c.name;
        // Each row literal must be exactly one padded row, so two copies fill the frame the type
        // states.
        ASSERT_EQ(frameBytes(type), c.row.size() * 2) << c.name;
        std::vector<BYTE> frame = c.row;
        frame.insert(frame.end(), c.row.begin(), c.row.end());
        task->Enable(1);
        processFrame(task.get(), frame);
        // Each of the two identical rows is checked on its own, so a frame reversed end to end,
        // padding included, would fail.
        EXPECT_TRUE(std::equal(c.mirrored.begin(), c.mirrored.end(), frame.begin())) << c.name;
        EXPECT_TRUE(std::equal(c.mirrored.begin(), c.mirrored.end(), frame.begin() + c.row.size())) << c.name;
    }
}

namespace {

// Records the arguments of the last callback call; the callback finds it through the user pointer.
struct RawCalls {
    int calls = 0;
    int format = -1, width = 0, height = 0, stride = 0;
    static void record(std::uint8_t* pixels, int format, int width, int height, int stride, void* user) {
        auto* self = static_cast<RawCalls*>(user);
        ++self->calls;
        self->format = format, self->width = width, self->height = height, self->stride = stride;
        // Writing into the pixels lets the test see that the callback got the frame's own bytes
        // and not a copy.
        pixels[0] = 0xAB;
    }
};

} // namespace

TEST(RawVideo, CallbackSeesTheFrameInPlaceUntilRemoved) {
    auto task = zv::com::ComPtr<CRawVideoSorvaloIspTask>::share(new CRawVideoSorvaloIspTask);
    const CMediaType type = videoOf(MEDIASUBTYPE_RGB24, 5, 2);
    ASSERT_EQ(task->SetMediaType(&type), S_OK);
    std::vector<BYTE> frame(frameBytes(type));
    RawCalls calls;
    // With no callback set the frame passes without any call, which is why the count is 1 and not
    // 2 below.
    processFrame(task.get(), frame);
    ASSERT_EQ(task->SetCallback(&RawCalls::record, &calls), S_OK);
    processFrame(task.get(), frame);
    EXPECT_EQ(calls.calls, 1);
    EXPECT_EQ(frame[0], 0xAB) << "what the callback writes stays in the frame";
    // The task reports RGB24 as format 0, and width 5 gives 15 bytes padded to a stride of 16.
    EXPECT_EQ(calls.format, 0);
    EXPECT_EQ(calls.width, 5);
    EXPECT_EQ(calls.height, 2);
    EXPECT_EQ(calls.stride, 16);
    // Clearing the callback with two nulls stops further calls, so the count stays at 1 after the
    // next frame.
    ASSERT_EQ(task->SetCallback(nullptr, nullptr), S_OK);
    processFrame(task.get(), frame);
    EXPECT_EQ(calls.calls, 1);
}

namespace {

// The frame-buffer task with a frame arriving on another thread while Capture waits.
struct Capturing {
    explicit Capturing(const CMediaType& type)
        : task(zv::com::ComPtr<CFrameBufferCaptureIspTask>::share(new CFrameBufferCaptureIspTask)) {
        EXPECT_EQ(task->SetMediaType(&type), S_OK);
    }
    // A second thread hands the same frame to the task every 2 ms while Capture blocks here
    // waiting for one; the streaming thread is stopped and joined before returning, so no Process
    // call touches frame once capture has ended.
    HRESULT capture(std::vector<BYTE>& frame, std::vector<BYTE>& buffer, DXRect* crop) {
        std::atomic<bool> done{false};
        std::thread streaming([&] {
            while (!done) {
                processFrame(task.get(), frame);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const HRESULT result = task->Capture(buffer.data(), static_cast<ULONG>(buffer.size()), &size, &format,
                                             &width, &height, &stride, crop);
        done = true;
        streaming.join();
        return result;
    }
    // Capture writes size, format, width, height and stride here; they keep the values of the last
    // call.
    zv::com::ComPtr<CFrameBufferCaptureIspTask> task;
    ULONG size = 0;
    LONG format = -1, width = 0, height = 0, stride = 0;
};

} // namespace

TEST(FrameBuffer, SizeQueryAndCropsOfEveryKind) {
    // RGB24 of width 6: rows of 18 bytes, 20 bytes apart.
    const CMediaType type = videoOf(MEDIASUBTYPE_RGB24, 6, 4);
    Capturing capturing(type);
    // With no buffer Capture fails with E_INVALIDARG but still reports what a whole frame needs:
    // 80 bytes, stride 20, width 6, so a caller can size its buffer first.
    EXPECT_EQ(capturing.task->Capture(nullptr, 0, &capturing.size, &capturing.format, &capturing.width,
                                      &capturing.height, &capturing.stride, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(capturing.size, 80u);
    EXPECT_EQ(capturing.stride, 20);
    EXPECT_EQ(capturing.width, 6);

    std::vector<BYTE> frame = numbered(80);
    struct Case {
        const char* name;
        DXRect crop, clamped;
        int width, height, firstByte;
    };
    // A crop beyond the edges is clamped to the frame and written back; a crop whose right equals
    // its left is kept as given but captures the whole frame; the crop {1, 1, 3, 3} takes columns
    // 1 and 2 of rows 1 and 2, starting at byte 1 × 20 + 1 × 3 = 23.
    const Case cases[] = {
        {"beyond every edge", {-10, -10, 100000, 100000}, {0, 0, 6, 4}, 6, 4, 0},
        {"right equal to left: the whole frame", {3, 1, 3, 2}, {3, 1, 3, 2}, 6, 4, 0},
        {"a rectangle, rows addressed 20 bytes apart", {1, 1, 3, 3}, {1, 1, 3, 3}, 2, 2, 23},
    };
    for (const Case& c : cases) {
        DXRect crop = c.crop;
        std::vector<BYTE> buffer(100, 0xEE);
        ASSERT_EQ(capturing.capture(frame, buffer, &crop), S_OK) << c.name;
        EXPECT_EQ(crop.left, c.clamped.left) << c.name;
        EXPECT_EQ(crop.right, c.clamped.right) << c.name;
        EXPECT_EQ(crop.bottom, c.clamped.bottom) << c.name;
        EXPECT_EQ(capturing.width, c.width) << c.name;
        EXPECT_EQ(capturing.height, c.height) << c.name;
        // The copy is packed: its stride is width × 3 with no row padding, 6 for the small crop
        // against the frame's 20.
        EXPECT_EQ(capturing.stride, c.width * 3) << c.name;
        EXPECT_EQ(capturing.size, static_cast<ULONG>(c.width * 3 * c.height)) << c.name;
        EXPECT_EQ(buffer[0], c.firstByte) << c.name;
        // One packed row further on is one frame row down, 20 bytes further in the frame, e.g. 43
        // after 23.
        EXPECT_EQ(buffer[capturing.stride], c.firstByte + 20) << c.name << ": the next row";
        // The buffer starts as 100 bytes of 0xEE, so the byte just past size (72 for the whole
        // frame, 12 for the crop) shows nothing more was written.
        EXPECT_EQ(buffer[capturing.size], 0xEE) << c.name << ": nothing beyond";
    }

    DXRect crop{1, 1, 3, 3};
    std::vector<BYTE> tooSmall(11, 0xEE);
    // 11 bytes is one short of 2 × 3 × 2 = 12: Capture fails, reports the 12 it needs and leaves
    // the buffer untouched.
    EXPECT_EQ(capturing.capture(frame, tooSmall, &crop), E_INVALIDARG);
    EXPECT_EQ(capturing.size, 12u) << "the exact size needed";
    EXPECT_EQ(tooSmall, std::vector<BYTE>(11, 0xEE));
}

TEST(FrameBuffer, YuyvCropsKeepWholePairs) {
    const CMediaType type = videoOf(MEDIASUBTYPE_YUY2, 8, 2);
    Capturing capturing(type);
    std::vector<BYTE> frame = numbered(32);
    // YUY2 rows of width 8 are 16 bytes; pixels 3 to 5 are asked for, but pixel 3 is the second of
    // the pair 2–3, so the copy starts at pixel 2, byte 4, is 4 pixels wide and ends on the pair
    // 4–5 at byte 11.
    DXRect crop{3, 0, 6, 1};
    std::vector<BYTE> buffer(32, 0xEE);
    ASSERT_EQ(capturing.capture(frame, buffer, &crop), S_OK);
    // The task reports YUY2 as format 2, against 0 for RGB24.
    EXPECT_EQ(capturing.format, 2);
    EXPECT_EQ(capturing.width, 4) << "pixels 2 to 5";
    EXPECT_EQ(buffer[0], 4) << "starts on Y0 of a pair";
    EXPECT_EQ(buffer[7], 11);
}

TEST(FrameBuffer, NoFrameWithinTheLimit) {
    Capturing capturing(videoOf(MEDIASUBTYPE_RGB24, 4, 2));
    std::vector<BYTE> buffer(24, 0xEE);
    const auto start = std::chrono::steady_clock::now();
    // Nothing streams here, so Capture waits its whole limit and times out; null is passed for
    // every output but size.
    EXPECT_EQ(capturing.task->Capture(buffer.data(), 24, &capturing.size, nullptr, nullptr, nullptr, nullptr,
                                      nullptr),
              VFW_E_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, CFrameBufferCaptureIspTask::kWaitLimit);
    std::vector<BYTE> frame(24, 1);
    processFrame(capturing.task.get(), frame);
    // A frame arriving after the timeout must not reach the buffer, so the task no longer writes
    // to the caller's buffer once Capture has returned.
    EXPECT_EQ(buffer, std::vector<BYTE>(24, 0xEE)) << "a later frame is not copied";
}
