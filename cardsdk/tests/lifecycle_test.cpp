/*
 * Drives the SDK's exported calls in the required order against simulated cards: `UseCards` picks
 * the card configuration, then `InitializeResourceEx`, `StartDsp` and `GetTotalChannels`, channel
 * calls, `StopDsp` and `ReleaseResourceEx`. `driver_->Inspect` reads back what reached the
 * simulated driver, using paths of the form bus/0/function. The channel total is shared state that
 * outlives a single test, so the first test relies on running first. Forked children check that
 * only one process can hold the cards and that a killed holder frees them.
 */
#include "audio_blocks.h"
#include "host_fixture.h"
#include "testing/child_process.h"
#include "testing/wait_scale.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <vector>

namespace cadrivo {
namespace {

// How long a forked child may take before it fails the test.
const std::chrono::milliseconds kChildLimit = zv::scaledWait(std::chrono::milliseconds(60000));

using namespace status;

using Lifecycle = HostFixture;

// First in the file: the shared total channel count is still 0 here.
TEST_F(Lifecycle, CodesFollowTheCallOrder) {
    UseCards("[card]\n");
    std::uint8_t block[8] = {};
    // Before initialisation the lifecycle calls answer `kNotInitialised`, but `SetChannelParams`
    // answers `kBadChannel`: its channel is checked against the shared total, which is still 0.
    EXPECT_EQ(ReleaseResourceEx(), kNotInitialised);
    EXPECT_EQ(StartDsp(60, 8), kNotInitialised);
    EXPECT_EQ(StopDsp(), kNotInitialised);
    EXPECT_EQ(GetTotalChannels(), 0);
    EXPECT_EQ(SetRealtimeDegree(0, 1), kNotInitialised);
    EXPECT_EQ(SetChannelParams(0, block), kBadChannel);
    EXPECT_EQ(GetSDKVersion(), 1330);

    // The last argument is handed back unchanged by `GetCadrivoDWORD`.
    ASSERT_EQ(InitializeResourceEx(nullptr, 352, 288, 0x21, 77), kOk);
    EXPECT_EQ(GetCadrivoDWORD(), 77);
    EXPECT_EQ(GetTotalCards(), 1);
    EXPECT_EQ(GetTotalChannels(), 0);
    // Initialisation alone counts no channels, so channel 0 is still out of range.
    EXPECT_EQ(SetRealtimeDegree(0, 1), kBadChannel);
    ASSERT_EQ(StartDsp(60, 8), kOk);
    EXPECT_EQ(SetRealtimeDegree(0, 1), kBadChannel); // not counted yet
    EXPECT_EQ(SetChannelParams(0, block), kBadChannel);
    // Asking for the total is what counts the channels, so from here channel 3 passes the range
    // check.
    EXPECT_EQ(GetTotalChannels(), 4);
    // A second start is accepted and does not count the channels twice.
    EXPECT_EQ(StartDsp(60, 8), kOk);
    EXPECT_EQ(GetTotalChannels(), 4);
    EXPECT_EQ(SetRealtimeDegree(3, 2), kOk);
    // A negative degree is refused for a valid channel, while channel 4 is one past the last of 0
    // to 3.
    EXPECT_EQ(SetRealtimeDegree(3, -1), kRefused);
    EXPECT_EQ(SetRealtimeDegree(4, 0), kBadChannel);
    EXPECT_EQ(driver_->Inspect("cardsim:video/1/0/0").init.standard, 1u);

    EXPECT_EQ(StopDsp(), kOk);
    // Stopping twice is accepted both times.
    EXPECT_EQ(StopDsp(), kOk);
    EXPECT_EQ(GetTotalChannels(), 0);
    EXPECT_EQ(SetRealtimeDegree(3, 1), kOk); // the shared total keeps its value
    EXPECT_EQ(ReleaseResourceEx(), kOk);
    // Release works once; the second call finds nothing initialised.
    EXPECT_EQ(ReleaseResourceEx(), kNotInitialised);
    EXPECT_EQ(SetRealtimeDegree(3, 1), kNotInitialised);

    // A zero width or a negative height is refused.
    EXPECT_EQ(InitializeResourceEx(nullptr, 0, 288, 0, 0), kRefused);
    EXPECT_EQ(InitializeResourceEx(nullptr, 352, -1, 0, 0), kRefused);
    UseCards("[card]\nfunctions = 1\nlocation_fails = 0\n");
    // This card configuration fails with its own code rather than a refusal.
    EXPECT_EQ(InitializeResourceEx(nullptr, 352, 288, 0, 0), kNoVideoFunction);
    UseCards("[card]\n");
    // A plain card initialises again, so none of the refused or failed attempts left the cards
    // held.
    EXPECT_EQ(InitializeResourceEx(nullptr, 352, 288, 0, 0), kOk);
}

TEST_F(Lifecycle, MediaExportsGuardTheirArguments) {
    UseCards("[card]\n");
    // Sized for 352 × 288 at three bytes a pixel.
    std::vector<std::uint8_t> frame(352 * 288 * 3);
    CadrivoRect rect{0, 0, 10, 10};
    // Not initialised: each export's answer.
    EXPECT_EQ(VideoIsLost(0), 1);
    EXPECT_EQ(FetchVideoFrame(0, frame.data()), -1);
    EXPECT_EQ(GetRecordingFilePos(0), 0);
    EXPECT_EQ(InsideStrm(0, 1, 1), 0);
    EXPECT_EQ(StartPreview(0, &rect), kNotInitialised);
    EXPECT_EQ(StartRecord(0, 0), kNotInitialised);
    EXPECT_EQ(SnapPicture(0, "x.jpg"), kNotInitialised);
    EXPECT_EQ(StartMotionDetection(0, 5), kNotInitialised);
    EXPECT_EQ(RegisterMessageNotifyHWND(nullptr, WM_MOTION_DETECTED), kNotInitialised);
    EXPECT_EQ(SetDateFormat(2), kNotInitialised);
    EXPECT_EQ(ExclusivePreviewStop(), kNotInitialised);
    ASSERT_EQ(InitializeResourceEx(nullptr, 352, 288, 0, 0), kOk);
    ASSERT_EQ(StartDsp(60, 8), kOk);
    ASSERT_EQ(GetTotalChannels(), 4);
    // After initialisation, a message number other than `WM_MOTION_DETECTED` is refused.
    EXPECT_EQ(RegisterMessageNotifyHWND(nullptr, 1027), kRefused);
    EXPECT_EQ(VideoIsLost(0), 0);
    // Left equals right, so the rectangle has zero width.
    const CadrivoRect empty{10, 0, 10, 10};
    EXPECT_EQ(StartPreview(0, &empty), kEmptyRect);
    EXPECT_EQ(SetVideoSize(0, &empty), kEmptyRect);
    EXPECT_EQ(StartPreview(0, nullptr), kOk); // no rectangle yet: nothing is drawn
    EXPECT_EQ(SetVideoSize(0, &rect), kOk);
    CadrivoRect got{};
    EXPECT_EQ(GetVideoSize(0, &got), kOk);
    EXPECT_EQ(got.right, 10);
    // x = 10 lies on the right edge of the 0, 0, 10, 10 rectangle set above, and it still counts
    // as inside.
    EXPECT_EQ(InsideStrm(0, 10, 9), 1);
    // Mode 2 is accepted and mode 3 is refused.
    EXPECT_EQ(ShowRecordingStatus(0, 3), kRefused);
    EXPECT_EQ(ShowRecordingStatus(0, 2), kOk);
    // The title: empty or missing refused; the caller's text is read, never cut in place.
    char title[] = "ABCDEFGHIJKLMNOPQRST";
    char nothing[] = "";
    EXPECT_EQ(PushTitleInCapture(0, 1, nullptr, 0), kEmptyTitle);
    EXPECT_EQ(PushTitleInCapture(0, 1, nothing, 0), kEmptyTitle);
    EXPECT_EQ(PushTitleInCapture(0, 1, title, 0), kOk);
    EXPECT_STREQ(title, "ABCDEFGHIJKLMNOPQRST");
    // Recording-state refusals.
    EXPECT_EQ(OpenRecordingFile(0, "/nonexistent/folder/x.vico"), kRecordingRefused);
    EXPECT_EQ(StopPreRecording(0), kRecordingRefused);
    // A snapshot into a missing folder gives its own failure code, not a refusal.
    EXPECT_EQ(SnapPicture(0, "/nonexistent/folder/x.jpg"), kSnapshotFailed);
}

TEST_F(Lifecycle, OneInitialisingProcessAndACrashedHolderFreesTheCard) {
    UseCards("[card]\n");
    ASSERT_EQ(InitializeResourceEx(nullptr, 352, 288, 0, 0), kOk);
    // While this process holds the cards, a second initialisation is refused.
    EXPECT_EQ(InitializeResourceEx(nullptr, 352, 288, 0, 0), kRefused);
    ASSERT_EQ(StartDsp(60, 8), kOk);
    ASSERT_EQ(GetTotalChannels(), 4);

    // A forked child holds nothing: it cannot initialise and is not initialised.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child is refused because the parent holds the cards, yet it is not initialised
        // itself.
        const bool ok = InitializeResourceEx(nullptr, 352, 288, 0, 0) == kRefused &&
                        SetRealtimeDegree(0, 1) == kNotInitialised && StartDsp(60, 8) == kNotInitialised;
        // `_exit` ends the child without running the test framework's teardown or atexit handlers.
        _exit(ok ? 0 : 1);
    }
    // An empty result means the child did not end within the limit.
    const std::optional<int> status = zv::testing::waitForChild(child, kChildLimit);
    ASSERT_TRUE(status) << "the forked child did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // Released so that the next child can take the cards.
    ASSERT_EQ(ReleaseResourceEx(), kOk);

    // A holder killed while it holds the card.
    int ready[2];
    // The pipe lets the child report its result while it goes on holding the cards.
    ASSERT_EQ(pipe(ready), 0);
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char answer = InitializeResourceEx(nullptr, 352, 288, 0, 0) == kOk ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        // The child waits here, holding the cards, until the parent kills it.
        pause();
        _exit(0);
    }
    char answer = 0;
    pollfd answered{ready[0], POLLIN, 0};
    // The test waits up to `kChildLimit` milliseconds for the answer byte; a timeout or an error
    // fails the test.
    if (poll(&answered, 1, static_cast<int>(kChildLimit.count())) != 1) {
        zv::testing::waitForChild(child, std::chrono::milliseconds(0));
        FAIL() << "the holder never answered";
    }
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    // The parent is refused while the child holds the cards.
    EXPECT_EQ(InitializeResourceEx(nullptr, 352, 288, 0, 0), kRefused);
    // `SIGKILL` gives the child no chance to release, so the final initialisation shows that the
    // holder's death alone frees the cards.
    kill(child, SIGKILL);
    ASSERT_TRUE(zv::testing::waitForChild(child, kChildLimit));
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(InitializeResourceEx(nullptr, 352, 288, 0, 0), kOk);
}

TEST_F(Lifecycle, CardsAreAssembledAndNumbered) {
    struct Case {
        const char* name;
        const char* config;
        int cards;
        int channels;
    } cases[] = {
        {"one card", "[card]\n", 1, 4},
        {"DSPs before the first head are skipped", "[card]\nbus = 1\nlocation_fails = 0\n[card]\nbus = 2\n",
         1, 4},
        {"a foreign chip is dropped", "[card]\nforeign_chip = 2\n", 1, 4},
        {"two cards", "[card]\nbus = 2\n[card]\nbus = 1\nfunctions = 2\n", 2, 8},
        {"two model-27 cards", "[card]\nmodel = 27\n[card]\nbus = 2\nmodel = 28\n", 2, 16},
    };
    // Each case releases before the next one so that it starts from a fresh configuration;
    // `Bring`'s result is compared as the channel count.
    for (const auto& c : cases) {
        UseCards(c.config);
        EXPECT_EQ(Bring(), c.channels) << c.name;
        EXPECT_EQ(GetTotalCards(), c.cards) << c.name;
        // The result is ignored so that a failed case does not stop the loop.
        ReleaseResourceEx();
    }

    // The second model-27 card numbers from 8: channel 9 is slot 1 of its first DSP.
    UseCards("[card]\nmodel = 27\n[card]\nbus = 2\nmodel = 27\n");
    ASSERT_EQ(Bring(), 16);
    const std::uint32_t colour = 0xC0FFEE;
    EXPECT_EQ(SetVideoColor(9, &colour), kOk);
    // The second card starts at channel 8, so 9 − 8 = 1; with two channels per DSP, 1 / 2 gives
    // DSP 0 and 1 % 2 gives slot 1, so only `colour[1]` changes.
    EXPECT_EQ(driver_->Inspect("cardsim:video/2/0/0").colour[1], colour);
    EXPECT_EQ(driver_->Inspect("cardsim:video/2/0/0").colour[0], 0u);
    std::uint32_t back = 0;
    // The read-back takes the same slot.
    EXPECT_EQ(GetVideoColor(9, &back), kOk);
    EXPECT_EQ(back, colour);
}

TEST_F(Lifecycle, ConfigurationAreaChoosesModelAndInputs) {
    // Inputs 3, 2, 1, 0 for DSPs 0..3.
    const char* config = "[card]\nmodel = 27\ninput_word = 0x1B\n[card]\nbus = 2\ninput_word = 0x1B\n";
    UseCards(config);
    EXPECT_EQ(Bring(501), 8); // a length above 500 keeps the defaults: one channel, input 0
    // With the defaults, the second card's four DSPs all stay on input 0.
    for (int fn = 0; fn < 4; ++fn) {
        EXPECT_EQ(driver_->Inspect("cardsim:video/2/0/" + std::to_string(fn)).input, 0u);
    }
    ReleaseResourceEx();

    UseCards(config);
    // This time the model and inputs are taken from the configuration: 8 channels on the model-27
    // card plus 4 on the other give 12.
    EXPECT_EQ(Bring(60), 12);
    for (std::uint32_t fn = 0; fn < 4; ++fn) {
        // `0x1B` split into two-bit fields from the lowest gives 3, 2, 1, 0 for DSPs 0 to 3.
        EXPECT_EQ(driver_->Inspect("cardsim:video/2/0/" + std::to_string(fn)).input, 3 - fn);
        EXPECT_EQ(driver_->Inspect("cardsim:video/1/0/" + std::to_string(fn)).input, 0u); // two-channel
    }
}

TEST_F(Lifecycle, ChannelParametersReachTheDriver) {
    // The first read-back differs from what was written.
    UseCards("[card]\nreadback_differs = once\n");
    ASSERT_EQ(Bring(60, 8), 4);
    const std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Four channels of 8 bytes fill the 32-byte area, and channel 1 lands at offset 8.
    EXPECT_EQ(SetChannelParams(1, block), kOk);
    const auto area = driver_->Inspect("cardsim:video/1/0/0").params;
    EXPECT_EQ(area.length, 32u);
    EXPECT_EQ(std::memcmp(area.data + 8, block, 8), 0);
    EXPECT_EQ(driver_->GetStats().paramWrites, 2u); // the differing read-back writes once more
    std::uint8_t out[8] = {};
    EXPECT_EQ(GetChannelParams(1, out), kOk);
    EXPECT_EQ(std::memcmp(out, block, 8), 0);
    // Channel 0 was never written, so it reads zeros.
    EXPECT_EQ(GetChannelParams(0, out), kOk);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(SetChannelParams(1, nullptr), kRefused);
    EXPECT_EQ(StopDsp(), kOk);
    // Stopping writes the block once more.
    EXPECT_EQ(driver_->GetStats().paramWrites, 3u);
    // After the stop, parameters are refused as not started.
    EXPECT_EQ(SetChannelParams(1, block), kNotStarted);
    ReleaseResourceEx();

    // Two model-27 cards: channels 0 to 7 on the first, 8 to 15 on the second; the two channels of a
    // DSP share its block.
    UseCards("[card]\nmodel = 27\n[card]\nbus = 2\nmodel = 27\n");
    ASSERT_EQ(Bring(60, 8), 16);
    const struct {
        std::uint32_t channel;
        int card;
        int dsp;
    } cases[] = {{4, 0, 2}, {7, 0, 3}, {9, 1, 0}, {15, 1, 3}};
    std::uint8_t expected[2][32] = {};
    for (const auto& c : cases) {
        std::uint8_t mine[8];
        // Filling with channel + 1 makes each case's bytes distinct.
        std::memset(mine, static_cast<int>(c.channel + 1), sizeof mine);
        EXPECT_EQ(SetChannelParams(c.channel, mine), kOk) << c.channel;
        std::memcpy(expected[c.card] + 8 * c.dsp, mine, sizeof mine);
        // `^ 1` flips the lowest bit, which gives the DSP's other channel: 4 ↔ 5 and 9 ↔ 8.
        EXPECT_EQ(GetChannelParams(c.channel ^ 1, out), kOk) << c.channel;
        EXPECT_EQ(std::memcmp(out, mine, 8), 0) << c.channel << " and its DSP's other channel";
    }
    for (int card = 0; card < 2; ++card) {
        // The whole 32-byte area is compared, so DSPs that were never written must still be zero.
        const auto area = driver_->Inspect("cardsim:video/" + std::to_string(card + 1) + "/0/0").params;
        EXPECT_EQ(std::memcmp(area.data, expected[card], 32), 0) << "card " << card;
    }
    ReleaseResourceEx();

    // A zero, negative or 126-byte size still starts four channels, but every parameter call is
    // refused.
    for (int size : {0, -4, 126}) {
        UseCards("[card]\n");
        ASSERT_EQ(Bring(60, size), 4);
        EXPECT_EQ(SetChannelParams(0, block), kRefused) << size;
        EXPECT_EQ(GetChannelParams(0, out), kRefused) << size;
        ReleaseResourceEx();
    }
}

TEST_F(Lifecycle, ExclusivePreviewAsksEachOneChannelDspForFullSizeFrames) {
    // A default card has four one-channel DSPs and the model-27 card has 8 channels, giving 12.
    UseCards("[card]\n[card]\nbus = 2\nmodel = 27\n");
    ASSERT_EQ(Bring(), 12);
    const auto fullSize = [&](int bus, int function) {
        return driver_->Inspect("cardsim:video/" + std::to_string(bus) + "/0/" + std::to_string(function))
            .fullSize;
    };
    // Channels 0 and 2 are functions 0 and 2 on bus 1; channel 5 is 5 − 4 = 1 on the second card,
    // which is its two-channel DSP 0.
    EXPECT_EQ(ExclusivePreviewStart(0), kOk);
    EXPECT_EQ(ExclusivePreviewStart(2), kOk);
    EXPECT_EQ(ExclusivePreviewStart(5), kOk) << "a two-channel DSP has no full-size frames";
    EXPECT_TRUE(fullSize(1, 0)) << "another channel's start leaves the first one's frames";
    EXPECT_FALSE(fullSize(1, 1));
    EXPECT_TRUE(fullSize(1, 2));
    EXPECT_FALSE(fullSize(2, 0));
    // Stopping clears full-size frames on every DSP of the first card.
    EXPECT_EQ(ExclusivePreviewStop(), kOk);
    for (int function = 0; function < 4; ++function)
        EXPECT_FALSE(fullSize(1, function)) << function;
}

TEST_F(Lifecycle, AudioVolumeNeedsAnOpenChannel) {
    // In this configuration channel 0 has audio and channel 1 has none, as the later comment says.
    UseCards("[card]\naudio_mask = 0x1\n");
    int volume = 0;
    ASSERT_EQ(InitializeResourceEx(nullptr, 352, 288, 0, 0), kOk);
    ASSERT_EQ(StartDsp(60, 8), kOk);
    ASSERT_EQ(GetTotalChannels(), 4);
    // Volume needs an open channel even after the DSPs have started.
    EXPECT_EQ(GetAudioVolume(0, &volume), kAudioNotOpen);
    EXPECT_EQ(SetAudioVolume(0, 5), kAudioNotOpen);
    // Render can be enabled before the channel is opened.
    EXPECT_EQ(EnableAudioRender(0, 1), kOk);
    ASSERT_EQ(OpenChannel(0), kOk);
    EXPECT_EQ(GetAudioVolume(0, &volume), kOk);
    // An opened channel starts at volume `0x3FFF`.
    EXPECT_EQ(volume, 0x3FFF);
    EXPECT_EQ(SetAudioVolume(0, 0x1234), kOk);
    EXPECT_EQ(GetAudioVolume(0, &volume), kOk);
    EXPECT_EQ(volume, 0x1234);
    EXPECT_EQ(GetAudioVolume(0, nullptr), kRefused);
    EXPECT_EQ(EnableAudioRender(0, 0), kOk);
    // Channel 4 lies past the last of the four channels.
    EXPECT_EQ(EnableAudioRender(4, 1), kBadChannel);

    // A channel without audio opens its output too; playback just never starts.
    ASSERT_EQ(OpenChannel(1), kOk);
    EXPECT_EQ(EnableAudioRender(1, 1), kOk);
    EXPECT_EQ(GetAudioVolume(1, &volume), kOk);

    EXPECT_EQ(CloseChannel(0), kOk);
    // Once closed, the channel answers as before it was opened.
    EXPECT_EQ(GetAudioVolume(0, &volume), kAudioNotOpen);
    EXPECT_EQ(StopDsp(), kOk);
    EXPECT_EQ(ReleaseResourceEx(), kOk);
    // After release, the initialisation check answers before the open-channel check.
    EXPECT_EQ(SetAudioVolume(0, 1), kNotInitialised);
}

TEST_F(Lifecycle, ChannelAudioPlaysIntoTheOutputUntilTheDspsStop) {
    namespace fs = std::filesystem;
    // The process id keeps the folder apart from other runs.
    const fs::path dir = fs::temp_directory_path() / ("cadrivo-play-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const auto playInto = [&](const char* name) {
        // `ZV_AUDIO_OUTPUT` names a WAV file sink, and each run below writes to the path set
        // before it started.
        setenv("ZV_AUDIO_OUTPUT", ("wav:" + (dir / name).string()).c_str(), 1);
    };
    playInto("first.wav");
    UseCards("[card]\naudio_mask = 0x1\n");
    ASSERT_EQ(Bring(), 4);
    ASSERT_EQ(OpenChannel(0), kOk);
    ASSERT_EQ(OpenChannel(1), kOk);
    EXPECT_EQ(EnableAudioRender(1, 1), kOk); // no audio on the second DSP
    EXPECT_EQ(EnableAudioRender(0, 1), kOk);
    // The simulated driver supplies three audio blocks.
    driver_->StepAudio(3, true);
    EXPECT_EQ(StopDsp(), kOk);   // closes the channels
    // After the stop no further block reaches the output, so the totals stay at 3 with none lost.
    driver_->StepAudio(1, true); // the stream has ended
    EXPECT_EQ(driver_->GetStats().audioBlocks, 3u);
    EXPECT_EQ(driver_->GetStats().lostAudioBlocks, 0u);

    // Started again, the reader runs and a reopened channel plays.
    playInto("second.wav");
    ASSERT_EQ(StartDsp(60, 8), kOk);
    ASSERT_EQ(OpenChannel(0), kOk);
    EXPECT_EQ(EnableAudioRender(0, 1), kOk);
    driver_->StepAudio(2, true);
    EXPECT_EQ(CloseChannel(0), kOk);
    // Reset so that later tests write nothing into this folder.
    setenv("ZV_AUDIO_OUTPUT", "null", 1);

    // Five tone blocks continue across the restart: the first file holds blocks 0 to 2 and the
    // second holds 3 and 4.
    const auto tone = ToneBlocks(5, 1000);
    EXPECT_EQ(WavBlocks(dir / "first.wav", 1000), (std::vector<Block>{tone[0], tone[1], tone[2]}));
    EXPECT_EQ(WavBlocks(dir / "second.wav", 1000), (std::vector<Block>{tone[3], tone[4]}));
    std::ifstream wav(dir / "first.wav", std::ios::binary);
    char header[44] = {};
    wav.read(header, sizeof header);
    std::uint16_t channels = 0, bits = 0;
    std::uint32_t rate = 0;
    // These are the standard WAV header offsets: channels at 22, sample rate at 24, bits per
    // sample at 34.
    std::memcpy(&channels, header + 22, 2);
    std::memcpy(&rate, header + 24, 4);
    std::memcpy(&bits, header + 34, 2);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 8000u);
    EXPECT_EQ(bits, 8);
    fs::remove_all(dir);
}

} // namespace
} // namespace cadrivo
