/*
 * Draws a channel's captured frames into its destination rectangle and stamps the date, time,
 * title and recording mark on each. Ordinary frames go through a per-channel surface of the
 * channel's own size. Full-size frames are woven into the display's shared exclusive buffers and
 * surface. Setting calls store into atomics or under rectLock_ and titleLock_, and the capture
 * path reads them in RenderPreview. Nothing is drawn until SetVideoSize has given a destination.
 * The date format is a single process-wide value shared by every channel.
 */
#include "kernels/frame_job.h"
#include "overlay/title.h"
#include "preview/display.h"
#include "sdk/clock.h"
#include "sdk/video_channel.h"

#include <cstring>

namespace cadrivo {

using namespace carddriver;
using namespace zv::ddraw;

namespace {

// Red, blue and magenta as YUY2 pixel pairs.
constexpr std::uint32_t kMarkColours[3] = {0xD4416341, 0x7222D422, 0xC654B754};
constexpr int kMarkSize = 6;
constexpr int kMarkTop = 10;
constexpr int kExclusiveMarkX = 620;

// Shared by every channel through Overlay().
std::atomic<int> dateFormat{0};

// A rectangle with zero or negative width or height, such as {10, 10, 10, 50}, counts as empty.
bool EmptyRect(const CVideoChannel::Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Writes whole 4-byte pixel pairs, so x starts on an even column; frame.stride is in pixels, hence
// the × 2 for bytes. With left 620 the pairs start at 620, 622 and 624: rows 10 to 15, six pixels
// wide, clipped to the frame.
void FillMark(const FrameView& frame, int left, std::uint32_t colour) {
    for (int y = kMarkTop; y < kMarkTop + kMarkSize && y < frame.rows; ++y) {
        for (int x = std::max(left, 0) & ~1; x + 1 < left + kMarkSize && x + 1 < frame.width; x += 2) {
            std::memcpy(frame.data + (std::size_t(y) * frame.stride + x) * 2, &colour, 4);
        }
    }
}

} // namespace

void SetGlobalDateFormat(int format) {
    dateFormat.store(format);
}

// A null rectangle keeps the previous destination. An empty one fails and leaves previewStopped_
// as it was.
bool CVideoChannel::StartPreview(const Rect* rect) {
    if (rect != nullptr && !SetVideoSize(rect)) {
        return false;
    }
    previewStopped_.store(false);
    return true;
}

bool CVideoChannel::SetVideoSize(const Rect* rect) {
    if (rect == nullptr) {
        return true;
    }
    if (EmptyRect(*rect)) {
        return false;
    }
    std::lock_guard lock(rectLock_);
    destination_ = *rect;
    hasDestination_ = true;
    return true;
}

CVideoChannel::Rect CVideoChannel::VideoSize() const {
    std::lock_guard lock(rectLock_);
    return destination_;
}

bool CVideoChannel::InsideStream(int x, int y) const {
    const Rect r = VideoSize();
    // right is inclusive and bottom exclusive. A stopped preview never reports a point inside.
    return r.left <= x && x <= r.right && r.top <= y && y < r.bottom && !previewStopped_.load();
}

// The position is stored before the flag, and Overlay loads the flag first, so a render that sees
// the new flag also sees its position.
void CVideoChannel::PushDate(bool show, int position) {
    datePosition_.store(position);
    dateShown_.store(show);
}

void CVideoChannel::PushTime(bool show, int position) {
    timePosition_.store(position);
    timeShown_.store(show);
}

// The title is cut and rendered outside the lock. When hidden or when rendering fails, the
// previous bitmap and position stay, but the text still changes, and that text also goes into
// recorded video headers.
void CVideoChannel::PushTitle(bool show, const std::string& gbkText, int position) {
    const std::string text = CutTitle(gbkText);
    TitleBitmap rendered;
    const bool made = show && MakeTitleBitmap(text, rendered);
    std::lock_guard lock(titleLock_);
    titleShown_.store(show);
    titleText_ = text;
    if (made) {
        title_ = std::move(rendered);
        titlePosition_.store(position);
    }
}

// The colour indexes kMarkColours, hence the range of 0 to 2.
bool CVideoChannel::ShowRecordingStatus(int colour) {
    if (colour < 0 || colour > 2) {
        return false;
    }
    markColour_.store(colour);
    markOn_.store(true);
    return true;
}

// Each field is loaded separately, so one snapshot can mix settings from concurrent calls.
OverlaySettings CVideoChannel::Overlay() const {
    OverlaySettings s;
    s.dateShown = dateShown_.load();
    s.datePosition = datePosition_.load();
    s.timeShown = timeShown_.load();
    s.timePosition = timePosition_.load();
    s.titleShown = titleShown_.load();
    s.titlePosition = titlePosition_.load();
    s.dateFormat = dateFormat.load();
    return s;
}

// bufferIndex picks which of the reply's two buffers holds the frame.
void CVideoChannel::RenderPreview(const CaptureReply& reply, bool fullSize, std::uint32_t bufferIndex) {
    if (previewStopped_.load()) {
        return;
    }
    if (fullSize) {
        RenderExclusive(reply);
        return;
    }
    Rect destination;
    {
        std::lock_guard lock(rectLock_);
        if (!hasDestination_) {
            return;
        }
        destination = destination_;
    }
    // Created lazily at channel size and dropped whenever it is lost, so the next frame creates it
    // again.
    if (!surface_) {
        surface_ = TheDisplay().CreateSurface(width_, height_);
        if (!surface_) {
            return;
        }
    }
    SurfaceDesc desc;
    const HRESULT locked = surface_->Lock(&desc, DDLOCK_WAIT);
    // A lost surface restores the primary and drops this frame.
    if (locked == DDERR_SURFACELOST) {
        TheDisplay().RestorePrimary();
        surface_.reset();
        return;
    }
    if (locked != DD_OK) {
        return;
    }
    const std::uint8_t* from = bufferIndex == 0 ? reply.buffer1 : reply.buffer2;
    auto* to = static_cast<std::uint8_t*>(desc.surface);
    // Source lines are packed at two bytes per pixel, while the surface pitch may be wider, so
    // lines are copied one by one.
    const std::size_t lineBytes = std::size_t(width_) * 2;
    for (int y = 0; y < height_; ++y) {
        std::memcpy(to + std::size_t(y) * desc.pitch, from + y * lineBytes, lineBytes);
    }
    const FrameView frame{to, desc.pitch / 2, width_, height_};
    if (markOn_.load()) {
        // The mark sits 20 pixels in from the right edge: at x 332 for a width of 352.
        FillMark(frame, width_ - 20, kMarkColours[markColour_.load()]);
    }
    {
        std::lock_guard lock(titleLock_);
        // The title is centred across the surface pitch in pixels rather than the channel width.
        DrawOverlay(frame, FramePlacement(height_, (desc.pitch / 2 - TitleBitmap::kWidth) >> 1), Overlay(),
                    LocalTime(), &title_);
    }
    surface_->Unlock();
    const Rect source{0, 0, width_, height_};
    if (TheDisplay().Blit(destination, *surface_, source) == DDERR_SURFACELOST) {
        surface_.reset();
    }
}

void CVideoChannel::RenderExclusive(const CaptureReply& reply) {
    Rect destination;
    {
        std::lock_guard lock(rectLock_);
        if (!hasDestination_) {
            return;
        }
        destination = destination_;
    }
    Display& display = TheDisplay();
    std::lock_guard lock(display.ExclusiveLock());
    Display::Exclusive& ex = display.ExclusiveState();
    // Nothing is drawn until the exclusive buffers exist and a surface can be had.
    if (ex.buffers[0].empty() || !display.EnsureExclusiveSurface()) {
        return;
    }
    SurfaceDesc desc;
    const HRESULT locked = ex.surface->Lock(&desc, DDLOCK_WAIT);
    if (locked != DD_OK) {
        if (locked == DDERR_SURFACELOST) {
            display.RestorePrimary();
            ex.surface.reset();
        }
        return;
    }
    // ex.current alternates after every frame, so the other buffer holds the previous woven frame
    // for the noise filter.
    std::vector<std::uint8_t>& current = ex.buffers[std::size_t(ex.current)];
    const std::vector<std::uint8_t>& other = ex.buffers[std::size_t(1 - ex.current)];
    FrameJob weave;
    weave.tag = 2020;
    weave.first = reply.buffer1;
    weave.second = reply.buffer2;
    weave.flags = kStartsWithSecond;
    weave.lineLength = Display::kExclusiveStride;
    // Each field supplies half of the lines.
    weave.lineCount = std::uint32_t(ex.height / 2);
    weave.sourceStride = Display::kExclusiveStride;
    weave.destination = current.data();
    weave.destinationStride = Display::kExclusiveStride;
    weave.copy = std::memcpy;
    Deinterlace(weave);
    // The filter compares the new woven frame with the previous one over the full height.
    if (noiseFilter_.load()) {
        FrameJob filter;
        filter.tag = 2;
        filter.first = current.data();
        filter.second = other.data();
        filter.lineLength = Display::kExclusiveStride;
        filter.lineCount = std::uint32_t(ex.height);
        filter.sourceStride = Display::kExclusiveStride;
        FilterFrame(filter);
    }
    auto* to = static_cast<std::uint8_t*>(desc.surface);
    for (int y = 0; y < ex.height; ++y) {
        std::memcpy(to + std::size_t(y) * desc.pitch, current.data() + y * Display::kExclusiveStride,
                    Display::kExclusiveStride);
    }
    ex.current = 1 - ex.current;
    // Glyph rows land on every other surface line: a view whose rows are two lines apart.
    const FrameView frame{to, desc.pitch, Display::kExclusiveWidth, ex.height / 2};
    // For an ex.height of 576, quarter is 132 and half is 245.
    const int quarter = (ex.height - 45) >> 2, half = ((ex.height - 45) >> 1) - 20;
    const OverlayPlacement placement{{5, quarter, half},
                                     (Display::kExclusiveWidth - TitleBitmap::kWidth) >> 1};
    {
        std::lock_guard titleLock(titleLock_);
        DrawOverlay(frame, placement, Overlay(), LocalTime(), &title_);
    }
    if (markOn_.load()) {
        // Unlike the overlay's view, the mark is drawn with a pitch of half the byte pitch over
        // the full height.
        FillMark({to, desc.pitch / 2, Display::kExclusiveWidth, ex.height}, kExclusiveMarkX,
                 kMarkColours[markColour_.load()]);
    }
    ex.surface->Unlock();
    display.WaitForVerticalBlank();
    const Rect source{0, 0, Display::kExclusiveWidth, ex.height};
    // A lost surface is dropped here and made again by EnsureExclusiveSurface on the next frame.
    if (display.Blit(destination, *ex.surface, source) == DDERR_SURFACELOST) {
        ex.surface.reset();
    }
}

} // namespace cadrivo
