#include "carddriver/sim_frames.h"
#include "dsp_fixture.h"
#include "sdk/audio_output.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace cadrivo {
namespace {

using Block = std::vector<std::uint8_t>;
constexpr std::size_t kBlock = carddriver::kAudioBlockSize;

// The simulator's tone, block by block from the first.
std::vector<Block> ToneBlocks(std::size_t count) {
    std::vector<Block> blocks(count, Block(kBlock));
    std::uint64_t phase = 0;
    for (auto& block : blocks) {
        carddriver::PaintToneBlock(block.data(), kBlock, phase);
    }
    return blocks;
}

const Block kSilence(kBlock, 0x82);

// What reached the playback output and the audio consumer. The consumer can hold the reader inside
// a block until it is let go.
class Sink {
public:
    AudioOutputOpener Opener() {
        return [this] {
            struct Output : AudioOutput {
                explicit Output(Sink& s) : sink(s) {}
                bool Write(const std::uint8_t* block, std::size_t size) override {
                    sink.Add(sink.played_, block, size);
                    return true;
                }
                void Drain(int) override {}
                Sink& sink;
            };
            return std::make_unique<Output>(*this);
        };
    }
    CVideoChannel::AudioConsumer Consumer() {
        return [this](const std::uint8_t* record, std::size_t size, bool silence) {
            EXPECT_EQ(silence, Block(record, record + size) == kSilence);
            std::unique_lock lock(mutex_);
            inside_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !hold_; });
            inside_ = false;
            lock.unlock();
            Add(recorded_, record, size);
        };
    }
    void Hold() {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    // Waits until the reader is held inside the consumer.
    bool WaitInside() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return inside_; });
    }
    void LetGo() {
        std::lock_guard lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }
    std::vector<Block> Played() {
        std::lock_guard lock(mutex_);
        return played_;
    }
    std::vector<Block> Recorded() {
        std::lock_guard lock(mutex_);
        return recorded_;
    }

private:
    void Add(std::vector<Block>& into, const std::uint8_t* block, std::size_t size) {
        std::lock_guard lock(mutex_);
        into.emplace_back(block, block + size);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool hold_ = false;
    bool inside_ = false;
    std::vector<Block> played_;
    std::vector<Block> recorded_;
};

class Audio : public DspFixture {
protected:
    void SetUp() override {
        InstallAudioOutputOpener(sink_.Opener());
        UseCard("step = 1\n[card]\nfunctions = 1\n");
        dsp_->AttachAudio(true);
        channel_ = dsp_->Channel(0);
        channel_->SetAudioConsumer(sink_.Consumer());
        Start();
        channel_->Open();
    }
    void TearDown() override {
        DspFixture::TearDown();
        InstallAudioOutputOpener(nullptr);
    }
    std::uint64_t Made() { return driver_->GetStats().audioBlocks; }

    Sink sink_;
    CVideoChannel* channel_ = nullptr;
};

TEST_F(Audio, BlocksArePlayedAndRecordedWithASilenceRecordPerDroppedBlock) {
    const auto tone = ToneBlocks(7);
    EXPECT_TRUE(channel_->AudioOutOpen());
    EXPECT_EQ(channel_->Volume(), 0x3FFF);
    driver_->StepAudio(1, true); // the stream has not started: nothing is made
    EXPECT_EQ(Made(), 0u);

    channel_->SetPlayback(true);
    driver_->StepAudio(2, true);
    EXPECT_EQ(sink_.Played(), (std::vector<Block>{tone[0], tone[1]}));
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
    EXPECT_EQ(sink_.Played(), (std::vector<Block>{tone[0], tone[1], tone[2], tone[6]}));
}

TEST_F(Audio, PlaybackOffKeepsTheStreamForAConsumerAndCloseEndsPlayback) {
    channel_->SetPlayback(true);
    ASSERT_TRUE(channel_->EnableAudioCapture());
    channel_->SetPlayback(false);
    driver_->StepAudio(1, true);
    EXPECT_EQ(sink_.Recorded().size(), 1u);
    EXPECT_TRUE(sink_.Played().empty());

    // Without a consumer, playback off stops the driver's stream.
    channel_->ReleaseAudioCapture();
    channel_->SetPlayback(true);
    driver_->StepAudio(1, true);
    EXPECT_EQ(sink_.Played().size(), 1u);
    channel_->SetPlayback(false);
    driver_->StepAudio(1, true);
    EXPECT_EQ(Made(), 2u);

    // A closed channel plays nothing and has no output.
    channel_->SetPlayback(true);
    channel_->Close();
    EXPECT_FALSE(channel_->AudioOutOpen());
    driver_->StepAudio(1, true);
    EXPECT_EQ(Made(), 3u);
    EXPECT_EQ(sink_.Played().size(), 1u);

    // After a stop the reader starts again with the DSP.
    dsp_->Stop();
    EXPECT_FALSE(dsp_->Audio()->Running());
    dsp_->AttachAudio(true);
    EXPECT_TRUE(dsp_->Audio()->Running());
    channel_->Open();
    channel_->SetPlayback(true);
    driver_->StepAudio(1, true);
    EXPECT_EQ(sink_.Played().size(), 2u);
}

TEST_F(Audio, ChannelsWithoutAudioOrOutputRefuseIt) {
    UseCard("step = 1\n[card]\nfunctions = 1\naudio = 0\n");
    CVideoChannel& channel = *dsp_->Channel(0);
    dsp_->AttachAudio(true); // no audio function: nothing to bind
    EXPECT_FALSE(channel.HasAudio());
    EXPECT_FALSE(channel.EnableAudioCapture());
    channel.SetPlayback(true);
    EXPECT_FALSE(channel.PlaybackOn());

    InstallAudioOutputOpener([] { return nullptr; });
    EXPECT_TRUE(channel.Open()); // opens without playback
    EXPECT_FALSE(channel.AudioOutOpen());
}

} // namespace
} // namespace cadrivo
