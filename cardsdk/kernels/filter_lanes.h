#pragma once

// The temporal filter's arithmetic over vectors of 128-bit lanes, for the lane types of the kernels that
// include it (each in a source of its own instruction set).

#include "kernels/frame_job.h"

#include <cstddef>
#include <cstdint>

namespace cadrivo {
namespace {

constexpr std::uint32_t kStrength = 64;
constexpr std::uint32_t kMultiplier = (kStrength / 2 + 65536) / kStrength; // 1024
constexpr std::uint32_t kFastLimit = 78643;                                // 1.2 in 16.16
// The sums below which a strength is the scaled sum, and below which it is 65534.
constexpr short kScaledBelow = 65536 / kMultiplier;
constexpr short kCappedBelow = (kFastLimit + kMultiplier - 1) / kMultiplier;
// A strength s · 1024 takes (d · s · 1024) >> 16 = (d · s) >> 6 of a distance d.
static_assert(kMultiplier == 1024 && kScaledBelow == 64);

// Two groups a lane, as the filter does each group (the variants' byte-saturated sums fall in the same
// class as the whole sums): a byte at distance d from the reference moves
// toward its own value by a step that depends on its group's sum of differences s: d·s / 64 below 64
// (d ≤ s, so the product fits 16 bits), d − 1 from 64 to 76, d from 77 on; at least 1 when d > 0.
// Even and odd bytes are multiplied in the low and high halves of 16-bit lanes. The result also goes
// to keep with Keep.
template <typename L, bool Keep>
void FilterGroups(const std::uint8_t* c, const std::uint8_t* r, std::uint8_t* out, std::uint8_t* keep) {
    const auto cv = L::Load(c);
    const auto rv = L::Load(r);
    const auto sad = L::Sad(cv, rv); // 16-bit lanes 0 and 4 of each lane
    const auto high = L::MaxU8(cv, rv);
    const auto diff = L::Sub8(high, L::MinU8(cv, rv));
    const auto weight = L::SpreadWords(L::Min16(sad, L::Set16(kScaledBelow)));
    const auto even = L::ShiftRight16(L::MulLow16(L::And(diff, L::Set16(0x00FF)), weight), 6);
    const auto odd = L::ShiftRight16(L::MulLow16(L::ShiftRight16(diff, 8), weight), 6);
    const auto one = L::MinU8(diff, L::Set8(1));
    const auto scaled = L::MaxU8(L::Or(even, L::ShiftLeft16(odd, 8)), one);
    const auto capped = L::SpreadWords(
        L::AndNot(L::Less16(sad, L::Set16(kScaledBelow)), L::Less16(sad, L::Set16(kCappedBelow))));
    const auto step = L::Sub8(scaled, L::And(capped, L::MinU8(L::SubSat8(diff, L::Set8(1)), L::Set8(1))));
    const auto above = L::Equal8(high, cv); // c ≥ r: r + step, else r − step
    const auto result = L::Or(L::And(above, L::Add8(rv, step)), L::AndNot(above, L::Sub8(rv, step)));
    L::Store(out, result);
    if constexpr (Keep) {
        L::Store(keep, result);
    }
}

// The whole vectors of one line's length bytes; answers the bytes filtered.
template <typename L, bool Keep>
std::size_t FilterVectors(const std::uint8_t* c, const std::uint8_t* r, std::uint8_t* out, std::uint8_t* keep,
                          std::size_t length) {
    std::size_t at = 0;
    for (; at + L::kBytes <= length; at += L::kBytes) {
        FilterGroups<L, Keep>(c + at, r + at, out + at, Keep ? keep + at : nullptr);
    }
    return at;
}

} // namespace

// The extended-MMX variant's whole 32-byte vectors of one line (AVX2); answers the bytes filtered.
std::size_t FilterLineAvx2(const std::uint8_t* c, const std::uint8_t* r, std::uint8_t* out,
                           std::uint8_t* keep, std::size_t length);

} // namespace cadrivo
