/*
 * Builds capture graphs through the capture graph builder and checks the AVI files the mux writes,
 * by walking their RIFF structure and, when ffprobe is installed, by probing and decoding them
 * with ffprobe and ffmpeg. One recording runs a camera through Xvid and a microphone through IMA
 * ADPCM, one checks a failing output path, one an empty recording, and one a recording split into
 * OpenDML parts. The last test checks the IMA ADPCM encoder's block layout and its output against
 * a reference decoder.
 */
#include "com/creation.h"
#include "com/property_bag.h"
#include "dshow/avi/avi_mux.h"
#include "dshow/classes.h"
#include "dshow/codecs/ima_adpcm_encoder.h"
#include "dshow/devices/virtual_camera.h"
#include "riff_walker.h"
#include "test_filters.h"
#include "testing/wait_scale.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace zv::dshow;
using namespace zv::dshow::testing;
using namespace std::chrono_literals;

namespace {

// The filter of the device or codec with this name in the category, bound through its moniker.
ComPtr<IBaseFilter> deviceNamed(const GUID& category, const std::u16string& name) {
    ComPtr<ICreateDevEnum> devices;
    // Devices and codecs are reached through the system device enumerator, as an application
    // would, not by creating the classes directly.
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, IID_ICreateDevEnum, devices.out()), S_OK);
    ComPtr<IEnumMoniker> monikers;
    // Any result but S_OK, including another success code, ends the search with no filter.
    if (devices->CreateClassEnumerator(category, monikers.put(), 0) != S_OK)
        return nullptr;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.out());
        VARIANT value{};
        // Setting VT_BSTR before Read asks the property bag for the name as a string.
        value.vt = VT_BSTR;
        if (SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)) && std::u16string(value.bstrVal) == name) {
            // The BSTR is freed on both the match and the miss path, so no name leaks across
            // iterations.
            VariantClear(&value);
            ComPtr<IBaseFilter> filter;
            EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.out()), S_OK);
            return filter;
        }
        VariantClear(&value);
    }
    return nullptr;
}

std::string run(const std::string& command) {
    std::string output;
    // Appending 2>&1 folds stderr into the captured text, so error messages from the tools land in
    // the output the tests check.
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        std::array<char, 512> buffer;
        // fgets reads at most 511 characters per pass, so longer lines arrive in pieces that are
        // appended in turn.
        while (std::fgets(buffer.data(), buffer.size(), pipe))
            output += buffer.data();
        ::pclose(pipe);
    }
    return output;
}

bool haveFfprobe() {
    // command -v prints the program's path only when it exists, so finding ffprobe in the output
    // means it can be run.
    return run("command -v ffprobe").find("ffprobe") != std::string::npos;
}

struct Recording : CaptureGraph {
    // The graph is stopped before the file is removed, so nothing is still writing it; setting
    // ZV_KEEP_RECORDING keeps the file for inspection.
    ~Recording() {
        control->Stop();
        if (!std::getenv("ZV_KEEP_RECORDING"))
            std::filesystem::remove(path);
    }
    std::u16string path16() const { return {path.begin(), path.end()}; }
    // The process id in the name keeps concurrent test processes from writing the same file.
    std::string path =
        (std::filesystem::temp_directory_path() / ("zv_recording_" + std::to_string(::getpid()) + ".avi"))
            .string();
};

TEST(Recording, CameraAndMicrophoneThroughBothEncodersIntoAPlayableAvi) {
    Recording r;
    ComPtr<IBaseFilter> mux;
    // SetOutputFileName adds the mux and returns it, and the file exists on disk from this call
    // on.
    ASSERT_EQ(r.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, r.path16().c_str(), mux.put(), nullptr), S_OK);
    ASSERT_TRUE(std::filesystem::exists(r.path)); // created at once

    auto camera = deviceNamed(CLSID_VideoInputDeviceCategory, u"Virtual Camera");
    auto microphone = deviceNamed(CLSID_AudioInputDeviceCategory, u"Virtual Microphone");
    auto xvid = deviceNamed(CLSID_VideoCompressorCategory, u"Xvid MPEG-4 Codec");
    auto adpcm = deviceNamed(CLSID_AudioCompressorCategory, u"IMA ADPCM");
    ASSERT_TRUE(camera);
    ASSERT_TRUE(microphone);
    ASSERT_TRUE(xvid);
    ASSERT_TRUE(adpcm);
    // The capture format is set before the camera is rendered, so the streams are built at 352 by
    // 288.
    ASSERT_EQ(setCaptureFormat(camera.get(), MEDIASUBTYPE_YUY2, 352, 288), S_OK);
    r.graph->AddFilter(camera.get(), u"VideoCap");
    r.graph->AddFilter(microphone.get(), u"Audio source");
    r.graph->AddFilter(xvid.get(), u"video enc");
    r.graph->AddFilter(adpcm.get(), u"audio enc");
    // Interleaved streams are not what these devices offer; video is.
    EXPECT_TRUE(FAILED(r.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, camera.get(),
                                               xvid.get(), mux.get())));
    // The video chain runs camera, Xvid, mux through the capture pin.
    ASSERT_EQ(
        r.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.get(), xvid.get(), mux.get()),
        S_OK);
    // The audio chain passes no pin category and goes microphone, ADPCM encoder, mux.
    ASSERT_EQ(r.builder->RenderStream(nullptr, &MEDIATYPE_Audio, microphone.get(), adpcm.get(), mux.get()),
              S_OK);
    // Every filter follows the graph's default clock, which timestamps both streams on one
    // timeline.
    ASSERT_EQ(r.graph->SetDefaultSyncSource(), S_OK);

    ASSERT_EQ(r.control->Run(), S_OK);
    std::this_thread::sleep_for(3s);
    ASSERT_EQ(r.control->Stop(), S_OK);
    // A sanitized build encodes slower than the camera delivers: it keeps fewer frames.
    const unsigned slowdown = zv::testTimeScale();

    const AviFile avi = walkAvi(r.path);
    ASSERT_TRUE(avi.valid);
    // The RIFF size field excludes the 8 bytes of the RIFF id and the size field itself.
    EXPECT_EQ(avi.riffSize + 8, avi.fileSize);
    EXPECT_EQ(avi.parts, 1u);
    EXPECT_EQ(avi.streams, 2u);
    EXPECT_EQ(avi.width, 352u);
    EXPECT_EQ(avi.height, 288u);
    ASSERT_EQ(avi.streamTypes, (std::vector<std::string>{"vids", "auds"}));
    EXPECT_EQ(avi.handlers[0], "XVID");
    // With a slowdown of 2 the lower bound falls from 60 to 30 frames.
    EXPECT_GE(avi.totalFrames, 60u / slowdown); // 75 in 3 s, with room for a slow machine
    EXPECT_LE(avi.totalFrames, 80u);
    EXPECT_EQ(avi.lengths[0], avi.totalFrames);
    // Every chunk is in the index, in order, with its offset from the movi list.
    ASSERT_EQ(avi.index.size(), avi.chunks.size());
    std::size_t keyFrames = 0, videoChunks = 0;
    for (std::size_t i = 0; i < avi.chunks.size(); ++i) {
        EXPECT_EQ(avi.index[i].id, avi.chunks[i].id);
        EXPECT_EQ(avi.index[i].size, avi.chunks[i].size);
        // Legacy index offsets are counted from the movi list, so adding moviOffset must land on
        // each chunk's position in the file.
        EXPECT_EQ(avi.moviOffset + avi.index[i].offset, avi.chunks[i].offset);
        if (avi.chunks[i].id == "00dc") {
            // Video chunks with flag bit 0x10 in the index are counted as key frames.
            keyFrames += (avi.index[i].flags & 0x10) ? 1 : 0;
            if (videoChunks++ == 0) {
                EXPECT_TRUE(avi.index[i].flags & 0x10) << "the first frame is a key frame";
            }
        } else {
            // Every chunk that is not video must be the second stream's audio.
            EXPECT_EQ(avi.chunks[i].id, "01wb");
        }
    }
    EXPECT_EQ(videoChunks, avi.totalFrames);
    EXPECT_GE(keyFrames, 1u);
    // Fewer key frames than video chunks means the encoder also wrote frames that depend on
    // earlier ones.
    EXPECT_LT(keyFrames, videoChunks);

    if (!haveFfprobe())
        GTEST_SKIP() << "ffprobe is not installed (scripts/setup installs it)";
    const std::string streams = run(
        "ffprobe -v error -show_entries stream=codec_name,codec_type,duration -of csv=p=0 '" + r.path + "'");
    EXPECT_NE(streams.find("mpeg4,video,"), std::string::npos) << streams;
    EXPECT_NE(streams.find("adpcm_ima_wav,audio,"), std::string::npos) << streams;
    double videoSeconds = 0;
    // The duration follows the video codec and type fields in the ffprobe CSV line, six characters
    // after the match.
    std::sscanf(streams.c_str() + streams.find("video,") + 6, "%lf", &videoSeconds);
    EXPECT_GE(videoSeconds, 2.5 / slowdown) << streams;
    EXPECT_LE(videoSeconds, 3.5) << streams;
    // The audio stream's length is what its blocks decode to: 16-bit mono at 22050 a second.
    const std::string pcmBytes = run("ffmpeg -v error -i '" + r.path + "' -map 0:a -f s16le - | wc -c");
    // Decoded audio is 2 bytes per sample, so 132300 bytes is 132300 / 44100 = 3.0 seconds.
    EXPECT_NEAR(std::stod(pcmBytes) / (2 * 22050), 3.0, 0.5) << pcmBytes;
    // Every frame decodes.
    const std::string decoded = run("ffmpeg -v error -i '" + r.path + "' -f null - && echo decoded");
    EXPECT_EQ(decoded, "decoded\n");
    const std::string frames = run("ffprobe -v error -count_frames -select_streams v -show_entries "
                                   "stream=nb_read_frames -of csv=p=0 '" +
                                   r.path + "'");
    // ffprobe counts by decoding every frame, which must match the frame count in the AVI header.
    EXPECT_EQ(std::stoul(frames), avi.totalFrames);
}

TEST(Recording, AnUnwritablePathFailsAtOnceAndLeavesTheGraphAsItWas) {
    Recording r;
    ComPtr<IBaseFilter> mux;
    EXPECT_EQ(
        r.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, u"/nonexistent-folder/out.avi", mux.put(), nullptr),
        zv::com::hresult(0x80070003));
    EXPECT_FALSE(mux);
    ComPtr<IEnumFilters> filters;
    ASSERT_EQ(r.graph->EnumFilters(filters.put()), S_OK);
    ComPtr<IBaseFilter> any;
    // S_FALSE from Next means the enumerator is empty: the failed call added no mux to the graph.
    EXPECT_EQ(filters->Next(1, any.put(), nullptr), S_FALSE);
}

TEST(Recording, AStopWithoutSamplesLeavesAnEmptyButValidFile) {
    Recording r;
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(r.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, r.path16().c_str(), mux.put(), nullptr), S_OK);
    ComPtr<IBaseFilter> camera;
    ASSERT_EQ(createFilter<VirtualCamera>(IID_IBaseFilter, camera.out()), S_OK);
    r.graph->AddFilter(camera.get(), u"camera");
    // With no compressor the camera's YUY2 frames go to the mux uncompressed, hence the YUY2
    // handler below.
    ASSERT_EQ(r.builder->RenderStream(nullptr, &MEDIATYPE_Video, camera.get(), nullptr, mux.get()), S_OK);
    // Pausing and stopping without running writes no samples, yet the mux must still finish a
    // complete file.
    ASSERT_EQ(r.control->Pause(), S_OK);
    ASSERT_EQ(r.control->Stop(), S_OK);
    const AviFile avi = walkAvi(r.path);
    ASSERT_TRUE(avi.valid);
    EXPECT_EQ(avi.riffSize + 8, avi.fileSize);
    EXPECT_EQ(avi.streamTypes, std::vector<std::string>{"vids"});
    // Even an empty recording gets a super index with one entry.
    EXPECT_EQ(avi.superIndexEntries, std::vector<std::uint32_t>{1});
    EXPECT_EQ(avi.handlers[0], std::string("YUY2"));
    EXPECT_EQ(avi.totalFrames, 0u);
    EXPECT_TRUE(avi.index.empty());
}

TEST(Recording, LongRecordingsGoOnInOpenDmlParts) {
    Recording r;
    ComPtr<IBaseFilter> mux;
    ASSERT_EQ(r.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, r.path16().c_str(), mux.put(), nullptr), S_OK);
    // Parts of 1 MB stand for the 1 GiB of real files: five uncompressed frames each.
    dynamic_cast<AviMux*>(mux.get())->setPartLimit(1 << 20);
    ComPtr<IBaseFilter> camera;
    ASSERT_EQ(createFilter<VirtualCamera>(IID_IBaseFilter, camera.out()), S_OK);
    ASSERT_EQ(setCaptureFormat(camera.get(), MEDIASUBTYPE_YUY2, 352, 288), S_OK);
    r.graph->AddFilter(camera.get(), u"camera");
    ASSERT_EQ(r.builder->RenderStream(nullptr, &MEDIATYPE_Video, camera.get(), nullptr, mux.get()), S_OK);
    ASSERT_EQ(r.control->Run(), S_OK);
    std::this_thread::sleep_for(zv::scaledWait(1200ms)); // long enough for three parts
    ASSERT_EQ(r.control->Stop(), S_OK);

    const AviFile avi = walkAvi(r.path);
    ASSERT_TRUE(avi.valid);
    EXPECT_EQ(avi.partsEnd, avi.fileSize);
    EXPECT_GE(avi.parts, 3u);
    ASSERT_EQ(avi.superIndexEntries, std::vector<std::uint32_t>{avi.parts});
    ASSERT_EQ(avi.standardIndexes.size(), avi.parts);
    // The stream header length counts the frames of every part.
    EXPECT_EQ(avi.lengths[0], avi.chunks.size()); // every part's frames
    EXPECT_EQ(avi.odmlTotalFrames, avi.chunks.size());
    // The AVI 1.0 main header and legacy index cover the first part only, so both fall short of
    // the whole chunk count.
    EXPECT_EQ(avi.totalFrames, avi.index.size()); // the first part's, as AVI 1.0 counts them
    EXPECT_LT(avi.index.size(), avi.chunks.size());
    // The standard indexes point at every chunk's data.
    std::size_t chunk = 0;
    for (const auto& index : avi.standardIndexes)
        for (const auto& [offset, size] : index.entries) {
            ASSERT_LT(chunk, avi.chunks.size());
            // Standard index entries point past the 8-byte chunk header, at the data, relative to
            // the index's base offset.
            EXPECT_EQ(index.baseOffset + offset, avi.chunks[chunk].offset + 8);
            // The top bit of each size is masked off before comparing with the chunk size.
            EXPECT_EQ(size & 0x7FFFFFFF, avi.chunks[chunk].size);
            ++chunk;
        }
    EXPECT_EQ(chunk, avi.chunks.size());

    if (!haveFfprobe())
        GTEST_SKIP() << "ffprobe is not installed (scripts/setup installs it)";
    const std::string frames = run("ffprobe -v error -count_frames -select_streams v -show_entries "
                                   "stream=nb_read_frames -of csv=p=0 '" +
                                   r.path + "'");
    EXPECT_EQ(std::stoul(frames), avi.chunks.size()) << frames;
}

// The standard IMA ADPCM decoder, to check the encoder against.
std::vector<std::int16_t> decodeImaMono(const BYTE* block, int samplesPerBlock) {
    // Step sizes indexed by a state value that is kept between 0 and 88.
    static const int steps[89] = {
        7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
        31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
        130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
        544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
        2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
        9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    // Codes whose magnitude bits are 0 to 3 shrink the step index by one; 4 to 7 grow it by 2, 4,
    // 6 or 8.
    static const int indexSteps[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    std::int16_t first;
    std::memcpy(&first, block, 2);
    // A mono block starts with the first sample in bytes 0 and 1 and the step index in byte 2;
    // codes begin at byte 4.
    int predictor = first, index = block[2];
    std::vector<std::int16_t> out{first};
    for (int i = 0; i < samplesPerBlock - 1; ++i) {
        // Two 4-bit codes per byte, low nibble first: sample i uses byte 4 + i / 2.
        const int code = (block[4 + i / 2] >> ((i % 2) * 4)) & 15;
        const int step = steps[index];
        // With step 7 and code 5 the change is 0 + 7 + 1 = 8, added since bit 8 is clear, and the
        // index rises by 4.
        int change = step >> 3;
        if (code & 4)
            change += step;
        if (code & 2)
            change += step >> 1;
        if (code & 1)
            change += step >> 2;
        predictor = std::clamp(predictor + ((code & 8) ? -change : change), -32768, 32767);
        index = std::clamp(index + indexSteps[code & 7], 0, 88);
        out.push_back(static_cast<std::int16_t>(predictor));
    }
    return out;
}

TEST(ImaAdpcm, BlocksDecodeCloseToTheInput) {
    const struct {
        WORD channels;
        DWORD rate;
        WORD align, samplesPerBlock;
    } formats[] = {
        {1, 8000, 256, 505}, {1, 22050, 512, 1017}, {2, 22050, 1024, 1017}, {1, 44100, 1024, 2041}};
    for (const auto& f : formats) {
        // A block holds a 4-byte header per channel plus two samples per byte, so a mono 256-byte
        // block holds (256 - 4) * 2 + 1 = 505 samples.
        const IMAADPCMWAVEFORMAT format = imaAdpcmFormat(f.channels, f.rate);
        EXPECT_EQ(format.wfx.nBlockAlign, f.align);
        EXPECT_EQ(format.wSamplesPerBlock, f.samplesPerBlock);
        // With integer division, 8000 * 256 / 505 gives 4055 bytes a second.
        EXPECT_EQ(format.wfx.nAvgBytesPerSec, f.rate * f.align / f.samplesPerBlock);
    }
    const IMAADPCMWAVEFORMAT format = imaAdpcmFormat(1, 22050);
    std::vector<std::int16_t> pcm(format.wSamplesPerBlock * 2);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440.0 * i / 22050)));
    ImaChannel state;
    std::vector<BYTE> blocks(format.wfx.nBlockAlign * 2);
    // The same channel state is passed to both calls, so the second block carries on from where
    // the first ended.
    encodeImaBlock(pcm.data(), 1, format.wSamplesPerBlock, &state, blocks.data());
    encodeImaBlock(pcm.data() + format.wSamplesPerBlock, 1, format.wSamplesPerBlock, &state,
                   blocks.data() + format.wfx.nBlockAlign);
    for (int b = 0; b < 2; ++b) {
        const auto decoded =
            decodeImaMono(blocks.data() + b * format.wfx.nBlockAlign, format.wSamplesPerBlock);
        int worst = 0;
        for (std::size_t i = 20; i < decoded.size(); ++i) // past the step size's settling
            worst = std::max(worst, std::abs(decoded[i] - pcm[b * format.wSamplesPerBlock + i]));
        // A decoded sample more than 399 away from its input fails the block.
        EXPECT_LT(worst, 400) << "block " << b;
    }
}

} // namespace
