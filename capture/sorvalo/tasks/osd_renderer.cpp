/*
 * SetItem renders each item once into an OSDBitmap in the current frame format. Text is drawn, or
 * a BMP is loaded, through the gdi helpers and converted through YV12 planes. Draw copies or
 * alpha-blends each enabled slot's bitmap into a frame in slot order, so later slots cover earlier
 * ones, clipped to the frame's rows and bytes. RefreshClock renders the clock slot again so its
 * text follows the time. The format is fixed at rendering, so SetFormat affects only items set or
 * refreshed afterwards.
 */
#include "tasks/osd_renderer.h"

#include "colour/yv12.h"
#include "gdi/picture.h"
#include "gdi/text.h"

#include <algorithm>
#include <ctime>

namespace sorvalo {

namespace {

// SetItem truncates longer face names to this many bytes.
constexpr std::size_t kFaceNameBytes = 31;
constexpr int kFarAway = 1 << 20;

// Item line j goes to picture line y + j: memory row y + j of a YUY2 frame, counted from the end
// of an RGB frame. Bytes go from the item's offset to the row's end.
template <class Put>
void drawRows(const OSDBitmap& image, int y, FrameFormat format, BYTE* frame, int height, int stride,
              Put put) {
    // Clips item bytes to the frame row. For example, xOffset -6, rowLength 30 and stride 20 give
    // first 6 and last 26, so item bytes 6 to 25 land on row bytes 0 to 19.
    const int first = std::max(0, -image.xOffset);
    const int last = std::min(image.rowLength, stride - image.xOffset);
    if (last <= first)
        return;
    // Starting at -y skips item lines above the frame's top, and the loop stops at the frame's
    // last line.
    for (int line = std::max(0, -y); line < image.height && y + line < height; ++line) {
        const int pictureLine = y + line;
        const int row = format == kFrameYuy2 ? pictureLine : height - 1 - pictureLine;
        BYTE* target = frame + static_cast<std::size_t>(row) * stride + image.xOffset;
        const BYTE* source = image.pixels.data() + static_cast<std::size_t>(line) * image.rowLength;
        for (int k = first; k < last; ++k)
            put(target[k], source[k]);
    }
}

} // namespace

std::string COSDImpl::ClockText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // These are the reentrant POSIX forms. asctime writes 26 bytes including the line feed and
    // terminator, so 32 bytes are enough.
    localtime_r(&now, &local);
    char text[32] = {};
    asctime_r(&local, text);
    std::string clock(text);
    while (!clock.empty() && clock.back() == '\n')
        clock.pop_back();
    return clock;
}

void COSDImpl::SetItem(int index, const OSDItem* item) {
    if (index < 0 || index >= kItems)
        return;
    // The old item goes first, so a null item leaves the slot empty.
    slots_[index].reset();
    if (!item)
        return;
    Slot slot;
    slot.item = *item;
    // The slot decides how the item is rendered: 1 as the clock, 2 as a BMP picture, anything else
    // as text.
    slot.item.kind = index;
    if (index == kClock)
        slot.item.text.clear();
    // Far beyond any frame either way; keeps the byte offsets in range.
    slot.item.x = std::clamp(slot.item.x, -kFarAway, kFarAway);
    slot.item.y = std::clamp(slot.item.y, -kFarAway, kFarAway);
    if (slot.item.faceName.size() > kFaceNameBytes)
        slot.item.faceName.resize(kFaceNameBytes);
    slot.image = RenderItem(slot.item);
    // Alpha 255 or blend 0 copies the item outright instead of blending it.
    slot.blends = slot.item.blend != 0 && slot.item.alpha != 255;
    slots_[index] = std::move(slot);
}

int COSDImpl::EnableItem(int index, int on) {
    if (index < 0 || index >= kItems || !slots_[index])
        return -1;
    slots_[index]->enabled = on;
    return 0;
}

bool COSDImpl::IsEmpty() const {
    return std::none_of(slots_.begin(), slots_.end(), [](const auto& slot) { return slot.has_value(); });
}

void COSDImpl::RefreshClock() {
    std::optional<Slot>& clock = slots_[kClock];
    if (clock && clock->enabled)
        clock->image = RenderItem(clock->item);
}

OSDBitmap COSDImpl::RenderItem(const OSDItem& item) const {
    zv::gdi::Bitmap24 bitmap;
    // A failed load leaves the bitmap empty, and the empty image is then skipped by Draw.
    if (item.kind == 2) {
        if (auto loaded = zv::gdi::LoadBmpFile(item.text))
            bitmap = std::move(*loaded);
    } else {
        const auto font = zv::gdi::FontOfPointTenths(item.faceName, item.fontSize);
        bitmap = zv::gdi::RenderTextLine(font, item.kind == kClock ? ClockText() : item.text, item.textColour,
                                         item.backgroundColour);
    }
    OSDBitmap image;
    if (bitmap.empty())
        return image;
    // The bitmap is bottom-up; the item's lines run from its top.
    Yv12Picture planes(bitmap.width(), bitmap.height());
    // Converting through YV12 planes gives one path to each of the three frame formats.
    BgrToYv12(bitmap.bits().data(), bitmap.rowLength(), true, planes);
    image.width = bitmap.width();
    image.height = bitmap.height();
    image.rowLength = image.width * BytesPerPixel(format_);
    image.pixels.resize(static_cast<std::size_t>(image.rowLength) * image.height);
    switch (format_) {
    case kFrameRgb24:
        Yv12ToBgr(planes, image.pixels.data(), image.rowLength, false);
        image.xOffset = item.x * 3;
        break;
    case kFrameRgb32:
        Yv12ToBgra(planes, image.pixels.data(), image.rowLength, false);
        image.xOffset = item.x * 4;
        break;
    case kFrameYuy2:
        Yv12ToYuyv(planes, image.pixels.data(), image.rowLength, false);
        // Two bytes a pixel, rounded down to a whole pixel pair. For example, x 5 gives 10 and
        // then 8, so the item starts at pixel 4.
        image.xOffset = (item.x * 2) & ~3;
        break;
    }
    return image;
}

void COSDImpl::Draw(BYTE* frame, int height, int stride) const {
    for (const auto& slot : slots_) {
        if (!slot || !slot->enabled || slot->image.pixels.empty())
            continue;
        if (slot->blends) {
            const int alpha = slot->item.alpha;
            drawRows(slot->image, slot->item.y, format_, frame, height, stride, [alpha](BYTE& f, BYTE i) {
                // Dividing by 256 rather than 255 keeps this to a shift. For example, alpha 128,
                // frame 200 and item 100 give (200 x 127 + 100 x 128) / 256 = 149.
                f = static_cast<BYTE>((f * (255 - alpha) + i * alpha) / 256);
            });
        } else {
            drawRows(slot->image, slot->item.y, format_, frame, height, stride,
                     [](BYTE& f, BYTE i) { f = i; });
        }
    }
}

} // namespace sorvalo
