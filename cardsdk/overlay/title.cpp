/*
 * Prepares the channel title. CutTitle trims the GBK text to kTitleBytes, and MakeTitleBitmap
 * draws it outlined onto black. It then converts the 24-bit picture to YUY2 words, which
 * DrawOverlay blits with the black as key.
 */
#include "overlay/title.h"

#include "gdi/text.h"
#include "kernels/frame_job.h"

namespace cadrivo {

namespace {

const zv::gdi::COLORREF kOutlineColour = zv::gdi::Rgb(0x20, 0x20, 0x20);
const zv::gdi::COLORREF kFaceColour = zv::gdi::Rgb(0xFF, 0xFF, 0xFF);

} // namespace

// Stops at the first NUL. A byte of 0x81 or more counts as two bytes unless it is the last one.
// For example, 15 ASCII bytes followed by a two-byte character give next = 17, which is above 16,
// so 15 bytes are kept.
std::string CutTitle(const std::string& gbkText) {
    std::size_t end = 0;
    while (end < gbkText.size() && gbkText[end] != '\0') {
        const bool lead = static_cast<std::uint8_t>(gbkText[end]) >= 0x81;
        const std::size_t next = end + (lead && end + 1 < gbkText.size() ? 2 : 1);
        if (next > kTitleBytes) {
            break;
        }
        end = next;
    }
    return gbkText.substr(0, end);
}

bool MakeTitleBitmap(const std::string& gbkText, TitleBitmap& bitmap) {
    constexpr int w = TitleBitmap::kWidth, h = TitleBitmap::kHeight;
    const zv::gdi::Font font{"fixedsys", 24, 8};
    zv::gdi::Bitmap24 picture(w, h); // black
    // Four copies at the diagonals around the face's (1, 1) origin form the dark outline, and the
    // face is drawn last on top of them.
    static constexpr int kOffsets[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    for (const auto& at : kOffsets) {
        zv::gdi::DrawText(picture, at[0], at[1], font, gbkText, kOutlineColour);
    }
    zv::gdi::DrawText(picture, 1, 1, font, gbkText, kFaceColour);
    if (picture.empty()) {
        return false;
    }
    // Top line first, red, green, blue.
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* from = picture.line(y);
        std::uint8_t* to = rgb.data() + std::size_t(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            // Picture lines hold blue, green, red, so bytes 0 and 2 are swapped for the converter.
            to[x * 3] = from[x * 3 + 2];
            to[x * 3 + 1] = from[x * 3 + 1];
            to[x * 3 + 2] = from[x * 3];
        }
    }
    std::vector<std::uint16_t> words(std::size_t(w) * h);
    Rgb24ToYuy2(rgb.data(), reinterpret_cast<std::uint8_t*>(words.data()), w, h);
    bitmap.words = std::move(words);
    return true;
}

} // namespace cadrivo
