#include "overlay/title.h"

#include "kernels/frame_job.h"
#include "overlay/title_text.h"

#include <atomic>

namespace cadrivo {

namespace {

std::atomic<TitleTextRenderer*> installed{nullptr};

constexpr std::uint32_t kOutlineColour = 0x202020;
constexpr std::uint32_t kFaceColour = 0xFFFFFF;

} // namespace

void SetTitleTextRenderer(TitleTextRenderer* renderer) {
    installed.store(renderer);
}

TitleTextRenderer* InstalledTitleTextRenderer() {
    return installed.load();
}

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
    TitleTextRenderer* renderer = installed.load();
    if (renderer == nullptr) {
        return false;
    }
    constexpr int w = TitleBitmap::kWidth, h = TitleBitmap::kHeight;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3, 0);
    static constexpr int kOffsets[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    for (const auto& at : kOffsets) {
        if (!renderer->DrawText(rgb.data(), w, h, at[0], at[1], gbkText, kOutlineColour)) {
            return false;
        }
    }
    if (!renderer->DrawText(rgb.data(), w, h, 1, 1, gbkText, kFaceColour)) {
        return false;
    }
    std::vector<std::uint16_t> words(std::size_t(w) * h);
    Rgb24ToYuy2(rgb.data(), reinterpret_cast<std::uint8_t*>(words.data()), w, h);
    bitmap.words = std::move(words);
    return true;
}

} // namespace cadrivo
