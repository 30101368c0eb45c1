// The receive rule of the weighing windows: what a block of bytes from the scale port does to the
// window's LED.
#pragma once

#include "WeightFrame.h"

#include <optional>
#include <string>
#include <string_view>

namespace hestova {

// The frame fields the service object sets when it opens the scale port.
struct FrameFields {
    int start = 0;
    int length = 0;
    int reversed = 0;
};

class WeightReceiver {
public:
    enum class Action { None, ShowWeight, ReportBadSettings };
    struct Outcome {
        Action action = Action::None;
        std::string weight; // ShowWeight: the LED text
    };

    // Forgets buffered bytes and the reported failure; call when the port is (re)opened.
    void reset();

    // One receive event's bytes, with the line's silences before some of them. `fields` gate the
    // rule: "失败2！" when start or length is not positive, reported once per failure (again only
    // after a reset or valid fields). `cut` is where the weight sits. Only a complete frame whose cut
    // is a whole number of kilograms is shown.
    Outcome receive(std::string_view bytes, const FrameFields& fields, const FrameCut& cut,
                    std::span<const zv::LineGap> gaps = {});

private:
    WeightFrameBuffer buffer_;
    bool failureReported_ = false;
};

} // namespace hestova
