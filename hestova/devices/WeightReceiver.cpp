/*
 * Applies the receive rule to each block: invalid start or length fields empty the buffer and
 * yield one bad-settings report, otherwise the newest frame's cut is shown only when it reads as a
 * whole-kilogram weight.
 */
#include "WeightReceiver.h"

namespace hestova {

void WeightReceiver::reset() {
    buffer_.clear();
    failureReported_ = false;
}

WeightReceiver::Outcome WeightReceiver::receive(std::string_view bytes, const FrameFields& fields,
                                                const FrameCut& cut, std::span<const zv::LineGap> gaps) {
    if (fields.start < 1 || fields.length < 1) {
        // Bytes buffered under bad settings never join a later frame.
        buffer_.clear();
        if (failureReported_)
            return {};
        failureReported_ = true;
        return {Action::ReportBadSettings, {}};
    }
    failureReported_ = false; // a later failure is a new one
    buffer_.append(bytes, gaps);
    auto weight = buffer_.takeNewest(cut, fields.reversed > 0);
    if (!weight || !isWeightText(*weight))
        return {};
    return {Action::ShowWeight, std::move(*weight)};
}

} // namespace hestova
