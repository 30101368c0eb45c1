#include "sdk/video_channel.h"

namespace cadrivo {
namespace {

std::uint32_t MaskOf(int bits) {
    return static_cast<std::uint32_t>((std::uint64_t{1} << (static_cast<unsigned>(bits) % 32)) - 1);
}

} // namespace

void CVideoChannel::Attach(int number, int width, int height, std::uint32_t standard) {
    number_ = number;
    width_ = width;
    height_ = height;
    standard_ = standard;
}

void CVideoChannel::SetSkipDegree(int degree) {
    if (degree < 0) {
        return;
    }
    std::uint32_t mask = MaskOf(degree);
    if (reducedRate_) {
        mask = degree == 0 ? 0 : MaskOf(degree - 1);
    }
    skipMask_.store(mask, std::memory_order_relaxed);
}

} // namespace cadrivo
