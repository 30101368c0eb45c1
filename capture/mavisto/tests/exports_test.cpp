// The exported interface on the virtual devices: the export table, status codes before
// initialisation and for unknown handles, device lifetime, enumeration and the device controls.
#include "mavisto/mavisto.h"
#include "testing/exported_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Failure codes compared against the int results of the exports; the casts turn the unsigned hex
// values into negative ints, so they can equal what the exports return.
constexpr int E_UNEXPECTED_ = static_cast<int>(0x8000FFFF);
constexpr int E_INVALIDARG_ = static_cast<int>(0x80070057);

// Set equality ignores order but fails on any missing or extra name. A new export has to be listed
// here, and also in handleExports below if it takes a device handle.
TEST(MavistoExports, TheLibraryExportsExactlyTheFortyEightFunctions) {
    const std::set<std::string> expected = {"DXInitialize",
                                            "DXUninitialize",
                                            "DXGetDeviceCount",
                                            "DXEnumVideoDevices",
                                            "DXEnumAudioDevices",
                                            "DXEnumSoundDevices",
                                            "DXEnumVideoCodecs",
                                            "DXEnumAudioCodecs",
                                            "DXOpenDevice",
                                            "DXCloseDevice",
                                            "DXShowDeviceAttr",
                                            "DXGetVideoPara",
                                            "DXSetVideoPara",
                                            "DXGetDisplayParaRange",
                                            "DXGetDisplayPara",
                                            "DXSetDisplayPara",
                                            "DXGetVideoSources",
                                            "DXSetVideoSource",
                                            "DXGetSignalPresent",
                                            "DXHasAudio",
                                            "DXSetAudioDevice",
                                            "DXGetVideoCodecPara",
                                            "DXSetVideoCodecPara",
                                            "DXDeviceRun",
                                            "DXDevicePause",
                                            "DXDeviceStop",
                                            "DXGetDeviceState",
                                            "DXStartPreview",
                                            "DXStopPreview",
                                            "DXFreezePreview",
                                            "DXSetSoundOut",
                                            "DXEnableMute",
                                            "DXSetAudioVolume",
                                            "DXGetAudioVolume",
                                            "DXSetVideoCodec",
                                            "DXSetAudioCodec",
                                            "DXStartCapture",
                                            "DXStopCapture",
                                            "DXFreezeCaputre",
                                            "DXSetEncVideoCallback",
                                            "DXStartEncVideoCallback",
                                            "DXStopEncVideoCallback",
                                            "DXAttachIspTask",
                                            "DXDetachIspTask",
                                            "DXEnableDeinterlace",
                                            "DXEnableDenoise",
                                            "DXEnablePColor",
                                            "DXConvertYUVtoRGB"};
    EXPECT_EQ(capture::testing::exportedNames(MAVISTO_LIBRARY), expected);
}

// Every export that takes a device handle, called with that handle.
std::vector<std::pair<const char*, std::function<int(DXDevice)>>> handleExports() {
    // Static storage lets the capture-less lambdas below use these objects. They only supply valid
    // addresses, and every call shares them. The buffers match the 4 x 2 frame passed to
    // DXConvertYUVtoRGB: 16 bytes at 2 bytes per pixel for YUY2, and 24 bytes at 3 per pixel for
    // RGB.
    static int i;
    static float f;
    static uint8_t b;
    static uint8_t rgb[3 * 4 * 2];
    static const uint8_t yuy2[2 * 4 * 2] = {};
    static DXDeviceInfo info{};
    return {
        {"DXShowDeviceAttr",
         [](DXDevice d) {
             return DXShowDeviceAttr(d, 0, 0, 0);
         }},
        {"DXGetVideoPara",
         [](DXDevice d) {
             return DXGetVideoPara(d, &i, &i, &i, &i, &f);
         }},
        {"DXSetVideoPara",
         [](DXDevice d) {
             // Plausible values (colour 2, 320 x 240, 25 fps) are passed so that only the handle
             // decides the result in the handle tests.
             return DXSetVideoPara(d, 0, 2, 320, 240, 25);
         }},
        {"DXGetDisplayParaRange",
         [](DXDevice d) {
             return DXGetDisplayParaRange(d, 0, &i, &i, &i, &i, &i);
         }},
        {"DXGetDisplayPara",
         [](DXDevice d) {
             return DXGetDisplayPara(d, 0, &i, &i);
         }},
        {"DXSetDisplayPara",
         [](DXDevice d) {
             return DXSetDisplayPara(d, 0, 0, 2);
         }},
        {"DXGetVideoSources",
         [](DXDevice d) {
             // The source count pointer is non-null here, because DXGetVideoSources refuses a call
             // with both types and count null even on a valid handle.
             return DXGetVideoSources(d, &i, nullptr, &b);
         }},
        {"DXSetVideoSource",
         [](DXDevice d) {
             return DXSetVideoSource(d, 1);
         }},
        {"DXGetSignalPresent",
         [](DXDevice d) {
             return DXGetSignalPresent(d, &i);
         }},
        {"DXHasAudio",
         [](DXDevice d) {
             return DXHasAudio(d, &i);
         }},
        {"DXSetAudioDevice",
         [](DXDevice d) {
             return DXSetAudioDevice(d, nullptr);
         }},
        {"DXGetVideoCodecPara",
         [](DXDevice d) {
             return DXGetVideoCodecPara(d, 0, 0, 0);
         }},
        {"DXSetVideoCodecPara",
         [](DXDevice d) {
             return DXSetVideoCodecPara(d, 0, 0, 0);
         }},
        {"DXDeviceRun",
         [](DXDevice d) {
             return DXDeviceRun(d);
         }},
        {"DXDevicePause",
         [](DXDevice d) {
             return DXDevicePause(d);
         }},
        {"DXDeviceStop",
         [](DXDevice d) {
             return DXDeviceStop(d);
         }},
        {"DXGetDeviceState",
         [](DXDevice d) {
             return DXGetDeviceState(d, &i);
         }},
        {"DXStartPreview",
         [](DXDevice d) {
             return DXStartPreview(d, nullptr, nullptr, 0);
         }},
        {"DXStopPreview",
         [](DXDevice d) {
             return DXStopPreview(d);
         }},
        {"DXFreezePreview",
         [](DXDevice d) {
             return DXFreezePreview(d, 1);
         }},
        {"DXSetSoundOut",
         [](DXDevice d) {
             return DXSetSoundOut(d, 1);
         }},
        {"DXEnableMute",
         [](DXDevice d) {
             return DXEnableMute(d, 1);
         }},
        {"DXSetAudioVolume",
         [](DXDevice d) {
             return DXSetAudioVolume(d, 50, nullptr);
         }},
        {"DXGetAudioVolume",
         [](DXDevice d) {
             return DXGetAudioVolume(d, &b, nullptr);
         }},
        {"DXSetVideoCodec",
         [](DXDevice d) {
             return DXSetVideoCodec(d, &info);
         }},
        {"DXSetAudioCodec",
         [](DXDevice d) {
             return DXSetAudioCodec(d, &info);
         }},
        {"DXStartCapture",
         [](DXDevice d) {
             return DXStartCapture(d, "x.avi", 0, 0, 0, 0);
         }},
        {"DXStopCapture",
         [](DXDevice d) {
             return DXStopCapture(d);
         }},
        {"DXFreezeCaputre",
         [](DXDevice d) {
             return DXFreezeCaputre(d, 1);
         }},
        {"DXSetEncVideoCallback",
         [](DXDevice d) {
             return DXSetEncVideoCallback(d, nullptr, nullptr);
         }},
        {"DXStartEncVideoCallback",
         [](DXDevice d) {
             return DXStartEncVideoCallback(d, nullptr, nullptr);
         }},
        {"DXStopEncVideoCallback",
         [](DXDevice d) {
             return DXStopEncVideoCallback(d);
         }},
        {"DXAttachIspTask",
         [](DXDevice d) {
             return DXAttachIspTask(d, nullptr);
         }},
        {"DXDetachIspTask",
         [](DXDevice d) {
             return DXDetachIspTask(d, nullptr);
         }},
        {"DXEnableDeinterlace",
         [](DXDevice d) {
             return DXEnableDeinterlace(d, 1);
         }},
        {"DXEnableDenoise",
         [](DXDevice d) {
             return DXEnableDenoise(d, 1);
         }},
        {"DXEnablePColor",
         [](DXDevice d) {
             return DXEnablePColor(d, nullptr, 0);
         }},
        {"DXConvertYUVtoRGB",
         [](DXDevice d) {
             // Width 4 and height 2 fit the static buffers, so a valid handle gets past the size
             // and pointer checks.
             return DXConvertYUVtoRGB(d, yuy2, rgb, 4, 2, 0, 0);
         }},
    };
}

// Without the fixture the library is uninitialised, relying on the previous fixture's TearDown.
// Opening fails with error -2, the count is 0, and each handle export answers -1 for an arbitrary
// pointer value. So the initialisation check comes before any handle lookup.
TEST(MavistoExports, BeforeInitialisationEveryDeviceExportAnswersMinusOne) {
    int error = 0;
    EXPECT_EQ(DXOpenDevice(0, &error), nullptr);
    EXPECT_EQ(error, -2);
    EXPECT_EQ(DXGetDeviceCount(), 0);
    for (const auto& [name, call] : handleExports())
        EXPECT_EQ(call(reinterpret_cast<DXDevice>(0x1234)), -1) << name;
}

// SetUp fails the test when DXInitialize does not return 0. TearDown uninitialises, so each test
// starts with fresh devices, and handles from earlier tests answer -2.
class InitialisedLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DXInitialize(), 0); }
    void TearDown() override { DXUninitialize(); }
};

// Neither null nor the address of a local int was issued by DXOpenDevice. Each export must reject
// both with -2 before touching its other arguments.
TEST_F(InitialisedLibrary, UnknownAndNullHandlesAnswerMinusTwo) {
    int stackObject = 0;
    for (DXDevice handle : {static_cast<DXDevice>(nullptr), static_cast<DXDevice>(&stackObject)})
        for (const auto& [name, call] : handleExports())
            EXPECT_EQ(call(handle), -2) << name;
}

// Traces a handle through open, reopen, close, reopen and a library restart. A repeated open
// returns the same handle with error -3. A closed handle is still recognised and gets
// E_UNEXPECTED_ rather than -2. Indices outside 0..count-1 give nullptr, and a null error pointer
// is accepted.
TEST_F(InitialisedLibrary, DeviceHandlesFollowOpenCloseAndTheLibraryLifetime) {
    EXPECT_EQ(DXInitialize(), 0) << "a second initialisation changes nothing";
    ASSERT_EQ(DXGetDeviceCount(), 2);
    // Starting at 99 shows that a successful open really writes 0.
    int error = 99;
    DXDevice first = DXOpenDevice(0, &error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(DXOpenDevice(0, &error), first);
    EXPECT_EQ(error, -3);
    DXCloseDevice(first);
    EXPECT_EQ(DXGetVideoCodecPara(first, 0, 0, 0), E_UNEXPECTED_) << "a closed handle stays valid";
    EXPECT_EQ(DXOpenDevice(0, &error), first);
    EXPECT_EQ(error, 0);
    // Index -1 is below the range, and index 2 equals the count of 2, so both fall outside 0..1.
    EXPECT_EQ(DXOpenDevice(-1, &error), nullptr);
    EXPECT_EQ(error, -2);
    EXPECT_EQ(DXOpenDevice(2, nullptr), nullptr);
    EXPECT_NE(DXOpenDevice(1, nullptr), first);

    DXUninitialize();
    // After DXUninitialize the old handle gets -1, the uninitialised answer, instead of -2.
    EXPECT_EQ(DXSetVideoCodecPara(first, 0, 0, 0), -1);
    ASSERT_EQ(DXInitialize(), 0);
    EXPECT_EQ(DXSetVideoCodecPara(first, 0, 0, 0), -2) << "handles are never reused";
    EXPECT_EQ(DXSetVideoCodecPara(DXOpenDevice(0, nullptr), 0, 0, 0), 0);
}

// Count is in/out: the capacity on entry, the number of records written on return.
TEST_F(InitialisedLibrary, EnumerationFillsAtMostTheCountGiven) {
    std::vector<DXDeviceInfo> infos(3);
    // Filling with 0x55 marks every byte, so an untouched 32-bit index reads 0x55555555 and a
    // written record is easy to tell apart.
    std::memset(infos.data(), 0x55, infos.size() * sizeof(DXDeviceInfo));
    uint32_t count = 1;
    ASSERT_EQ(DXEnumVideoDevices(infos.data(), &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(infos[0].index, 0);
    EXPECT_STREQ(infos[0].name, "Virtual Camera");
    EXPECT_EQ(infos[1].index, 0x55555555) << "only count records are touched";

    // A capacity of 3 with 2 video devices returns count 2, fills records 0 and 1, and zeroes
    // record 2.
    count = 3;
    ASSERT_EQ(DXEnumVideoDevices(infos.data(), &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(infos[1].index, 1);
    EXPECT_STREQ(infos[1].name, "Virtual Camera (no audio)");
    EXPECT_EQ(infos[2].index, 0) << "the records beyond the entries are zeroed";

    // Each category has exactly one entry, so count drops from 3 to 1. Records 1 and 2 keep
    // whatever earlier calls left and are not checked.
    const std::pair<int (*)(DXDeviceInfo*, uint32_t*), const char*> categories[] = {
        {DXEnumAudioDevices, "Virtual Microphone"},
        {DXEnumSoundDevices, "Default Sound Output"},
        {DXEnumVideoCodecs, "Xvid MPEG-4 Codec"},
        {DXEnumAudioCodecs, "IMA ADPCM"}};
    for (const auto& [enumerate, name] : categories) {
        count = 3;
        ASSERT_EQ(enumerate(infos.data(), &count), 0) << name;
        EXPECT_EQ(count, 1u) << name;
        EXPECT_STREQ(infos[0].name, name);
    }

    // A capacity of 0 is refused with -1, and the sentinel 7 shows the buffer stays untouched. A
    // null buffer or a null count is also refused with -1.
    count = 0;
    infos[0].index = 7;
    EXPECT_EQ(DXEnumAudioDevices(infos.data(), &count), -1);
    EXPECT_EQ(infos[0].index, 7);
    count = 3;
    EXPECT_EQ(DXEnumAudioDevices(nullptr, &count), -1);
    EXPECT_EQ(DXEnumAudioDevices(infos.data(), nullptr), -1);
}

// The codec parameter getter gives E_UNEXPECTED_ whatever its arguments, while the setter reports
// success. DXShowDeviceAttr succeeds only when its second argument is 0.
TEST_F(InitialisedLibrary, PlaceholdersAndPropertyPages) {
    DXDevice device = DXOpenDevice(0, nullptr);
    EXPECT_EQ(DXGetVideoCodecPara(device, 1, 2, 3), E_UNEXPECTED_);
    EXPECT_EQ(DXSetVideoCodecPara(device, 1, 2, 3), 0);
    EXPECT_EQ(DXShowDeviceAttr(device, 1, 0, 0), E_UNEXPECTED_);
    EXPECT_EQ(DXShowDeviceAttr(device, 0, 0, 0), 0);
}

TEST_F(InitialisedLibrary, ConvertYUVtoRGBChecksItsArgumentsAfterTheHandle) {
    DXDevice device = DXOpenDevice(0, nullptr);
    // The buffers are large enough for 769 x 577, so the oversized cases are turned away by the
    // size checks rather than by running past the buffers.
    std::vector<uint8_t> yuy2(2 * 769 * 577, 0x80);
    std::vector<uint8_t> rgb(3 * 769 * 577);
    const struct {
        const uint8_t* source;
        uint8_t* destination;
        int width, height, expected;
    } cases[] = {{yuy2.data(), rgb.data(), 769, 2, -3}, {yuy2.data(), rgb.data(), 4, 577, -4},
                 {yuy2.data(), rgb.data(), 0, 2, -2},   {yuy2.data(), rgb.data(), 4, -1, -2},
                 {yuy2.data(), nullptr, 4, 2, -1},      {nullptr, rgb.data(), 4, 2, -1}};
    // Expected codes by case: width 769 gives -3 and height 577 gives -4. A non-positive dimension
    // gives -2, and a null source or destination gives -1. Only one argument is wrong per case, so
    // the order among these checks is not exercised.
    for (const auto& c : cases)
        EXPECT_EQ(DXConvertYUVtoRGB(device, c.source, c.destination, c.width, c.height, 0, 0), c.expected)
            << c.width << "x" << c.height;

    // Two rows, black above white: flipped, the white row comes first; inverted, every byte b is 255 - b.
    const uint8_t frame[2 * 4 * 2] = {16,  128, 16,  128, 16,  128, 16,  128,
                                      235, 128, 235, 128, 235, 128, 235, 128};
    // 24 bytes is 4 pixels x 2 rows x 3 bytes. Each row is 12 bytes, so row 1 starts at byte 12.
    uint8_t plain[24], flipped[24], inverted[24];
    ASSERT_EQ(DXConvertYUVtoRGB(device, frame, plain, 4, 2, 0, 0), 0);
    ASSERT_EQ(DXConvertYUVtoRGB(device, frame, flipped, 4, 2, 1, 0), 0);
    ASSERT_EQ(DXConvertYUVtoRGB(device, frame, inverted, 4, 2, 0, 1), 0);
    // The black row's first byte must be 0 and the white row's first byte 255, which is why byte
    // 12 is checked.
    EXPECT_EQ(plain[0], 0);
    EXPECT_EQ(plain[12], 255);
    // With the flip flag, plain's first 12 bytes appear at flipped + 12 and its last 12 at the
    // start.
    EXPECT_TRUE(std::equal(plain, plain + 12, flipped + 12));
    EXPECT_TRUE(std::equal(plain + 12, plain + 24, flipped));
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(inverted[k], 255 - plain[k]);
}

TEST_F(InitialisedLibrary, VideoFormatRoundTripsThroughTheDevice) {
    DXDevice device = DXOpenDevice(0, nullptr);
    // Colour code 7 is stored as 2, and width, height, tv format and rate read back as written.
    ASSERT_EQ(DXSetVideoPara(device, 0x10, 7, 640, 480, 25.0f), 0);
    int tv = 0, colour = -1, width = 0, height = 0;
    float fps = 0;
    ASSERT_EQ(DXGetVideoPara(device, &tv, &colour, &width, &height, &fps), 0);
    EXPECT_EQ(tv, 0x10);
    EXPECT_EQ(colour, 2) << "any colour code but 0 and 1 asks for YUY2";
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(fps, 25.0f);

    // 29.97 fps gives a frame time of 333667 units of 100 ns. Converted back, 10^7 / 333667 is
    // about 29.97, reported as 29.
    ASSERT_EQ(DXSetVideoPara(device, 0x10, 0, 320, 240, 29.97f), 0);
    ASSERT_EQ(DXGetVideoPara(device, &tv, &colour, &width, &height, &fps), 0);
    EXPECT_EQ(colour, 0);
    EXPECT_EQ(fps, 29.0f) << "frames per second are whole: 10^7 / 333667";

    // No rate whose frame time is not a 64-bit count of 100 ns units.
    for (const float refused : {0.0f, -25.0f, 1e-30f, std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(DXSetVideoPara(device, 0x1, 2, 720, 576, refused), E_INVALIDARG_) << refused;
    // Reading back after the refused calls shows the last accepted format, 0x10 at 320 wide,
    // survived all five refusals.
    ASSERT_EQ(DXGetVideoPara(device, &tv, &colour, &width, &height, &fps), 0);
    EXPECT_EQ(tv, 0x10) << "a refused format changes nothing";
    EXPECT_EQ(width, 320);
}

TEST_F(InitialisedLibrary, PictureControlsMapSaturationAndHue) {
    DXDevice device = DXOpenDevice(0, nullptr);
    struct Range {
        int minimum, maximum, step, defaultValue, flags;
    };
    // Expected ranges per control index 0 to 4. Only minimum, maximum and default are compared
    // below.
    const std::pair<int, Range> expected[] = {{0, {-100, 100, 1, 0, 2}},
                                              {1, {0, 200, 1, 100, 2}},
                                              {2, {0, 200, 1, 100, 2}},
                                              {3, {-180, 180, 1, 0, 2}},
                                              {4, {0, 15, 1, 8, 2}}};
    for (const auto& [index, want] : expected) {
        Range got{};
        ASSERT_EQ(DXGetDisplayParaRange(device, index, &got.minimum, &got.maximum, &got.step,
                                        &got.defaultValue, &got.flags),
                  0);
        EXPECT_EQ(got.minimum, want.minimum) << index;
        EXPECT_EQ(got.maximum, want.maximum) << index;
        EXPECT_EQ(got.defaultValue, want.defaultValue) << index;
    }
    // The 9s prove that an unknown index 5 writes 0 to the outputs it was given while still
    // returning E_INVALIDARG_. It also accepts null for the other three outputs.
    int minimum = 9, maximum = 9;
    EXPECT_EQ(DXGetDisplayParaRange(device, 5, &minimum, &maximum, nullptr, nullptr, nullptr), E_INVALIDARG_);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 0);

    // -90 lies within index 3's range of -180..180, so it is stored and read back. The same value
    // lies below index 2's minimum of 0 and is refused.
    ASSERT_EQ(DXSetDisplayPara(device, 3, -90, 2), 0);
    int value = 0, flags = 0;
    ASSERT_EQ(DXGetDisplayPara(device, 3, &value, &flags), 0);
    EXPECT_EQ(value, -90);
    EXPECT_EQ(DXSetDisplayPara(device, 2, -90, 2), E_INVALIDARG_) << "saturation has no negative values";
    EXPECT_EQ(DXSetDisplayPara(device, -1, 0, 2), E_INVALIDARG_);
}

// Counting, listing and routing crossbar inputs. Count is in/out like the enumerators, and with
// only the count pointer it reports 3 inputs.
TEST_F(InitialisedLibrary, CrossbarInputsAreCountedListedAndRouted) {
    DXDevice device = DXOpenDevice(0, nullptr);
    uint8_t count = 0;
    ASSERT_EQ(DXGetVideoSources(device, nullptr, nullptr, &count), 0);
    EXPECT_EQ(count, 3);
    int types[3] = {-1, -1, -1};
    // A capacity of 2 limits the write to two types, so the sentinel in types[2] survives.
    count = 2;
    int current = -1;
    ASSERT_EQ(DXGetVideoSources(device, &current, types, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(types[0], 1) << "tuner";
    EXPECT_EQ(types[1], 2) << "composite";
    EXPECT_EQ(types[2], -1);
    EXPECT_EQ(current, 1);
    // A types array without a count, or no outputs at all, is refused.
    EXPECT_EQ(DXGetVideoSources(device, nullptr, types, nullptr), E_INVALIDARG_);
    EXPECT_EQ(DXGetVideoSources(device, nullptr, nullptr, nullptr), E_INVALIDARG_);

    // DXSetVideoSource takes a 1-based input number, while the current index reads back 0-based: 3
    // selects index 2 and 2 selects index 1. Only 1..3 are accepted, so 0 and 4 are refused.
    ASSERT_EQ(DXSetVideoSource(device, 3), 0);
    ASSERT_EQ(DXGetVideoSources(device, &current, nullptr, nullptr), 0);
    EXPECT_EQ(current, 2) << "S-video";
    ASSERT_EQ(DXSetVideoSource(device, 2), 0);
    ASSERT_EQ(DXGetVideoSources(device, &current, nullptr, nullptr), 0);
    EXPECT_EQ(current, 1) << "composite";
    EXPECT_EQ(DXSetVideoSource(device, 4), E_INVALIDARG_);
    EXPECT_EQ(DXSetVideoSource(device, 0), E_INVALIDARG_);
}

// Device 0 reports a locked signal and audio. Device 1 answers a negative code for DXHasAudio but
// still writes 0 to the output.
TEST_F(InitialisedLibrary, SignalAndAudioPresence) {
    DXDevice withAudio = DXOpenDevice(0, nullptr);
    DXDevice videoOnly = DXOpenDevice(1, nullptr);
    int present = 0;
    EXPECT_EQ(DXGetSignalPresent(withAudio, &present), 0);
    EXPECT_EQ(present, 1) << "locked";
    int hasAudio = -1;
    EXPECT_EQ(DXHasAudio(withAudio, &hasAudio), 0);
    EXPECT_EQ(hasAudio, 1);
    EXPECT_LT(DXHasAudio(videoOnly, &hasAudio), 0);
    EXPECT_EQ(hasAudio, 0);
}

// Each getter must return E_POINTER_ when any one of its output pointers is null while the rest
// are valid.
TEST_F(InitialisedLibrary, NullOutputPointersAnswerEPointer) {
    constexpr int E_POINTER_ = static_cast<int>(0x80004003);
    DXDevice device = DXOpenDevice(0, nullptr);
    int i = 0;
    float f = 0;
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"DXGetVideoPara tv format",
         [&] {
             return DXGetVideoPara(device, nullptr, &i, &i, &i, &f);
         }},
        {"DXGetVideoPara colour format",
         [&] {
             return DXGetVideoPara(device, &i, nullptr, &i, &i, &f);
         }},
        {"DXGetVideoPara width",
         [&] {
             return DXGetVideoPara(device, &i, &i, nullptr, &i, &f);
         }},
        {"DXGetVideoPara height",
         [&] {
             return DXGetVideoPara(device, &i, &i, &i, nullptr, &f);
         }},
        {"DXGetVideoPara frame rate",
         [&] {
             return DXGetVideoPara(device, &i, &i, &i, &i, nullptr);
         }},
        {"DXGetSignalPresent",
         [&] {
             return DXGetSignalPresent(device, nullptr);
         }},
        {"DXHasAudio",
         [&] {
             return DXHasAudio(device, nullptr);
         }},
        {"DXGetDeviceState",
         [&] {
             return DXGetDeviceState(device, nullptr);
         }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), E_POINTER_) << name;
    // With a null handle the result is -2, not E_POINTER_, so handle validation precedes the
    // pointer checks.
    EXPECT_EQ(DXGetSignalPresent(nullptr, nullptr), -2) << "the handle is checked first";
}

} // namespace
