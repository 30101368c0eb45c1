#include "audio/output.h"
#include "audio_blocks.h"
#include "dsp_fixture.h"
#include "testing/wait_scale.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace cadrivo {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t kBlock = carddriver::kAudioBlockSize;

const Block kSilence(kBlock, 0x82);

// What reached the audio consumer, which can hold the reader inside a block until it is let go.
class Sink {
public:
    CVideoChannel::AudioConsumer Consumer() {
        return [this](const std::uint8_t* record, std::size_t size, bool silence) {
            EXPECT_EQ(silence, Block(record, record + size) == kSilence);
            std::unique_lock lock(mutex_);
            inside_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !hold_; });
            inside_ = false;
            recorded_.emplace_back(record, record + size);
        };
    }
    void Hold() {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    // Waits until the reader is held inside the consumer.
    bool WaitInside() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, zv::scaledWait(std::chrono::seconds(5)), [&] { return inside_; });
    }
    void LetGo() {
        std::lock_guard lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }
    std::vector<Block> Recorded() {
        std::lock_guard lock(mutex_);
        return recorded_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool hold_ = false;
    bool inside_ = false;
    std::vector<Block> recorded_;
};

// Playback goes to WAV files.
class Audio : public DspFixture {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("cadrivo-audio-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        PlayInto("played.wav");
        UseCard("step = 1\n[card]\nfunctions = 1\n");
        dsp_->AttachAudio(true);
        channel_ = dsp_->Channel(0);
        channel_->SetAudioConsumer(sink_.Consumer());
        Start();
        channel_->Open();
    }
    void TearDown() override {
        DspFixture::TearDown();
        zv::audio::setOutputBackend("");
        fs::remove_all(dir_);
    }
    // The file that outputs opened from now on write.
    void PlayInto(const std::string& name) { zv::audio::setOutputBackend("wav:" + (dir_ / name).string()); }
    std::vector<Block> Played(const std::string& name = "played.wav") {
        return WavBlocks(dir_ / name, kBlock);
    }
    std::uint64_t Made() { return driver_->GetStats().audioBlocks; }

    fs::path dir_;
    Sink sink_;
    CVideoChannel* channel_ = nullptr;
};

TEST_F(Audio, BlocksArePlayedAndRecordedWithASilenceRecordPerDroppedBlock) {
    const auto tone = ToneBlocks(7, kBlock);
    EXPECT_TRUE(channel_->AudioOutOpen());
    EXPECT_EQ(channel_->Volume(), 0x3FFF);
    driver_->StepAudio(1, true); // the stream has not started: nothing is made
    EXPECT_EQ(Made(), 0u);

    channel_->SetPlayback(true);
    driver_->StepAudio(2, true);
    EXPECT_TRUE(sink_.Recorded().empty()); // nobody wants the audio yet

    // The reader is held inside block 3; blocks 4 to 6 come meanwhile and are dropped.
    ASSERT_TRUE(channel_->EnableAudioCapture());
    sink_.Hold();
    driver_->StepAudio(1);
    ASSERT_TRUE(sink_.WaitInside());
    driver_->StepAudio(3);
    sink_.LetGo();
    driver_->StepAudio(1, true);
    EXPECT_EQ(driver_->GetStats().lostAudioBlocks, 3u);
    EXPECT_EQ(sink_.Recorded(), (std::vector<Block>{tone[2], kSilence, kSilence, kSilence, tone[6]}));
    channel_->Close();
    EXPECT_EQ(Played(), (std::vector<Block>{tone[0], tone[1], tone[2], tone[6]}));
}

TEST_F(Audio, PlaybackOffKeepsTheStreamForAConsumerAndCloseEndsPlayback) {
    const auto tone = ToneBlocks(4, kBlock);
    channel_->SetPlayback(true);
    ASSERT_TRUE(channel_->EnableAudioCapture());
    channel_->SetPlayback(false);
    driver_->StepAudio(1, true);
    EXPECT_EQ(sink_.Recorded(), std::vector<Block>{tone[0]});

    // Without a consumer, playback off stops the driver's stream.
    channel_->ReleaseAudioCapture();
    channel_->SetPlayback(true);
    driver_->StepAudio(1, true);
    channel_->SetPlayback(false);
    driver_->StepAudio(1, true);
    EXPECT_EQ(Made(), 2u);

    // A closed channel plays nothing and has no output.
    channel_->SetPlayback(true);
    channel_->Close();
    EXPECT_FALSE(channel_->AudioOutOpen());
    driver_->StepAudio(1, true);
    EXPECT_EQ(Made(), 3u);
    EXPECT_EQ(Played(), std::vector<Block>{tone[1]});

    // After a stop the reader starts again with the DSP.
    dsp_->Stop();
    EXPECT_FALSE(dsp_->Audio()->Running());
    dsp_->AttachAudio(true);
    EXPECT_TRUE(dsp_->Audio()->Running());
    PlayInto("again.wav");
    channel_->Open();
    channel_->SetPlayback(true);
    driver_->StepAudio(1, true);
    channel_->Close();
    EXPECT_EQ(Played("again.wav"), std::vector<Block>{tone[3]});
}

TEST_F(Audio, ChannelsWithoutAudioOrOutputRefuseIt) {
    UseCard("step = 1\n[card]\nfunctions = 1\naudio = 0\n");
    CVideoChannel& channel = *dsp_->Channel(0);
    dsp_->AttachAudio(true); // no audio function: nothing to bind
    EXPECT_FALSE(channel.HasAudio());
    EXPECT_FALSE(channel.EnableAudioCapture());
    channel.SetPlayback(true);
    EXPECT_FALSE(channel.PlaybackOn());

    zv::audio::setOutputBackend("wav:" + (dir_ / "no-such-folder" / "x.wav").string());
    EXPECT_TRUE(channel.Open()); // opens without playback
    EXPECT_FALSE(channel.AudioOutOpen());
}

} // namespace
} // namespace cadrivo
