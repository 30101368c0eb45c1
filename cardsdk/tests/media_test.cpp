// The recording file, the pre-record memory, the encoder and JPEG files.

#include "jpeg_reader.h"
#include "media/jpeg_file.h"
#include "media/mpeg4_encoder.h"
#include "media/prerecord.h"
#include "media/record_file.h"
#include "vico_reader.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace cadrivo {
namespace {

namespace fs = std::filesystem;

// Each test gets its own per-process temporary folder, created before the test and removed after
// it.
class Media : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("cadrivo-media-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Fills deterministic bytes, seed + 7·i wrapping at 256; seed 0 gives 0, 7, 14, …, 252, then 3.
std::vector<std::uint8_t> Payload(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> p(size);
    for (std::size_t i = 0; i < size; ++i) {
        p[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return p;
}

// `0xFFFFFFFF` sits in word 0, which is not counted; the remaining words XOR as `0x11111111 ^
// 0x22222222 ^ 0x11111111` (word 249) = `0x22222222`, with zeros elsewhere, and byte 1000 is
// ignored.
TEST(FrameChecksum, XorOfTheWordsAfterTheFirst) {
    std::vector<std::uint8_t> payload(1001, 0);
    const std::uint32_t words[] = {0xFFFFFFFF, 0x11111111, 0x22222222};
    std::memcpy(payload.data(), words, sizeof words);
    std::memcpy(payload.data() + 996, &words[1], 4); // the last whole word (249)
    payload[1000] = 0xAB;                            // the last byte stands outside every word
    EXPECT_EQ(vico::FrameChecksum(payload.data(), payload.size()), 0x22222222u);
    const std::uint8_t small[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(vico::FrameChecksum(small, 4), 0u);          // one word: none after it
    // The four bytes 1, 2, 3, 4 are read little-endian.
    EXPECT_EQ(vico::FrameChecksum(small, 3), 0x04030201u); // below 4 bytes: the first word
    // Word 1 is bytes 5 to 8, read little-endian.
    EXPECT_EQ(vico::FrameChecksum(small, 8), 0x08070605u);
}

// An empty file is 40 bytes: "VICO" and 32 zero bytes make the 36-byte header, and "VEND" closes
// it.
TEST_F(Media, AFileOpenedAndClosedHoldsItsHeaderAndVend) {
    CRecordFile file;
    ASSERT_TRUE(file.Open(dir_ / "empty.vico"));
    // A second open while one file is open fails.
    EXPECT_FALSE(file.Open(dir_ / "second.vico"));
    file.Close();
    const auto bytes = ReadFile(dir_ / "empty.vico");
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_TRUE(vico::IsTag(bytes.data(), "VICO"));
    EXPECT_TRUE(std::all_of(bytes.begin() + 4, bytes.begin() + 36, [](auto b) { return b == 0; }));
    EXPECT_TRUE(vico::IsTag(bytes.data() + 36, "VEND"));
    EXPECT_FALSE(file.Open(dir_ / "missing" / "x.vico"));
}

TEST_F(Media, RecordsPassTheBufferInOrderAndCountInTheTotal) {
    CRecordFile file;
    // With no file open, the record is dropped and reported as not written.
    EXPECT_FALSE(file.WriteVideoRecord(nullptr, 0, {})); // no file: dropped
    ASSERT_TRUE(file.Open(dir_ / "r.vico"));
    // The count starts at the 36-byte header.
    std::uint64_t expected = 36;
    // 3 MB of video in records that do not divide the 1 MiB buffer, and an audio record between.
    for (std::uint32_t i = 0; i < 30; ++i) {
        const auto payload = Payload(100000 + i, std::uint8_t(i));
        vico::VideoHeader header;
        header.counter = i;
        header.length = std::uint32_t(payload.size());
        header.checksum = vico::FrameChecksum(payload.data(), payload.size());
        ASSERT_TRUE(file.WriteVideoRecord(payload.data(), payload.size(), header));
        // Each video record adds 108 bytes on top of its payload; the 1000-byte audio record adds
        // 1080 in total.
        expected += 108 + payload.size();
        if (i == 10) {
            const auto pcm = Payload(1000, 9);
            ASSERT_TRUE(file.WriteAudioRecord(pcm.data(), pcm.size(), vico::AudioHeader{}));
            expected += 1080;
        }
        EXPECT_EQ(file.Total(), expected);
    }
    // The segment end adds its 4-byte tag.
    file.EndSegment();
    EXPECT_EQ(file.Total(), expected + 4);
    file.Close();
    const auto records = ReadRecords(dir_ / "r.vico");
    ASSERT_EQ(records.size(), 33u); // 30 video, 1 audio, VEOS, VEND
    // The audio record follows the eleventh video record, so the video record with counter 11
    // moves to index 12.
    EXPECT_EQ(records[11].tag, "VGSM");
    EXPECT_EQ(records[12].video.counter, 11u);
    EXPECT_EQ(records[31].tag, "VEOS");
    EXPECT_EQ(records[32].tag, "VEND");
    for (const auto& r : records) {
        // Video records carry the tag "H264".
        if (r.tag == "H264") {
            EXPECT_EQ(r.video.checksum, vico::FrameChecksum(r.payload.data(), r.payload.size()));
        }
    }
}

// A video record for the pre-record memory.
void AppendVideo(PreRecordMemory& memory, std::uint32_t counter, std::size_t size, bool expectFit = true) {
    const auto payload = Payload(size, std::uint8_t(counter));
    vico::VideoHeader header;
    header.counter = counter;
    header.length = std::uint32_t(size);
    // Every record claims a 40 gap from the previous one.
    header.sincePrevious = 40;
    // `Append` reports whether the record fit in the current half.
    EXPECT_EQ(memory.Append(vico::kVideoTag, &header, sizeof header, payload.data(), size), expectFit);
}

TEST_F(Media, PreRecordHalvesSwapAndFlushWithTheStartGap) {
    PreRecordMemory memory;
    memory.Reset(0);
    // An audio block that happens to hold "H264" comes first: the walk goes by record lengths.
    std::vector<std::uint8_t> pcm(1000, 0x80);
    std::memcpy(pcm.data() + 10, "H264", 4);
    const vico::AudioHeader audio;
    ASSERT_TRUE(memory.Append(vico::kAudioTag, &audio, sizeof audio, pcm.data(), 1000));
    for (std::uint32_t i = 0; i < 5; ++i) {
        AppendVideo(memory, i, 100000);
    }
    AppendVideo(memory, 5, 100000, false); // does not fit: the halves swap, the record is lost
    // The current half becomes half 1, and 1234 becomes its start gap.
    memory.Swap(1234);
    EXPECT_EQ(memory.Current(), 1);
    AppendVideo(memory, 0, 5000);

    CRecordFile file;
    ASSERT_TRUE(file.Open(dir_ / "p.vico"));
    EXPECT_TRUE(memory.WriteTo(file));
    file.Close();
    const auto records = ReadRecords(dir_ / "p.vico");
    ASSERT_EQ(records.size(), 8u); // audio, 5 video of the last half, 1 of the current, VEND
    EXPECT_EQ(records[0].tag, "VGSM");
    // The older half's first record takes that half's start gap, 0 from `Reset`.
    EXPECT_EQ(records[1].video.sincePrevious, 0u); // the first half's start gap
    EXPECT_EQ(records[2].video.sincePrevious, 40u);
    // Index 6 is the 5000-byte record appended after the swap.
    EXPECT_EQ(records[6].video.counter, 0u);
    EXPECT_EQ(records[6].payload.size(), 5000u);

    // The next swap drops the older half; the new current one starts with its gap.
    memory.Swap(99);
    AppendVideo(memory, 0, 100);
    CRecordFile second;
    ASSERT_TRUE(second.Open(dir_ / "q.vico"));
    EXPECT_TRUE(memory.WriteTo(second));
    second.Close();
    const auto again = ReadRecords(dir_ / "q.vico");
    ASSERT_EQ(again.size(), 3u);
    // The half opened by `Swap(1234)` is now the older one, so its first record carries 1234.
    EXPECT_EQ(again[0].video.sincePrevious, 1234u);
    EXPECT_EQ(again[1].payload.size(), 100u);

    memory.Reset(0); // emptied: nothing to write
    CRecordFile third;
    ASSERT_TRUE(third.Open(dir_ / "e.vico"));
    // With nothing to write, `WriteTo` fails and the file stays at its 36-byte header.
    EXPECT_FALSE(memory.WriteTo(third));
    EXPECT_EQ(third.Total(), 36u);
}

// A 352 × 288 YUY2 picture with a box at the given place.
std::vector<std::uint8_t> Picture(int width, int height, int box) {
    std::vector<std::uint8_t> frame(std::size_t(width) * height * 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = x >= box && x < box + 40 && y >= 100 && y < 140;
            frame[(std::size_t(y) * width + x) * 2] = std::uint8_t(inside ? 220 : 16 + (x + y) % 64);
            frame[(std::size_t(y) * width + x) * 2 + 1] = 128;
        }
    }
    return frame;
}

TEST(Encoder, ForcedKeyFramesAndTheRateRule) {
    // With a second argument of 399 the rate stays the same; at 400 it becomes 2250000.
    EXPECT_EQ(Mpeg4Encoder::EffectiveRate(900000, 399), 900000);
    EXPECT_EQ(Mpeg4Encoder::EffectiveRate(900000, 400), 2250000);
    Mpeg4Encoder::InitLibrary();
    Mpeg4Encoder encoder;
    // Before `Open`, encoding yields nothing.
    EXPECT_EQ(encoder.Encode(nullptr, nullptr, 0, false).length, 0); // none yet
    ASSERT_TRUE(encoder.Open(352, 288, 900000));
    EXPECT_EQ(encoder.Rate(), 900000);
    std::vector<std::uint8_t> out(352 * 288 * 2);
    std::vector<bool> keys;
    for (int i = 0; i < 5; ++i) {
        const auto frame = Picture(352, 288, 20 + i * 4);
        // Key frames are forced on frames 0 and 3 while the box moves 4 pixels per frame.
        const auto result = encoder.Encode(frame.data(), out.data(), out.size(), i == 0 || i == 3);
        ASSERT_GT(result.length, 0);
        keys.push_back(result.key);
    }
    EXPECT_EQ(keys, (std::vector<bool>{true, false, false, true, false}));
    // A zero size fails and leaves the encoder closed, even though it was open before.
    EXPECT_FALSE(encoder.Open(0, 0, 900000));
    EXPECT_FALSE(encoder.IsOpen());
}

TEST_F(Media, JpegFilesInColourAndGrey) {
    std::vector<std::uint8_t> rgb(64 * 48 * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200, rgb[i + 1] = 40, rgb[i + 2] = 40; // red
    }
    // Argument 1 selects colour and 0 selects grey; 90 is the quality.
    ASSERT_TRUE(WriteJpegFile(dir_ / "c.jpg", rgb.data(), 64, 48, 1, 90));
    const Decoded colour = DecodeJpeg(dir_ / "c.jpg");
    ASSERT_EQ(colour.width, 64);
    EXPECT_EQ(colour.height, 48);
    ASSERT_EQ(colour.components, 3);
    // The tolerance allows for lossy compression.
    EXPECT_NEAR(colour.pixels[0], 200, 6);
    EXPECT_NEAR(colour.pixels[1], 40, 6);

    ASSERT_TRUE(WriteJpegFile(dir_ / "g.jpg", rgb.data(), 64, 48, 0, 90));
    const Decoded grey = DecodeJpeg(dir_ / "g.jpg");
    ASSERT_EQ(grey.components, 1);
    // Grey follows the 0.299 / 0.587 / 0.114 weights: 59.8 + 23.48 + 4.56 = 87.84, which becomes
    // 87.
    EXPECT_NEAR(grey.pixels[0], int(0.587 * 40 + 0.299 * 200 + 0.114 * 40), 3);

    // A missing folder, null pixels or a zero width each make the write fail.
    EXPECT_FALSE(WriteJpegFile(dir_ / "missing" / "x.jpg", rgb.data(), 64, 48, 1, 90));
    EXPECT_FALSE(WriteJpegFile(dir_ / "n.jpg", nullptr, 64, 48, 1, 90));
    EXPECT_FALSE(WriteJpegFile(dir_ / "z.jpg", rgb.data(), 0, 48, 1, 90));
}

} // namespace
} // namespace cadrivo
