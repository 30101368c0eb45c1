/*
 * Drives one xvidcore encoder through handle_. Open creates it with a single-pass rate-control
 * plugin at the effective rate. Encode turns one YUY2 frame into bitstream bytes and reports
 * whether it became a key frame. Close destroys the encoder, and without an open handle Encode
 * answers an empty Result.
 */
#include "media/mpeg4_encoder.h"

#include <xvid.h>

namespace cadrivo {

namespace {

// The version of the structures this code fills.
constexpr int kStructVersion = 0x10202;
// Advanced Simple Profile, level 5 (xvid.h names levels up to 4 only).
constexpr int kProfileAsp5 = 0xF5;
// At 25 frames a second, this gives a key frame at least every 2.4 seconds.
constexpr int kKeyInterval = 60;
constexpr int kFrameRate = 25;
constexpr int kMotionFlags = 0x454; // square search, half-pel refinement 16 and 8, extended search

} // namespace

void Mpeg4Encoder::InitLibrary() {
    xvid_gbl_init_t init{};
    init.version = kStructVersion;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
}

bool Mpeg4Encoder::Open(int width, int height, int rate) {
    // Any earlier encoder is destroyed first, so a failed Open leaves none.
    Close();
    xvid_plugin_single_t single{};
    single.version = kStructVersion;
    // E.g. 1,000,000 at width 720 becomes 2,500,000; at width 352 it stays 1,000,000.
    single.bitrate = EffectiveRate(rate, width);
    xvid_enc_plugin_t plugin{xvid_plugin_single, &single};

    xvid_enc_create_t create{};
    create.version = kStructVersion;
    create.profile = kProfileAsp5;
    create.width = width;
    create.height = height;
    create.num_plugins = 1;
    create.plugins = &plugin;
    create.fincr = 1;
    create.fbase = kFrameRate;
    create.max_key_interval = kKeyInterval;
    create.bquant_ratio = 150;
    create.bquant_offset = 100;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0 || create.handle == nullptr) {
        return false;
    }
    handle_ = create.handle;
    width_ = width;
    height_ = height;
    // This is the effective rate, not the one passed in.
    rate_ = single.bitrate;
    return true;
}

void Mpeg4Encoder::Close() {
    if (handle_ != nullptr) {
        xvid_encore(handle_, XVID_ENC_DESTROY, nullptr, nullptr);
        handle_ = nullptr;
    }
}

Mpeg4Encoder::Result Mpeg4Encoder::Encode(const std::uint8_t* frame, std::uint8_t* output,
                                          std::size_t capacity, bool forceKey) {
    if (handle_ == nullptr) {
        return {};
    }
    xvid_enc_frame_t f{};
    f.version = kStructVersion;
    f.vol_flags = XVID_VOL_MPEGQUANT;
    f.vop_flags = XVID_VOP_INTER4V;
    f.motion = kMotionFlags;
    f.input.csp = XVID_CSP_YUY2;
    f.input.plane[0] = const_cast<std::uint8_t*>(frame);
    f.input.stride[0] = width_ * 2;
    // A forced key frame is an intra VOP; otherwise the encoder chooses the frame type.
    f.type = forceKey ? XVID_TYPE_IVOP : XVID_TYPE_AUTO;
    f.bitstream = output;
    f.length = static_cast<int>(capacity);
    xvid_enc_stats_t stats{};
    stats.version = kStructVersion;
    const int written = xvid_encore(handle_, XVID_ENC_ENCODE, &f, &stats);
    if (written <= 0) {
        return {};
    }
    // Uses the stats length when it is positive, else the call's byte count.
    return {stats.length > 0 ? stats.length : written, (f.out_flags & XVID_KEYFRAME) != 0};
}

} // namespace cadrivo
