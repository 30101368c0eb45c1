/*
 * Exercises the waveOut calls and Output over the null, WAV-file and ALSA sinks, choosing the
 * back-end with setOutputBackend before each open. WAV tests read the finished file back and check
 * its header sizes and the volume-scaled samples. The fixture resets the back-end choice after
 * every test.
 */
#include "audio/output.h"
#include "audio/wave_out.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>
#include <vector>

using namespace zv::audio;

namespace {

// Builds a self-consistent PCM format: for 2 channels of 16 bits, align is 4 and 44100 samples a
// second give 176400 bytes a second.
WAVEFORMATEX pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The top byte is widened to 32 bits before the shift, because the promoted int would otherwise
// overflow when at[3] is 0x80 or more.
std::uint32_t le32(const std::uint8_t* at) {
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

class WaveOutTest : public testing::Test {
protected:
    void TearDown() override { setOutputBackend(""); }
    // The process id in the name keeps concurrent test runs from sharing one file.
    std::filesystem::path wavPath =
        std::filesystem::temp_directory_path() / ("zv_audio_" + std::to_string(::getpid()) + ".wav");
};

// Polls up to 500 times, 2 ms apart (about one second). The flags are read atomically because the
// output's thread sets DONE.
bool waitDone(WAVEHDR& header) {
    for (int i = 0; i < 500; ++i) {
        if (std::atomic_ref(header.dwFlags).load() & WHDR_DONE)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace

TEST_F(WaveOutTest, BlocksPlayInOrderWithTheVolumeIntoAWavFile) {
    setOutputBackend("wav:" + wavPath.string());
    const WAVEFORMATEX format = pcm(1, 8000, 8); // the capture card's playback format
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The volume must read back exactly as it was set.
    ASSERT_EQ(waveOutSetVolume(out, 0x7FFF), MMSYSERR_NOERROR);
    DWORD volume = 0;
    ASSERT_EQ(waveOutGetVolume(out, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x7FFFu);

    std::vector<char> blocks[2] = {std::vector<char>(1000, char(0xFF)), std::vector<char>(500, char(0x00))};
    WAVEHDR headers[2] = {};
    for (int i = 0; i < 2; ++i) {
        headers[i].lpData = blocks[i].data();
        headers[i].dwBufferLength = static_cast<DWORD>(blocks[i].size());
        // A header must be prepared before it is written; the refused write leaves its flags
        // unchanged.
        EXPECT_EQ(waveOutWrite(out, &headers[i], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
        ASSERT_EQ(waveOutPrepareHeader(out, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(out, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    for (auto& header : headers) {
        ASSERT_TRUE(waitDone(header));
        // Completion clears INQUEUE and keeps PREPARED, and unpreparing then removes only
        // PREPARED.
        EXPECT_EQ(header.dwFlags, WHDR_DONE | WHDR_PREPARED);
        EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(header.dwFlags, WHDR_DONE);
    }
    ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

    const auto file = readFile(wavPath);
    // 44 header bytes followed by both blocks, 1000 + 500 data bytes.
    ASSERT_EQ(file.size(), 44u + 1500u);
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(&file[4]), 36u + 1500u);
    EXPECT_EQ(std::memcmp(&file[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(std::memcmp(&file[20], &format, 16), 0);
    EXPECT_EQ(le32(&file[40]), 1500u);
    // Half volume: 8-bit samples scale around their 128 midpoint.
    EXPECT_EQ(file[44], 128 + 127 * 0x7FFF / 0xFFFF);
    // 0x00 lies 128 below the midpoint: 128 * 0x7FFF / 0xFFFF truncates to 63, so the sample
    // becomes 65.
    EXPECT_EQ(file[44 + 1000], 128 - 128 * 0x7FFF / 0xFFFF);
    std::filesystem::remove(wavPath);
}

TEST_F(WaveOutTest, StereoVolumeScalesEachChannelByItsWord) {
    setOutputBackend("wav:" + wavPath.string());
    const WAVEFORMATEX format = pcm(2, 44100, 16);
    auto output = Output::open(format);
    ASSERT_TRUE(output);
    // The low word is the left volume and the high word the right. With interleaved frames, the
    // left samples 1000 and 2000 go silent, while the right samples -1000 and 3000 pass unchanged.
    output->setVolume(0xFFFF0000); // left silent, right full
    const std::int16_t frames[4] = {1000, -1000, 2000, 3000};
    output->write({reinterpret_cast<const std::uint8_t*>(frames), sizeof frames});
    // Drain waits for the block to play, and reset destroys the output so that the file is
    // complete before it is read.
    output->drain();
    output.reset();
    const auto file = readFile(wavPath);
    ASSERT_EQ(file.size(), 44u + sizeof frames);
    std::int16_t played[4];
    std::memcpy(played, &file[44], sizeof played);
    EXPECT_EQ(played[0], 0);
    EXPECT_EQ(played[1], -1000);
    EXPECT_EQ(played[2], 0);
    EXPECT_EQ(played[3], 3000);
    std::filesystem::remove(wavPath);
}

TEST_F(WaveOutTest, NullSinkPlaysInRealTimeAndResetReturnsTheQueue) {
    setOutputBackend("null");
    const WAVEFORMATEX format = pcm(1, 8000, 16); // 16000 bytes a second
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<char> data(1600); // 100 ms
    WAVEHDR headers[4] = {};
    const auto start = std::chrono::steady_clock::now();
    for (auto& header : headers) {
        header.lpData = data.data();
        header.dwBufferLength = 1600;
        waveOutPrepareHeader(out, &header, sizeof header);
        ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
    }
    // Header 3 is still queued, so writing it again, unpreparing it and closing the device are all
    // refused.
    EXPECT_EQ(waveOutWrite(out, &headers[3], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(out, &headers[3], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(out), WAVERR_STILLPLAYING);
    // Headers 0 and 1 play back to back on the null sink's running clock, so header 1 finishes
    // about 200 ms after the start. The bounds leave room for scheduling.
    ASSERT_TRUE(waitDone(headers[1]));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(190));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000));

    // After reset, all four headers are done and nothing is counted as queued, so the first close
    // succeeds. The second close names a handle that is no longer registered.
    ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    for (auto& header : headers)
        EXPECT_EQ(header.dwFlags, WHDR_DONE | WHDR_PREPARED);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, OpenRefusesWhatItCannotPlay) {
    setOutputBackend("null");
    HWAVEOUT out = nullptr;
    const WAVEFORMATEX good = pcm(1, 8000, 8);
    WAVEFORMATEX adpcm = good;
    adpcm.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    WAVEFORMATEX badAlign = good;
    badAlign.nBlockAlign = 2;
    WAVEFORMATEX noRate = pcm(1, 0, 8);
    // ADPCM is not PCM, an align of 2 contradicts 1 channel of 8 bits, and a zero rate is
    // inconsistent.
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &adpcm, 0, 0, 0), WAVERR_BADFORMAT);
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &badAlign, 0, 0, 0), WAVERR_BADFORMAT);
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &noRate, 0, 0, 0), WAVERR_BADFORMAT);
    EXPECT_EQ(waveOutOpen(&out, 3, &good, 0, 0, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, nullptr, 0, 0, 0), MMSYSERR_INVALPARAM);
    // A format query needs no handle pointer and opens nothing.
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &good, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    setOutputBackend("wav:/nonexistent-folder/out.wav");
    // The path cannot be created, so the output cannot open.
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &good, 0, 0, 0), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveOutSetVolume(nullptr, 0), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, AlsaPlaysThroughItsNullDevice) {
    const WAVEFORMATEX format = pcm(2, 48000, 16);
    // The skip covers systems whose alsa-lib has no null PCM.
    auto sink = openAlsaSink(format, "null");
    if (!sink)
        GTEST_SKIP() << "alsa-lib has no null PCM here";
    Output output(format, std::move(sink));
    // 48000 frames a second of 4 bytes each make 192000 bytes, a tenth of which is 19200.
    std::vector<std::uint8_t> block(19200); // 100 ms
    output.write(block);
    output.write(block);
    output.drain();
    EXPECT_EQ(output.queuedBlocks(), 0u);
    EXPECT_FALSE(openAlsaSink(format, "no-such-pcm"));
}
