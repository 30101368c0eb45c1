// Recording, pre-recording, snapshots and frames through the exports, over the simulated card.

#include "encoded_frames.h"
#include "host_fixture.h"
#include "jpeg_reader.h"
#include "sdk/card_list.h"
#include "test_clock.h"
#include "vico_reader.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace cadrivo {
namespace {

using namespace status;
namespace fs = std::filesystem;

// A host with one channel (352 × 288) whose encoded frames are counted.
class Recording : public HostFixture {
protected:
    void SetUp() override {
        // A directory per test process, removed with everything in it in TearDown.
        dir_ = fs::temp_directory_path() / ("cadrivo-record-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        UseCards("[card]\nfunctions = 1\n");
        Bring();
        ASSERT_EQ(OpenChannel(0), kOk);
        channel_ = g_DspList[0]->Channel(0);
        // The channel's encoded frames are counted from here on; Step drives the simulated card
        // through that counter.
        encoded_.Watch(*channel_);
    }
    void TearDown() override {
        HostFixture::TearDown();
        fs::remove_all(dir_);
    }
    void Step(int frames) { encoded_.Step(*driver_, frames); }
    std::string Path(const char* name) { return (dir_ / name).string(); }
    static std::vector<std::string> TagsOf(const std::vector<VicoRecord>& records) {
        std::vector<std::string> tags;
        for (const auto& r : records) {
            tags.push_back(r.tag);
        }
        return tags;
    }

    fs::path dir_;
    CVideoChannel* channel_ = nullptr;
    EncodedFrames encoded_;
};

using Tags = std::vector<std::string>;

TEST_F(Recording, OneKeyFrameBetweenHeaderAndEnd) {
    // A second file cannot be opened while one is open, and 36 bytes come before the first record.
    ASSERT_EQ(OpenRecordingFile(0, Path("one.vico").c_str()), kOk);
    EXPECT_EQ(OpenRecordingFile(0, Path("two.vico").c_str()), kRecordingRefused);
    EXPECT_EQ(GetRecordingFilePos(0), 36);
    ASSERT_EQ(StartRecord(0, 0), kOk);
    EXPECT_EQ(StartRecord(0, 0), kRecordingRefused);
    Step(1);
    // A video record here is 108 bytes plus its payload, so the payload length is what remains
    // after 36 + 108.
    const int length = GetRecordingFilePos(0) - 36 - 108;
    ASSERT_GT(length, 0);
    EXPECT_EQ(StopRecord(0), kOk);
    // Stopping adds the 4-byte VEOS and closing adds the 4-byte VEND, which makes the file 36 +
    // 108 + length + 8 bytes.
    EXPECT_EQ(GetRecordingFilePos(0), 36 + 108 + length + 4);
    EXPECT_EQ(CloseRecordingFile(0), kOk);

    const auto records = ReadRecords(dir_ / "one.vico");
    ASSERT_EQ(TagsOf(records), (Tags{"H264", "VEOS", "VEND"}));
    const vico::VideoHeader& h = records[0].video;
    EXPECT_EQ(h.counter, 0u);
    EXPECT_EQ(h.key, 2);
    EXPECT_EQ(h.length, std::uint32_t(length));
    EXPECT_EQ(h.checksum, vico::FrameChecksum(records[0].payload.data(), records[0].payload.size()));
    EXPECT_EQ(h.width, 352);
    EXPECT_EQ(h.height, 288);
    EXPECT_EQ(h.skipAndStandard, 0);
    EXPECT_EQ(fs::file_size(dir_ / "one.vico"), std::uintmax_t(36 + 108 + length + 8));
}

TEST_F(Recording, AudioRecordsJoinTheFile) {
    ASSERT_EQ(OpenRecordingFile(0, Path("a.vico").c_str()), kOk);
    // Audio is on (second argument 1). Two audio blocks between the frames give counters 0 and
    // 1000 at 8000 samples a second, and the video counter goes on to 1.
    ASSERT_EQ(StartRecord(0, 1), kOk);
    Step(1);
    driver_->StepAudio(2, true);
    Step(1);
    CloseRecordingFile(0);
    const auto records = ReadRecords(dir_ / "a.vico");
    ASSERT_EQ(TagsOf(records), (Tags{"H264", "VGSM", "VGSM", "H264", "VEOS", "VEND"}));
    EXPECT_EQ(records[1].audio.counter, 0u);
    EXPECT_EQ(records[2].audio.counter, 1000u);
    EXPECT_EQ(records[2].audio.samplesPerSecond, 8000u);
    EXPECT_EQ(records[3].video.counter, 1u);
}

TEST_F(Recording, PreRecordedFramesLeadTheRecording) {
    ASSERT_EQ(OpenRecordingFile(0, Path("p.vico").c_str()), kOk);
    EXPECT_EQ(StopPreRecording(0), kRecordingRefused);
    ASSERT_EQ(StartPreRecording(0, 0), kOk);
    EXPECT_EQ(StartPreRecording(0, 0), kRecordingRefused);
    Step(3);
    // The three pre-recorded frames stay in memory. The push writes them with counters 0 to 2, and
    // the next frame follows with 3.
    EXPECT_EQ(GetRecordingFilePos(0), 36); // still in memory
    ASSERT_EQ(PushinPreRecordingData(0), kOk);
    Step(1);
    EXPECT_EQ(StartRecord(0, 0), kRecordingRefused); // already recording
    CloseRecordingFile(0);
    const auto records = ReadRecords(dir_ / "p.vico");
    ASSERT_EQ(TagsOf(records), (Tags{"H264", "H264", "H264", "H264", "VEOS", "VEND"}));
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].video.counter, i);
    }
    EXPECT_EQ(records[0].video.key, 2);
    EXPECT_EQ(records[0].video.sincePrevious, 0u); // no recording stopped before
}

// Pushing again, while recording or after a stop, writes none of the footage twice and keeps the
// recording's counters and audio.
TEST_F(Recording, PreRecordedFootageReachesTheFileOnce) {
    ASSERT_EQ(OpenRecordingFile(0, Path("once.vico").c_str()), kOk);
    ASSERT_EQ(StartPreRecording(0, 1), kOk);
    // The first push writes both pre-recorded frames and the recording goes on. The second push,
    // during recording, and the third, after StopRecord, add none of them again; the frame after
    // the stop starts a new recording at counter 0.
    Step(2);
    ASSERT_EQ(PushinPreRecordingData(0), kOk);
    Step(1);
    ASSERT_EQ(PushinPreRecordingData(0), kOk);
    Step(1);
    driver_->StepAudio(1, true);
    StopRecord(0);
    ASSERT_EQ(PushinPreRecordingData(0), kOk);
    Step(1);
    CloseRecordingFile(0);
    const auto records = ReadRecords(dir_ / "once.vico");
    ASSERT_EQ(TagsOf(records),
              (Tags{"H264", "H264", "H264", "H264", "VGSM", "VEOS", "H264", "VEOS", "VEND"}));
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].video.counter, i);
    }
    EXPECT_EQ(records[6].video.counter, 0u); // a new recording
    EXPECT_EQ(records[6].video.key, 2);
}

// A full half hands over to the other: a key frame and counters from 0 begin it, and its start gap is
// the time since the last StopRecord; the flush writes the older half first with its gap.
TEST_F(Recording, AFullPreRecordHalfHandsOverToTheOther) {
    // Test time for the recording: the first StopRecord happens at tick 1000.
    TestClock clock;
    ASSERT_EQ(OpenRecordingFile(0, Path("halves.vico").c_str()), kOk);
    ASSERT_EQ(StartRecord(0, 0), kOk);
    Step(1);
    StopRecord(0); // at 1000
    clock.tick = 1500;
    ASSERT_EQ(StartPreRecording(0, 1), kOk);
    Step(1);
    // 1080-byte audio records: 490 fill a half once (its gap 3000), 490 more the other (gap 5000).
    for (const std::uint32_t tick : {4000u, 6000u}) {
        clock.tick = tick;
        for (int i = 0; i < 490; ++i) {
            driver_->StepAudio(1, true);
        }
        Step(1);
    }
    ASSERT_EQ(PushinPreRecordingData(0), kOk);
    Step(1);
    CloseRecordingFile(0);
    std::vector<vico::VideoHeader> video;
    for (const auto& r : ReadRecords(dir_ / "halves.vico")) {
        if (r.tag == "H264") {
            video.push_back(r.video);
        }
    }
    // The recording's frame, then the two halves' (older first) and the recording after the flush.
    ASSERT_EQ(video.size(), 4u);
    // video[1] starts the older half with its gap of 3000; video[2] starts the newer half, again a
    // key frame at counter 0, and video[3] continues its counter.
    EXPECT_EQ(video[1].counter, 0u);
    EXPECT_EQ(video[1].key, 2);
    EXPECT_EQ(video[1].sincePrevious, 3000u);
    EXPECT_EQ(video[2].counter, 0u);
    EXPECT_EQ(video[2].key, 2);
    EXPECT_EQ(video[3].counter, 1u);
}

TEST_F(Recording, AChannelWithoutAnEncoderAnswersSix) {
    ReleaseResourceEx();
    // With height 287 the channel gets no encoder, and both OpenChannel and SetMP4Parameters
    // answer kNoEncoder.
    ASSERT_EQ(InitializeResourceEx(nullptr, 352, 287, 0, 0), kOk); // odd heights do not encode
    ASSERT_EQ(StartDsp(60, 8), kOk);
    // Channels are counted before opening; an open before the count answers 7 (see
    // processes_test).
    GetTotalChannels();
    EXPECT_EQ(OpenChannel(0), kNoEncoder);
    EXPECT_EQ(SetMP4Parameters(0, 4), kNoEncoder);
}

TEST_F(Recording, PreRecordingEndsARecordingAndLeavesNothingOnceStopped) {
    ASSERT_EQ(OpenRecordingFile(0, Path("s.vico").c_str()), kOk);
    ASSERT_EQ(StartRecord(0, 0), kOk);
    Step(1);
    const int afterFirst = GetRecordingFilePos(0);
    ASSERT_EQ(StartPreRecording(0, 0), kOk); // the recording's segment ends first
    EXPECT_EQ(GetRecordingFilePos(0), afterFirst + 4);
    Step(2);
    ASSERT_EQ(StopPreRecording(0), kOk);
    ASSERT_EQ(PushinPreRecordingData(0), kOk); // nothing of the stopped pre-recording
    EXPECT_EQ(GetRecordingFilePos(0), afterFirst + 4);
    Step(1);
    CloseRecordingFile(0);
    const auto records = ReadRecords(dir_ / "s.vico");
    ASSERT_EQ(TagsOf(records), (Tags{"H264", "VEOS", "H264", "VEOS", "VEND"}));
    EXPECT_EQ(records[2].video.counter, 0u);
    EXPECT_EQ(records[2].video.key, 2);
}

TEST_F(Recording, QualityCodesChooseTheRate) {
    EXPECT_EQ(SetMP4Parameters(0, 5), kOk);
    EXPECT_EQ(channel_->EncoderRate(), 900000);
    struct Case {
        int code, rate;
    } cases[] = {{4, 1100000}, {6, 700000}, {7, 600000}, {8, 500000}, {0, 900000}};
    for (const auto& c : cases) {
        EXPECT_EQ(SetMP4Parameters(0, c.code), kOk);
        EXPECT_EQ(channel_->EncoderRate(), c.rate) << c.code;
    }
    // 400 wide or more: the rate control gets 5 / 2 of the rate.
    ReleaseResourceEx();
    ASSERT_EQ(InitializeResourceEx(nullptr, 400, 288, 0, 0), kOk);
    ASSERT_EQ(StartDsp(60, 8), kOk);
    GetTotalChannels();
    ASSERT_EQ(OpenChannel(0), kOk);
    // At width 400 the default rate of 900000 becomes 900000 × 5 / 2 = 2250000.
    EXPECT_EQ(g_DspList[0]->Channel(0)->EncoderRate(), 2250000);
}

TEST_F(Recording, SnapshotsAndFramesAfterTheFirstFrame) {
    std::vector<std::uint8_t> frame(352 * 288 * 3, 0xAA);
    EXPECT_EQ(SnapPicture(0, Path("none.jpg").c_str()), kSnapshotFailed);
    // Before the first frame, the snapshot fails and FetchVideoFrame still answers the frame's
    // size but leaves the buffer untouched (all 0xAA).
    EXPECT_EQ(FetchVideoFrame(0, frame.data()), 352 * 288 * 3);
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](auto b) { return b == 0xAA; }));
    driver_->StepFrames(1, true);
    ASSERT_EQ(SnapPicture(0, Path("snap.jpg").c_str()), kOk);
    const Decoded picture = DecodeJpeg(dir_ / "snap.jpg");
    EXPECT_EQ(picture.width, 352);
    EXPECT_EQ(picture.height, 288);
    EXPECT_EQ(picture.components, 3);
    // The snapshot fails when its directory does not exist; an unknown channel answers −1 below.
    EXPECT_EQ(SnapPicture(0, Path("missing/snap.jpg").c_str()), kSnapshotFailed);
    EXPECT_EQ(FetchVideoFrame(0, frame.data()), 352 * 288 * 3);
    // Colour bars: the snapshot (R, G, B) and the frame (B, G, R) agree in the middle of a bar.
    const std::size_t at = (144 * 352 + 20) * 3;
    EXPECT_NEAR(frame[at], picture.pixels[at + 2], 12);
    EXPECT_NEAR(frame[at + 2], picture.pixels[at], 12);
    EXPECT_EQ(FetchVideoFrame(99, frame.data()), -1);
}

// Output of a command, or empty when it fails.
std::string Output(const std::string& command) {
    std::string out;
    // A command that exits non-zero gets "failed: " in front of its output, so no comparison with
    // the expected text can pass; if popen fails, the result is empty.
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        if (pclose(pipe) != 0) {
            out = "failed: " + out;
        }
    }
    return out;
}

TEST_F(Recording, FiveSecondsThatOutsidePlayersDecode) {
    ASSERT_EQ(OpenRecordingFile(0, Path("five.vico").c_str()), kOk);
    ASSERT_EQ(StartRecord(0, 1), kOk);
    // That makes 125 frames and 8 × 5 = 40 audio blocks; at 1000 samples a block (the counter step
    // seen above) and 8000 a second, the audio lasts exactly 5 s.
    for (int i = 0; i < 125; ++i) { // 25 frames and 8 audio blocks a second
        Step(1);
        if (i % 25 < 8) {
            driver_->StepAudio(1, true);
        }
    }
    CloseRecordingFile(0);
    const std::string tool = VICO_TOOL;
    EXPECT_NE(Output(tool + " check " + Path("five.vico"))
                  .find("125 video records, 40 audio records, 1 recordings, no problems"),
              std::string::npos);
    ASSERT_EQ(
        Output(tool + " extract " + Path("five.vico") + " " + Path("five.m4v") + " " + Path("five.wav")), "");
    EXPECT_EQ(Output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                     "stream=codec_name,nb_read_frames,width "
                     "-of csv=p=0 " +
                     Path("five.m4v")),
              "mpeg4,352,125\n");
    EXPECT_EQ(
        Output("ffprobe -v error -show_entries stream=sample_rate,duration -of csv=p=0 " + Path("five.wav")),
        "8000,5.000000\n");

    // A damaged record is found.
    auto bytes = ReadFile(dir_ / "five.vico");
    // The offset 36 + 4 + 104 is past the first record's 4-byte tag and 104-byte header, so this
    // flips the payload's eleventh byte.
    bytes[36 + 4 + 104 + 10] ^= 0xFF;
    std::ofstream(dir_ / "bad.vico", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_NE(Output(tool + " check " + Path("bad.vico")).find("checksum differs"), std::string::npos);
}

} // namespace
} // namespace cadrivo
