/*
 * Drives SimulatedDriver the way the SDK would: it parses a configuration, enumerates and opens
 * functions, writes init records, sends control codes and reads the shared control blocks and
 * buffers. Fixture wraps those calls. Most tests run in step mode, so StepFrames and StepAudio
 * decide exactly when frames and blocks appear. The checks read the counter stamped by PaintFrame
 * to tell which frame landed in which buffer, and GetStats and Inspect confirm what the driver
 * counted and stored.
 */
#include "carddriver/event_table.h"
#include "carddriver/sim_driver.h"
#include "carddriver/sim_frames.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace carddriver {
namespace {

// Reads the little-endian 16-bit word at offset in an area's data.
constexpr std::uint16_t Word(const Area& a, std::size_t offset) {
    return static_cast<std::uint16_t>(a.data[offset] | a.data[offset + 1] << 8);
}

struct Fixture {
    explicit Fixture(const std::string& config) : driver(ParseSimConfig(config)) {}

    // Returns kInvalidDeviceHandle when the class has no function at index; the error from Open is
    // discarded.
    DeviceHandle OpenNth(const InterfaceClass& cls, unsigned index) {
        std::string path;
        if (!driver.EnumerateInterface(cls, index, path)) {
            return kInvalidDeviceHandle;
        }
        std::uint32_t error = 0;
        return driver.Open(path, error);
    }
    bool Send(DeviceHandle h, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
              std::uint32_t outSize) {
        std::uint32_t returned = 0;
        std::uint32_t error = 0;
        return driver.Control(h, code, in, inSize, out, outSize, returned, error);
    }
    // frameSize packs the width into the low 16 bits and the height into the high ones: 176 × 144
    // gives 0x009000B0.
    bool Init(DeviceHandle h, unsigned width, unsigned height, EventHandle event,
              std::uint32_t standard = 0) {
        DspInitRecord record;
        record.standard = standard;
        record.frameSize = width | height << 16;
        record.frameEvent = event;
        std::uint32_t written = 0;
        return driver.Write(h, &record, sizeof record, written);
    }
    // The same CaptureReply is passed in and out, and the reply returned carries the control block
    // and the two buffers that the frame tests read.
    CaptureReply Start(DeviceHandle h) {
        CaptureReply reply;
        EXPECT_TRUE(Send(h, code::kStartCapture, &reply, sizeof reply, &reply, sizeof reply));
        return reply;
    }
    // The answer is four words, and the third, the chip word, is returned. ok is false when the
    // driver refuses the query.
    std::uint32_t Location(DeviceHandle h, std::uint32_t code, bool& ok) {
        std::uint32_t answer[4] = {};
        ok = Send(h, code, nullptr, 0, answer, sizeof answer);
        return answer[2];
    }

    SimulatedDriver driver;
};

TEST(SimConfig, ReadsCardsAndRefusesBadLines) {
    // slot takes hex, # starts a comment, identity takes 32 hex digits for its 16 bytes, and a
    // no_signal without units counts frames. The second [card] starts a new card with default
    // values.
    const SimConfig config = ParseSimConfig("step = 1\n[card]\nbus = 3\nslot=0x0A # comment\nfunctions = 2\n"
                                            "model = 27\naudio_mask = 0x5\nidentity = "
                                            "000102030405060708090a0b0c0d0e0f\nno_signal = 1 4 9\n"
                                            "slot_word = 4 3\nconfig_read_fails = once\n[card]\naudio = 0\n");
    ASSERT_EQ(config.cards.size(), 2u);
    EXPECT_TRUE(config.stepMode);
    const SimCard& card = config.cards[0];
    EXPECT_EQ(card.bus, 3u);
    EXPECT_EQ(card.slot, 10u);
    EXPECT_EQ(card.functions, 2u);
    EXPECT_TRUE(card.TwoChannels());
    EXPECT_EQ(card.audioMask, 5);
    EXPECT_EQ(card.identity[15], 0x0F);
    ASSERT_EQ(card.signalLosses.size(), 1u);
    EXPECT_EQ(card.signalLosses[0].slot, 1u);
    EXPECT_EQ(card.signalLosses[0].last, 9u);
    EXPECT_FALSE(card.signalLosses[0].inSeconds);
    EXPECT_TRUE(ParseSimConfig("[card]\nno_signal = 0 5s 12s\n").cards[0].signalLosses[0].inSeconds);
    EXPECT_EQ(card.configReadFails, Repeat::Once);
    EXPECT_FALSE(config.cards[1].audio);

    // Each of these throws runtime_error: a card key before any [card], functions = 5, an unknown
    // key, a line without '=', a short identity, a loss ending before it starts, characters after
    // a number, mixed units, a loss on slot 2 and a unit without a number.
    for (const char* bad :
         {"bus = 1\n", "[card]\nfunctions = 5\n", "[card]\ncolour = 1\n", "[card]\nslot 3\n",
          "[card]\nidentity = 0011\n", "[card]\nno_signal = 0 9 4\n", "[card]\nbus = 1x\n",
          "[card]\nno_signal = 0 1s 4\n", "[card]\nno_signal = 2 1 4\n", "[card]\nno_signal = 0 s 4s\n"}) {
        EXPECT_THROW(ParseSimConfig(bad), std::runtime_error) << bad;
    }
}

TEST(SimDriver, EnumeratesBothClassesAndAnswersLocations) {
    // Card one gives four video and four audio functions, and card two, with audio = 0, gives one
    // video function only: 5 and 4 in all.
    Fixture fx("[card]\nbus = 2\nslot = 7\nfunctions = 4\nforeign_chip = 2\nlocation_fails = 3\n"
               "[card]\nbus = 4\nfunctions = 1\naudio = 0\n");
    std::string path;
    unsigned video = 0;
    while (fx.driver.EnumerateInterface(kVideoFunctionClass, video, path)) {
        ++video;
    }
    unsigned audio = 0;
    while (fx.driver.EnumerateInterface(kAudioFunctionClass, audio, path)) {
        ++audio;
    }
    EXPECT_EQ(video, 5u);
    EXPECT_EQ(audio, 4u);
    // An unknown interface class enumerates nothing.
    EXPECT_FALSE(fx.driver.EnumerateInterface(InterfaceClass{1, 2, 3, {}}, 0, path));

    struct Case {
        bool audio;
        unsigned index;
        bool ok;
        std::uint32_t chip;
    } cases[] = {
        {false, 0, true, 0x68101797}, {false, 1, true, 0x68111797}, {false, 2, true, 0x69001797},
        {false, 3, false, 0},         {false, 4, true, 0x68101797}, {true, 0, true, 0x68141797},
        {true, 3, true, 0x68171797},
    };
    // Video index 2 (foreign_chip = 2) answers a chip word unlike its neighbours', and index 3
    // (location_fails = 3) refuses the query. Index 4, the second card's first function, answers
    // like the first card's. Audio functions 0 and 3 answer words of their own.
    for (const auto& c : cases) {
        const DeviceHandle h = fx.OpenNth(c.audio ? kAudioFunctionClass : kVideoFunctionClass, c.index);
        ASSERT_NE(h, kInvalidDeviceHandle);
        bool ok = false;
        const std::uint32_t chip = fx.Location(h, c.audio ? code::kAudioLocation : code::kVideoLocation, ok);
        EXPECT_EQ(ok, c.ok) << c.index;
        if (c.ok) {
            EXPECT_EQ(chip, c.chip) << c.index;
        }
        fx.driver.Close(h);
    }
    std::uint32_t error = 0;
    // A path naming no configured card opens nothing and sets a nonzero error.
    EXPECT_EQ(fx.driver.Open("cardsim:video/9/9/0", error), kInvalidDeviceHandle);
    EXPECT_NE(error, 0u);
}

TEST(SimDriver, RefusesAndCountsMalformedControlCodesAndRecords) {
    Fixture fx("[card]\nmodel = 27\n");
    const DeviceHandle video = fx.OpenNth(kVideoFunctionClass, 0);
    const DeviceHandle audio = fx.OpenNth(kAudioFunctionClass, 0);
    std::uint8_t in[64] = {};
    std::uint8_t out[64] = {};
    struct Case {
        DeviceHandle handle;
        std::uint32_t code;
        std::uint32_t inSize, outSize;
    } wrong[] = {
        {video, code::kStartCapture, 12, 12}, // before the init record, and the 32-bit sizes
        {video, code::kSelectInput, 2, 0},    {video, code::kReadSignal, 0, 2},
        {video, code::kFullSizeOn, 4, 0},     {video, code::kVideoLocation, 0, 12},
        {video, code::kSetColour, 4, 4},      {video, code::kGetSlotColour, 8, 4},
        {video, code::kAudioLocation, 0, 16}, {audio, code::kVideoLocation, 0, 16},
        {audio, code::kStartAudio, 20, 20},   {video, 0x222999, 0, 0},
    };
    // Each case breaks one rule: a start before the init record, a wrong in or out size, a code of
    // the other function class, or an unknown code. Every refusal returns false.
    for (const auto& c : wrong) {
        EXPECT_FALSE(fx.Send(c.handle, c.code, in, c.inSize, out, c.outSize)) << std::hex << c.code;
    }
    // The first two bytes give the area a length of 501 (0x01F5), which both codes refuse; a
    // transfer of 500 bytes instead of 504 is refused as well.
    std::uint8_t area[504] = {};
    area[0] = 0xF5;
    area[1] = 0x01; // length 501
    EXPECT_FALSE(fx.Send(video, code::kReadConfigArea, area, 504, area, 504));
    EXPECT_FALSE(fx.Send(video, code::kWriteParamArea, area, 504, nullptr, 0));
    EXPECT_FALSE(fx.Send(video, code::kReadConfigArea, area, 500, area, 500));
    // The 11 refused control codes plus these 3.
    EXPECT_EQ(fx.driver.GetStats().malformed, std::size(wrong) + 3);

    const EventHandle event = CreateEvent(true);
    std::uint32_t written = 0;
    DspInitRecord good;
    good.frameSize = 352 | 288 << 16;
    good.frameEvent = event;
    // Each call writes a copy of the good record with one field broken.
    auto bad = [&](auto mutate) {
        DspInitRecord r = good;
        mutate(r);
        return fx.driver.Write(video, &r, sizeof r, written);
    };
    EXPECT_FALSE(bad([](DspInitRecord& r) { r.tag = 2; }));
    EXPECT_FALSE(bad([](DspInitRecord& r) { r.constant = 0; }));
    EXPECT_FALSE(bad([](DspInitRecord& r) { r.frameEvent = 0; }));
    EXPECT_FALSE(bad([](DspInitRecord& r) { r.frameSize = 352; }));
    // A 20-byte write is shorter than the record.
    EXPECT_FALSE(fx.driver.Write(video, &good, 20, written));
    AudioInitRecord audioRecord;
    EXPECT_FALSE(fx.driver.Write(audio, &audioRecord, sizeof audioRecord, written)); // no event
    EXPECT_FALSE(fx.driver.Write(audio, &good, sizeof good, written));
    // The seven refused writes above bring the count 10 past the list.
    EXPECT_EQ(fx.driver.GetStats().malformed, std::size(wrong) + 10);
    EXPECT_TRUE(fx.driver.Write(video, &good, sizeof good, written));
    EXPECT_EQ(written, sizeof good);
    CloseEvent(event);
}

TEST(SimDriver, ConfigurationAreaDecodesIntoTheCardsValues) {
    SimCard card;
    card.model = 28;
    card.audioMask = 0xA;
    card.inputWord = 0x0001'00E4;
    for (std::size_t i = 0; i < 16; ++i) {
        card.identity[i] = static_cast<std::uint8_t>(0xF0 + i);
    }
    const Area a = SimulatedDriver::ConfigAreaOf(card);
    // The area stores each value as the difference of two words: the model is word 10 minus word
    // 26, truncated to a byte, and the audio mask is word 22 minus word 26.
    EXPECT_EQ(static_cast<std::uint8_t>(Word(a, 10) - Word(a, 26)), 28);
    EXPECT_EQ(static_cast<std::uint16_t>(Word(a, 22) - Word(a, 26)), 0xA);
    // The input word's high and low halves are words 30 and 28, each less word 50: 0x0001 and
    // 0x00E4 here.
    const std::uint32_t input = static_cast<std::uint16_t>(Word(a, 30) - Word(a, 50)) * 65536u +
                                static_cast<std::uint16_t>(Word(a, 28) - Word(a, 50));
    EXPECT_EQ(input, 0x0001'00E4u);
    const std::uint8_t expected[16] = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
                                       0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    std::uint8_t identity[16];
    // The 16 identity bytes lie in four runs of four, at data offsets 0, 11, 15 and 52.
    std::memcpy(identity, a.data, 4);
    std::memcpy(identity + 4, a.data + 11, 4);
    std::memcpy(identity + 8, a.data + 15, 4);
    std::memcpy(identity + 12, a.data + 52, 4);
    EXPECT_EQ(std::memcmp(identity, expected, 16), 0);
}

TEST(SimDriver, ConfigReadFaultsAndParameterReadBack) {
    Fixture fx("[card]\nconfig_read_fails = once\nreadback_differs = once\n");
    const DeviceHandle h = fx.OpenNth(kVideoFunctionClass, 0);
    Area area;
    area.length = 60;
    // config_read_fails = once fails only the first read; the second succeeds and keeps the
    // requested length of 60.
    EXPECT_FALSE(fx.Send(h, code::kReadConfigArea, &area, 504, &area, 504));
    EXPECT_TRUE(fx.Send(h, code::kReadConfigArea, &area, 504, &area, 504));
    EXPECT_EQ(area.length, 60u);

    Area params;
    params.length = 8;
    std::memcpy(params.data, "abcdefgh", 8);
    EXPECT_TRUE(fx.Send(h, code::kWriteParamArea, &params, 504, nullptr, 0));
    // readback_differs = once spoils only the first read-back. The stored bytes stay as written,
    // as Inspect confirms, and byte 8, past the length, reads 0.
    for (bool differs : {true, false}) {
        Area back;
        back.length = 8;
        EXPECT_TRUE(fx.Send(h, code::kReadParamArea, &back, 504, &back, 504));
        EXPECT_EQ(back.length, 8u);
        EXPECT_EQ(std::memcmp(back.data, "abcdefgh", 8) != 0, differs);
        EXPECT_EQ(back.data[8], 0);
    }
    EXPECT_EQ(std::memcmp(fx.driver.Inspect("cardsim:video/1/0/0").params.data, "abcdefgh", 8), 0);
}

TEST(SimDriver, ColourSlotsFollowTheSecondChannel) {
    // The first card (model 27) has two channels and four video functions, so video index 4 is the
    // single-channel second card.
    Fixture fx("[card]\nmodel = 27\n[card]\nbus = 2\n");
    const DeviceHandle two = fx.OpenNth(kVideoFunctionClass, 0);
    const DeviceHandle one = fx.OpenNth(kVideoFunctionClass, 4);
    std::uint32_t pair[2] = {1, 0x55};
    // Slot 1 of the two-channel card accepts a colour only after kSecondChannel, and the
    // single-channel card refuses kSecondChannel.
    EXPECT_FALSE(fx.Send(two, code::kSetSlotColour, pair, 8, nullptr, 0)); // slot 1 not enabled yet
    EXPECT_FALSE(fx.Send(one, code::kSecondChannel, nullptr, 0, nullptr, 0));
    EXPECT_TRUE(fx.Send(two, code::kSecondChannel, nullptr, 0, nullptr, 0));
    EXPECT_TRUE(fx.Send(two, code::kSetSlotColour, pair, 8, nullptr, 0));
    std::uint32_t query[2] = {1, 0};
    std::uint32_t answer[2] = {};
    EXPECT_TRUE(fx.Send(two, code::kGetSlotColour, query, 8, answer, 8));
    EXPECT_EQ(answer[1], 0x55u);
    // Setting slot 1's colour leaves the function's colour[0] at 0.
    EXPECT_EQ(fx.driver.Inspect("cardsim:video/1/0/0").colour[0], 0u);

    std::uint32_t value = 0x1234;
    // The single-channel card uses the codes without a slot; kGetColour takes a 4-byte input word
    // as well as answering one.
    EXPECT_TRUE(fx.Send(one, code::kSetColour, &value, 4, nullptr, 0));
    value = 0;
    EXPECT_TRUE(fx.Send(one, code::kGetColour, &value, 4, &value, 4));
    EXPECT_EQ(value, 0x1234u);
}

// Luma of pixel x on every painted row: the moving box (32 × 32 at 8 × frame, 4 × frame) and the fields
// of the interlaced edge (the even field 16 pixels ahead), painted whole or a field at a time.
TEST(SimFrames, PatternsPaintEveryRow) {
    constexpr unsigned kWidth = 160, kHeight = 96;
    struct Case {
        Pattern pattern;
        unsigned firstLine, lineStep;
        std::uint32_t frame;
        std::function<int(unsigned x, unsigned y)> luma;
    } cases[] = {
        {Pattern::MovingBox, 0, 1, 3,
         [](unsigned x, unsigned y) {
             // Frame 3 puts the box at x 24, y 12.
             return x >= 24 && x < 56 && y >= 12 && y < 44 ? 235 : 128;
         }},
        {Pattern::MovingBox, 1, 2, 20,
         [](unsigned x, unsigned y) {
             // Frame 20 gives 160 % 128 = 32 across and 80 % 64 = 16 down, and only odd lines are
             // painted.
             return x >= 32 && x < 64 && y >= 16 && y < 48 ? 235 : 128;
         }},
        {Pattern::InterlacedEdge, 0, 1, 5,
         [](unsigned x, unsigned y) {
             // At frame 5 the odd lines' edge is at 20 and the even lines' edge at 36.
             return x < (y % 2 ? 20u : 36u) ? 235 : 16;
         }},
        {Pattern::InterlacedEdge, 0, 2, 5,
         [](unsigned x, unsigned) {
             // When only even lines are painted, every row holds the even edge.
             return x < 36 ? 235 : 16;
         }},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> frame(kWidth * 2 * kHeight, 0);
        PaintFrame(frame.data(), kWidth * 2, kWidth, kHeight, c.firstLine, c.lineStep, c.pattern, c.frame);
        // Painted lines land in consecutive rows of the buffer, so the buffer is indexed by row,
        // not by y.
        for (unsigned y = c.firstLine, row = 0; y < kHeight; y += c.lineStep, ++row) {
            for (unsigned x = y == 0 ? 32 : 0; x < kWidth; ++x) { // row 0 starts with the counter
                ASSERT_EQ(frame[(row * kWidth + x) * 2], c.luma(x, y))
                    << int(c.pattern) << " frame " << c.frame << " x " << x << " y " << y;
            }
        }
        if (c.firstLine == 0) {
            EXPECT_EQ(ReadFrameCounter(frame.data()), c.frame);
        }
    }
}

TEST(SimDriver, StepModeFramesAlternateBuffersAndStampTheCounter) {
    Fixture fx("step = 1\n[card]\n");
    const DeviceHandle h = fx.OpenNth(kVideoFunctionClass, 0);
    const EventHandle event = CreateEvent(true);
    ASSERT_TRUE(fx.Init(h, 320, 240, event));
    const CaptureReply reply = fx.Start(h);
    // Step mode makes no frame until StepFrames is called, so the event is still unset after the
    // start.
    EXPECT_FALSE(IsEventSet(event));
    for (std::uint32_t frame = 1; frame <= 4; ++frame) {
        fx.driver.StepFrames(1);
        ASSERT_EQ(WaitForAnyEvent({event}, 1000), 0);
        ResetEvent(event);
        // The driver writes the control block from its own thread, hence the atomic_ref loads.
        // Word 1 alternates 0, 1, 0, 1 and picks buffer1 or buffer2, while word 0 stays 0 when
        // full size is off.
        const std::uint32_t index = std::atomic_ref(reply.controlBlock[1]).load();
        EXPECT_EQ(index, (frame - 1) % 2);
        EXPECT_EQ(std::atomic_ref(reply.controlBlock[0]).load(), 0u);
        const std::uint8_t* buffer = index == 0 ? reply.buffer1 : reply.buffer2;
        // The counter starts at 1 for the first frame.
        EXPECT_EQ(ReadFrameCounter(buffer), frame);
        // Pixel 20 of 320 lies in bar 0 and pixel 200 in bar 5 (200 × 8 / 320).
        EXPECT_EQ(buffer[2 * 20 + 320 * 2 * 10], 180); // white bar, line 10
        EXPECT_EQ(buffer[2 * 200 + 320 * 2 * 10], 65); // red bar
    }
    EXPECT_EQ(fx.driver.GetStats().frames, 4u);
    EXPECT_TRUE(fx.Send(h, code::kStopCapture, nullptr, 0, nullptr, 0));
    // Once capture has stopped no function is capturing, so StepFrames has nothing to wait for.
    fx.driver.StepFrames(3); // nothing runs: returns at once
    EXPECT_EQ(fx.driver.GetStats().frames, 4u);
    CloseEvent(event);
}

TEST(SimDriver, TwoChannelFramesFullSizeFieldsAndSignalLoss) {
    // The model 27 card loses slot 1's signal over frames 1 to 2, and frame 3 reports slot 3, as
    // set by slot_word.
    Fixture fx("step = 1\n[card]\nmodel = 27\nslot_word = 3 3\nno_signal = 1 1 2\n[card]\nbus = 2\n");
    const DeviceHandle two = fx.OpenNth(kVideoFunctionClass, 0);
    const EventHandle event = CreateEvent(true);
    ASSERT_TRUE(fx.Init(two, 176, 144, event));
    ASSERT_TRUE(fx.Send(two, code::kSecondChannel, nullptr, 0, nullptr, 0));
    CaptureReply reply = fx.Start(two);
    std::uint32_t signal = 0;
    // No loss is due yet before the first frame.
    ASSERT_TRUE(fx.Send(two, code::kReadSignal, nullptr, 0, &signal, 4));
    EXPECT_EQ(signal, 0u);
    // With the second channel on, frames alternate between slots 0 and 1, except frame 3.
    const std::uint32_t slots[] = {0, 1, 3, 1};
    for (std::uint32_t frame = 1; frame <= 4; ++frame) {
        fx.driver.StepFrames(1);
        const std::uint32_t slot = std::atomic_ref(reply.controlBlock[1]).load();
        EXPECT_EQ(slot, slots[frame - 1]);
        if (frame == 2) {
            ASSERT_TRUE(fx.Send(two, code::kReadSignal, nullptr, 0, &signal, 4));
            EXPECT_EQ(signal, kNoVideoSlot1);
            EXPECT_EQ(reply.buffer2[176 * 2 * 10 + 200], 16); // black behind the counter line
        }
        // Slot 3 names neither buffer, so its counter is not checked.
        if (slot <= 1) {
            EXPECT_EQ(ReadFrameCounter(slot == 0 ? reply.buffer1 : reply.buffer2), frame);
        }
    }
    ASSERT_TRUE(fx.Send(two, code::kStopCapture, nullptr, 0, nullptr, 0));

    const DeviceHandle one = fx.OpenNth(kVideoFunctionClass, 4);
    // With standard 1 and full size on, word 0 reads 1, and buffer1 and buffer2 each hold one
    // field, with lines kFieldStride bytes apart.
    ASSERT_TRUE(fx.Init(one, 320, 240, event, 1));
    ASSERT_TRUE(fx.Send(one, code::kFullSizeOn, nullptr, 0, nullptr, 0));
    std::uint32_t input = 2;
    ASSERT_TRUE(fx.Send(one, code::kSelectInput, &input, 4, nullptr, 0));
    reply = fx.Start(one);
    fx.driver.StepFrames(1);
    EXPECT_EQ(std::atomic_ref(reply.controlBlock[0]).load(), 1u);
    EXPECT_EQ(ReadFrameCounter(reply.buffer1), 1u);
    // Interlaced edge: the even field's edge is 16 pixels right of the odd field's.
    const std::size_t line = kFieldStride * 100;
    EXPECT_EQ(reply.buffer1[line + 2 * 10], 235);
    EXPECT_EQ(reply.buffer2[line + 2 * 10], 16);
    EXPECT_EQ(reply.buffer1[line + 2 * 24], 16);
    // Input 3 selects the black pattern, which reads as no signal on slot 0.
    input = 3;
    ASSERT_TRUE(fx.Send(one, code::kSelectInput, &input, 4, nullptr, 0));
    ASSERT_TRUE(fx.Send(one, code::kReadSignal, nullptr, 0, &signal, 4));
    EXPECT_EQ(signal, kNoVideoSlot0);
    fx.driver.Close(one);
    fx.driver.Close(two);
    CloseEvent(event);
}

TEST(SimDriver, AudioBlocksWaitForTheReaderAndCountDroppedOnes) {
    Fixture fx("step = 1\n[card]\n");
    const DeviceHandle h = fx.OpenNth(kAudioFunctionClass, 1);
    const EventHandle event = CreateEvent(true);
    AudioInitRecord record;
    record.dataEvent = event;
    std::uint32_t written = 0;
    ASSERT_TRUE(fx.driver.Write(h, &record, sizeof record, written));
    AudioReply reply;
    ASSERT_TRUE(fx.Send(h, code::kStartAudio, &reply, sizeof reply, &reply, sizeof reply));
    std::uint32_t* control = reply.controlBlock;
    auto word = [&](int i) {
        return std::atomic_ref(control[i]).load();
    };

    // Block 0 arrives with no drops counted in word 2, and its tone is not the flat 0x80 midpoint.
    fx.driver.StepAudio(1);
    ASSERT_EQ(WaitForAnyEvent({event}, 1000), 0);
    EXPECT_EQ(word(2), 0u);
    const std::vector<std::uint8_t> first(reply.blocks[0], reply.blocks[0] + kAudioBlockSize);
    EXPECT_NE(first, std::vector<std::uint8_t>(kAudioBlockSize, 0x80));

    // The reader is still at block 0: two blocks are dropped and block 0 stays as it was.
    ResetEvent(event);
    // The event was reset first, so finding it still unset shows that neither block was delivered.
    fx.driver.StepAudio(2);
    EXPECT_FALSE(IsEventSet(event));
    EXPECT_EQ(std::vector<std::uint8_t>(reply.blocks[0], reply.blocks[0] + kAudioBlockSize), first);

    // Done with block 0: the next block goes to block 1 and counts the two dropped ones.
    std::atomic_ref(control[2]).store(0);
    // Clearing word 2 and setting word 1 to 1 marks block 0 as read.
    std::atomic_ref(control[1]).store(1);
    fx.driver.StepAudio(1);
    ASSERT_EQ(WaitForAnyEvent({event}, 1000), 0);
    EXPECT_EQ(word(2), 2u);
    EXPECT_NE(std::memcmp(reply.blocks[1], reply.blocks[2], kAudioBlockSize), 0);
    const auto stats = fx.driver.GetStats();
    // audioBlocks counts every block made, including the two dropped ones: 1 + 2 + 1 = 4.
    EXPECT_EQ(stats.audioBlocks, 4u);
    EXPECT_EQ(stats.lostAudioBlocks, 2u);
    EXPECT_TRUE(fx.Send(h, code::kStopAudio, nullptr, 0, nullptr, 0));
    CloseEvent(event);
}

TEST(SimDriver, SignalScheduleInSecondsCountsFromTheStartOfCapture) {
    // The first loss covers the first second of capture and the second runs from 30 to 40 s; only
    // the first is reached.
    Fixture fx("step = 1\n[card]\nfunctions = 1\nno_signal = 0 0s 0s\nno_signal = 0 30s 40s\n");
    const DeviceHandle h = fx.OpenNth(kVideoFunctionClass, 0);
    const EventHandle event = CreateEvent(true);
    ASSERT_TRUE(fx.Init(h, 64, 48, event));
    std::uint32_t signal = 1;
    ASSERT_TRUE(fx.Send(h, code::kReadSignal, nullptr, 0, &signal, 4));
    EXPECT_EQ(signal, 0u); // not capturing yet
    fx.Start(h);
    ASSERT_TRUE(fx.Send(h, code::kReadSignal, nullptr, 0, &signal, 4));
    EXPECT_EQ(signal, kNoVideoSlot0); // within the first second
    fx.driver.Close(h);
    CloseEvent(event);
}

TEST(SimDriver, FreeRunningFramesArriveAtTheFrameRate) {
    Fixture fx("[card]\n");
    const DeviceHandle h = fx.OpenNth(kVideoFunctionClass, 0);
    // An automatic event lets each of the three waits take exactly one frame.
    const EventHandle event = CreateEvent(false);
    ASSERT_TRUE(fx.Init(h, 64, 48, event));
    fx.Start(h);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(WaitForAnyEvent({event}, 1000), 0);
    }
    fx.driver.Close(h); // the last handle stops the frame thread
    // At least three frames were made before Close, and more may have been.
    EXPECT_GE(fx.driver.GetStats().frames, 3u);
    CloseEvent(event);
}

} // namespace
} // namespace carddriver
