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
constexpr int kMultiplierShift = 10;
static_assert(kMultiplier == 1u << kMultiplierShift);
// The sums below which a strength is the scaled sum, and below which it is 65534.
constexpr short kScaledBelow = 65536 / kMultiplier;
constexpr short kCappedBelow = (kFastLimit + kMultiplier - 1) / kMultiplier;

// The strengths of the groups of each lane from their sums of absolute differences (16-bit lanes 0 and
// 4), spread over the 16-bit lanes of their bytes: 0-3 for the first group, 4-7 for the second. full
// is all ones in the lanes of a group whose strength is 65535 (its bytes take their own values).
template <KernelVariant Variant, typename L>
typename L::V Strengths(typename L::V sad, typename L::V& full) {
    if constexpr (Variant != KernelVariant::Isse) {
        sad = L::Min16(sad, L::Set16(255));
    }
    const auto scaled = L::Less16(sad, L::Set16(kScaledBelow));
    const auto near = L::Less16(sad, L::Set16(kCappedBelow));
    const auto capped = L::Or(L::Set16(-2), L::AndNot(near, L::Set16(1)));
    const auto k = L::Or(L::And(scaled, L::ShiftLeft16(sad, kMultiplierShift)), L::AndNot(scaled, capped));
    full = L::SpreadWords(L::Xor(near, L::Set16(-1)));
    return L::SpreadWords(k);
}

// The steps of one group's 8 bytes (16-bit lanes) for strength k.
template <typename L>
typename L::V Steps(typename L::V diff, typename L::V k, typename L::V full) {
    const auto one = L::Min16(diff, L::Set16(1));
    // k = 65535 takes the whole distance, which the high half of the product misses by one.
    const auto step = L::Add16(L::MulHigh16(diff, k), L::And(full, one));
    return L::Max16(step, one);
}

// Two groups a lane, as the filter does each group; the result also goes to keep with Keep.
template <KernelVariant Variant, typename L, bool Keep>
void FilterGroups(const std::uint8_t* c, const std::uint8_t* r, std::uint8_t* out, std::uint8_t* keep) {
    const auto cv = L::Load(c);
    const auto rv = L::Load(r);
    typename L::V full;
    const auto k = Strengths<Variant, L>(L::Sad(cv, rv), full);
    const auto high = L::MaxU8(cv, rv);
    const auto diff = L::Sub8(high, L::MinU8(cv, rv));
    const auto step = L::Pack(Steps<L>(L::LowBytes(diff), L::LowHalf(k), L::LowHalf(full)),
                              Steps<L>(L::HighBytes(diff), L::HighHalf(k), L::HighHalf(full)));
    const auto above = L::Equal8(high, cv); // c ≥ r: r + step, else r − step
    const auto result = L::Or(L::And(above, L::Add8(rv, step)), L::AndNot(above, L::Sub8(rv, step)));
    L::Store(out, result);
    if constexpr (Keep) {
        L::Store(keep, result);
    }
}

// The whole vectors of one line's length bytes; answers the bytes filtered.
template <KernelVariant Variant, typename L, bool Keep>
std::size_t FilterVectors(const std::uint8_t* c, const std::uint8_t* r, std::uint8_t* out, std::uint8_t* keep,
                          std::size_t length) {
    std::size_t at = 0;
    for (; at + L::kBytes <= length; at += L::kBytes) {
        FilterGroups<Variant, L, Keep>(c + at, r + at, out + at, Keep ? keep + at : nullptr);
    }
    return at;
}

} // namespace

// The extended-MMX variant's whole 32-byte vectors of one line (AVX2); answers the bytes filtered.
std::size_t FilterLineAvx2(const std::uint8_t* c, const std::uint8_t* r, std::uint8_t* out,
                           std::uint8_t* keep, std::size_t length);

} // namespace cadrivo
