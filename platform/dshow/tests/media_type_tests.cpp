/*
 * Checks the media type wrapper: copies carry their own format block but compare equal by content,
 * handed-out types round-trip, partial matching ignores unset fields, and format blocks are valid
 * only when long enough and holding sane dimensions. The last test pins the byte offsets and
 * identifiers that other code reads directly.
 */
#include "dshow/interfaces.h"
#include "dshow/media_type.h"

#include <gtest/gtest.h>

using namespace zv::dshow;

namespace {

// Builds a YUY2 video type with a 16-bit bitmap header; formatSize sets how many bytes of the
// header struct go into the format block, so a value below sizeof(VIDEOINFOHEADER) yields a
// truncated block.
CMediaType videoType(LONG width, LONG height, ULONG formatSize = sizeof(VIDEOINFOHEADER)) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_YUY2);
    type.SetFormatType(&FORMAT_VideoInfo);
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = 400000;
    // A negative height is the top-down row order the validity cases accept; width must be
    // positive.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 16, fourcc("YUY2"), 0, 0, 0, 0, 0};
    type.SetFormat(reinterpret_cast<const BYTE*>(&info), formatSize);
    return type;
}

TEST(MediaType, CopiesOwnTheirFormatBlock) {
    CMediaType original = videoType(720, 576);
    CMediaType copy = original;
    // Different block addresses prove the copy has its own buffer, while == still holds because it
    // compares contents; writing 704 into the copy then breaks equality and leaves the original at
    // 720.
    ASSERT_NE(copy.Format(), original.Format());
    EXPECT_TRUE(copy == original);
    bitmapHeader(copy)->biWidth = 704;
    EXPECT_FALSE(copy == original);
    EXPECT_EQ(bitmapHeader(original)->biWidth, 720);
    EXPECT_EQ(averageTimePerFrame(original), 400000);

    // The heap type from CreateMediaType is freed with DeleteMediaType, not FreeMediaType, since
    // the struct itself is allocated too.
    AM_MEDIA_TYPE* handedOut = CreateMediaType(&original);
    ASSERT_NE(handedOut, nullptr);
    EXPECT_TRUE(CMediaType(*handedOut) == original);
    DeleteMediaType(handedOut);

    // A type with only the major type set matches anything of that major type; once a subtype is
    // set it must equal the original's YUY2.
    CMediaType partial(&MEDIATYPE_Video);
    EXPECT_TRUE(original.MatchesPartial(&partial));
    partial.SetSubtype(&MEDIASUBTYPE_RGB24);
    EXPECT_FALSE(original.MatchesPartial(&partial));
}

TEST(MediaType, ShortOrEmptyFormatsAreInvalid) {
    CMediaType wave(&MEDIATYPE_Audio);
    wave.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    wave.SetFormat(reinterpret_cast<const BYTE*>(&pcm), sizeof pcm);
    CMediaType stretchedWave = wave;
    // The block is still only sizeof pcm long, so cbSize 2 asks for two bytes past its end and the
    // type must be rejected.
    reinterpret_cast<WAVEFORMATEX*>(stretchedWave.Format())->cbSize = 2; // claims bytes it lacks

    struct Case {
        const char* what;
        CMediaType type;
        bool valid;
    };
    // With bmiHeader at offset 48, a 60-byte block ends 12 bytes into the bitmap header.
    const Case cases[] = {
        {"PAL", videoType(720, 576), true},
        {"top-down rows", videoType(720, -576), true},
        {"zero width", videoType(0, 576), false},
        {"negative width", videoType(-720, 576), false},
        {"zero height", videoType(720, 0), false},
        {"block short of the bitmap header", videoType(720, 576, 60), false},
        {"PCM", wave, true},
        {"wave extra bytes missing", stretchedWave, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasValidFormat(c.type), c.valid) << c.what;
}

TEST(Layout, FormatBlocksKeepTheirOffsets) {
    // The headers are read by byte offset across library boundaries.
    EXPECT_EQ(offsetof(VIDEOINFOHEADER, bmiHeader), 48u);
    // dwInterlaceFlags sits where VIDEOINFOHEADER's bitmap header would start, so the two layouts
    // differ from byte 48 on.
    EXPECT_EQ(offsetof(VIDEOINFOHEADER2, bmiHeader), 72u);
    EXPECT_EQ(offsetof(VIDEOINFOHEADER2, dwInterlaceFlags), 48u);
    EXPECT_EQ(offsetof(WAVEFORMATEX, cbSize), 16u);
    EXPECT_EQ(MEDIASUBTYPE_YUY2, guidLiteral("{32595559-0000-0010-8000-00AA00389B71}"));
    EXPECT_EQ(MEDIASUBTYPE_XVID.Data1, 0x44495658u);
}

} // namespace
