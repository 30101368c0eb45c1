// Inside the library: enumeration failures and how the exports report them, picking a device by
// position and name, long names, and taking a graph apart downstream of a filter.
#include "device/cap_manager.h"
#include "dshow/base/transform.h"
#include "dshow/classes.h"
#include "dshow/devices/default_devices.h"
#include "dshow/devices/device_registry.h"
#include "dshow/tests/test_filters.h"
#include "gdi/window.h"
#include "graphs/dev_enum.h"
#include "mavisto/mavisto.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace mavisto {
namespace {

using namespace zv::dshow::testing;

// Each test starts from a registry of five devices; TearDown uninitialises the library and sets
// the enumerator back to S_OK, because DeviceRegistry::instance is shared by every test in the
// process and a failure set by one would reach the next.
class Devices : public ::testing::Test {
protected:
    void SetUp() override {
        registerDirectShowClasses();
        registry().setDevices(devicesNamed("camera,microphone,sound,xvid,ima-adpcm"));
    }
    void TearDown() override {
        DXUninitialize();
        registry().setEnumeratorResult(S_OK);
    }
    static DeviceRegistry& registry() { return DeviceRegistry::instance(); }
    // The entry uses `name` as both id and friendly name, and its creation function ignores the
    // IID and out pointer and only returns hr, so any bind to it fails with exactly that code.
    static DeviceEntry failingDevice(const GUID& category, std::u16string name, HRESULT hr) {
        return {category, name, name, [hr](const IID&, void**) {
                    return hr;
                }};
    }
};

// With the class enumerator failing, CDSDevEnum throws CLibException carrying the code, while the
// exports return the same code; no device is counted since initialisation never got past the
// enumerator.
TEST_F(Devices, AFailingEnumeratorThrowsAndTheExportsReturnItsResult) {
    registry().setEnumeratorResult(E_ACCESSDENIED);
    try {
        CDSDevEnum walk(CLSID_VideoInputDeviceCategory);
        FAIL() << "no exception";
    } catch (const CLibException& e) {
        EXPECT_STREQ(e.what(), "Cant create Class enumerator");
        EXPECT_EQ(e.Error(), E_ACCESSDENIED);
    }
    DXDeviceInfo info[2];
    std::uint32_t count = 2;
    EXPECT_EQ(DXEnumAudioCodecs(info, &count), E_ACCESSDENIED);
    EXPECT_EQ(DXInitialize(), E_ACCESSDENIED);
    EXPECT_EQ(DXGetDeviceCount(), 0);
}

TEST_F(Devices, AFailedInitialisationKeepsNoDevice) {
    // The failing entry joins the fixture's video input devices, and its bind result reaches
    // DXInitialize unchanged.
    registry().addDevice(failingDevice(CLSID_VideoInputDeviceCategory, u"Gone", E_ACCESSDENIED));
    EXPECT_EQ(DXInitialize(), E_ACCESSDENIED) << "the bind's result";
    EXPECT_EQ(DXGetDeviceCount(), 0);
    int error = 0;
    // With no device kept, DXOpenDevice at index 0 returns null and writes -2 through its error
    // pointer.
    EXPECT_EQ(DXOpenDevice(0, &error), nullptr);
    EXPECT_EQ(error, -2);

    // A registry holding only a microphone has no video input entry; initialisation then fails
    // with E_FAIL rather than succeeding with no devices.
    registry().setDevices(devicesNamed("microphone"));
    EXPECT_EQ(DXInitialize(), E_FAIL) << "no capture device";
    EXPECT_EQ(DXGetDeviceCount(), 0);
}

TEST_F(Devices, FindDeviceFilterTakesPositionAndNameTogether) {
    // The audio compressor list built here reads IMA ADPCM, PCM, IMA ADPCM: the copy moved into
    // that category sits between the two plain entries.
    registry().setDevices(devicesNamed("xvid,ima-adpcm"));
    for (auto& entry : devicesNamed("ima-adpcm")) {
        entry.category = CLSID_AudioCompressorCategory;
        entry.id = u"second";
        entry.friendlyName = u"PCM";
        registry().addDevice(entry);
    }
    registry().addDevice(devicesNamed("ima-adpcm")[0]);
    // Each case needs position and name to agree: index 1 with "IMA ADPCM" is not found although
    // that name exists at 0 and 2, index 3 is past the end, and a null name matches whatever sits
    // at the index.
    const struct {
        int index;
        const char* name;
        HRESULT expected;
    } cases[] = {{0, "IMA ADPCM", S_OK},
                 {1, "PCM", S_OK},
                 {2, "IMA ADPCM", S_OK},
                 {3, "IMA ADPCM", VFW_E_NOT_FOUND},
                 {1, "IMA ADPCM", VFW_E_NOT_FOUND},
                 {1, nullptr, S_OK}};
    for (const auto& c : cases) {
        CComPtr<IBaseFilter> filter;
        EXPECT_EQ(FindDeviceFilter(CLSID_AudioCompressorCategory, c.index, c.name, &filter), c.expected)
            << c.index << " " << (c.name ? c.name : "any");
        // The out pointer is filled only on success, so every failed case leaves it null.
        EXPECT_EQ(filter != nullptr, c.expected == S_OK);
    }
    CComPtr<IBaseFilter> none;
    EXPECT_EQ(FindDeviceFilter(CLSID_VideoInputDeviceCategory, 0, nullptr, &none), VFW_E_NOT_FOUND)
        << "an empty category";
}

TEST_F(Devices, ALongNameIsCutAtACharacterBoundary) {
    std::u16string name;
    // Fifty copies of two characters make a 100-character name, 300 bytes in UTF-8, far more than
    // the record holds.
    for (int i = 0; i < 50; ++i)
        name += u"摄像";
    registry().addDevice({CLSID_VideoInputDeviceCategory, u"long", name, nullptr});
    DXDeviceInfo info[2];
    std::uint32_t count = 2;
    // The fixture's camera comes first, so the long name is in the second record.
    ASSERT_EQ(DXEnumVideoDevices(info, &count), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(std::strlen(info[1].name), 126u) << "42 characters of 3 bytes";
    // The first 6 bytes are the first two characters, so the cut keeps the start of the name.
    EXPECT_EQ(std::string(info[1].name, 6), "摄像");
}

TEST_F(Devices, ADeviceIsFoundByItsCutName) {
    // Only camera and sound remain, so the two entries added below are the only audio device and
    // the only audio codec, each with a 150-character name of 450 UTF-8 bytes.
    registry().setDevices(devicesNamed("camera,sound"));
    std::u16string longName;
    for (int i = 0; i < 50; ++i)
        longName += u"麦克风";
    for (const char* kind : {"microphone", "ima-adpcm"}) {
        DeviceEntry entry = devicesNamed(kind)[0];
        entry.friendlyName = longName;
        registry().addDevice(entry);
    }
    ASSERT_EQ(DXInitialize(), 0);
    // A null error pointer is accepted here.
    DXDevice device = DXOpenDevice(0, nullptr);
    DXDeviceInfo info[2];
    std::uint32_t count = 2;
    ASSERT_EQ(DXEnumAudioDevices(info, &count), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::strlen(info[0].name), 126u);
    // Selecting by a record whose name was cut must still find the device with the full name.
    EXPECT_EQ(DXSetAudioDevice(device, &info[0]), 0);

    // count is read as the array's capacity and overwritten with the number of records filled, so
    // it is set back to 2 before the next enumeration.
    count = 2;
    ASSERT_EQ(DXEnumAudioCodecs(info, &count), 0);
    ASSERT_EQ(count, 1u);
    CComPtr<IBaseFilter> codec;
    EXPECT_EQ(FindDeviceFilter(CLSID_AudioCompressorCategory, 0, info[0].name, &codec), S_OK);
    // A record whose name fills it without an end is read up to its size only.
    std::memset(info[1].name, 'a', sizeof info[1].name);
    CComPtr<IBaseFilter> none;
    EXPECT_EQ(FindDeviceFilter(CLSID_AudioCompressorCategory, 0, info[1].name, &none), VFW_E_NOT_FOUND);
}

// The codec names of a file's streams, as ffprobe reports them (empty without ffprobe).
std::string CodecsOf(const std::string& path) {
    std::string streams;
    std::unique_ptr<FILE, int (*)(FILE*)> probe(
        popen(("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "'").c_str(), "r"),
        pclose);
    char line[128];
    while (probe && std::fgets(line, sizeof line, probe.get()))
        streams += line;
    return streams;
}

TEST_F(Devices, WithoutCodecsTheRecordingKeepsVideoAndSoundUncompressed) {
    // Without the xvid and ima-adpcm entries no compressor exists, so the file must hold raw video
    // and 16-bit PCM.
    registry().setDevices(devicesNamed("camera,sound"));
    ASSERT_EQ(DXInitialize(), 0);
    DXDevice device = DXOpenDevice(0, nullptr);
    ASSERT_EQ(DXSetVideoPara(device, 0x10, 2, 160, 120, 25.0f), 0);
    ASSERT_EQ(DXDeviceRun(device), 0);
    const std::string path = ::testing::TempDir() + "mavisto-uncompressed.avi";
    ASSERT_EQ(DXStartCapture(device, path.c_str(), 1, 0, 0, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(DXDeviceStop(device), 0);

    const std::string streams = CodecsOf(path);
    // The file is read before it is removed and the skip comes after, so a skipped run leaves no
    // file behind.
    std::remove(path.c_str());
    if (streams.empty())
        GTEST_SKIP() << "ffprobe is not installed (scripts/setup installs it)";
    EXPECT_NE(streams.find("rawvideo"), std::string::npos) << streams;
    EXPECT_NE(streams.find("pcm_s16le"), std::string::npos) << streams;
}

// References held on an object besides the caller's own.
ULONG HeldElsewhere(IUnknown* object) {
    object->AddRef();
    return object->Release() - 1;
}

// The counts are taken before the device runs; starting preview, sound and recording must raise
// each source's outside count, and DXDeviceStop must bring every count back and clear each
// source's forwarding flag.
TEST_F(Devices, StoppingTheDeviceStopsEveryPartnerAndTakesItsSourcesOff) {
    ASSERT_EQ(DXInitialize(), 0);
    DXDevice handle = DXOpenDevice(0, nullptr);
    ASSERT_EQ(DXSetVideoPara(handle, 0x10, 2, 160, 120, 25.0f), 0);
    CDSCapture& device = *GetCapManager()->FindDevice(handle);
    CComPtr<IMultiGraphSource> preview, sound, recordingVideo, recordingAudio;
    device.preview.GetSource(&preview);
    device.sound.GetSource(&sound);
    device.recording.GetSource(0, &recordingVideo);
    device.recording.GetSource(1, &recordingAudio);
    // Raw pointers are enough here because the CComPtrs above keep each source alive until the
    // test ends.
    const std::vector<IMultiGraphSource*> sources{preview, sound, recordingVideo, recordingAudio};
    std::vector<ULONG> idle;
    for (IMultiGraphSource* source : sources)
        idle.push_back(HeldElsewhere(source));

    const auto window = zv::gdi::CreateWindowHandle(160, 120);
    const std::string path = ::testing::TempDir() + "mavisto-stop.avi";
    ASSERT_EQ(DXDeviceRun(handle), 0);
    ASSERT_EQ(DXStartPreview(handle, window, nullptr, 0), 0);
    ASSERT_EQ(DXSetSoundOut(handle, 1), 0);
    ASSERT_EQ(DXStartCapture(handle, path.c_str(), 1, 0, 0, 0), 0);
    for (std::size_t i = 0; i < sources.size(); ++i)
        EXPECT_GT(HeldElsewhere(sources[i]), idle[i]) << "source " << i << " attached";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    ASSERT_EQ(DXDeviceStop(handle), 0);
    EXPECT_TRUE(device.capture.IsStopped());
    for (CDSGraph* partner : device.Partners())
        EXPECT_TRUE(partner->IsStopped());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(HeldElsewhere(sources[i]), idle[i]) << "source " << i << " detached";
        CComPtr<IMultiGraphSourceMisc> misc;
        ASSERT_EQ(sources[i]->QueryInterface(IID_IMultiGraphSourceMisc, reinterpret_cast<void**>(&misc)),
                  S_OK);
        EXPECT_EQ(misc->GetForwardingFlag()->load(), 0) << "source " << i;
    }
    zv::gdi::DestroyWindowHandle(window);
    std::remove(path.c_str());
}

// A filter that passes its samples on.
class PassThrough : public CTransInPlaceFilter {
public:
    PassThrough() : CTransInPlaceFilter(u"pass", nullptr, GUID_NULL, nullptr) {}
    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT Transform(IMediaSample*) override { return S_OK; }
};

// A codec that takes no input.
class Refusing : public CTransInPlaceFilter {
public:
    Refusing() : CTransInPlaceFilter(u"refusing", nullptr, GUID_NULL, nullptr) {}
    HRESULT CheckInputType(const CMediaType*) override { return VFW_E_TYPE_NOT_ACCEPTED; }
    HRESULT Transform(IMediaSample*) override { return S_OK; }
};

// How many of the process's open files are the path.
int OpenHandles(const std::string& path) {
    int count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        count += std::filesystem::read_symlink(fd.path(), error) == path;
    }
    return count;
}

TEST_F(Devices, AFailedRecordingStartClosesItsFileAndLeavesNothingForTheNext) {
    registry().addDevice(
        {CLSID_VideoCompressorCategory, u"refusing", u"Refusing codec", [](const IID& iid, void** object) {
             // The creation function keeps the object alive with a temporary reference across the
             // query; the release afterwards leaves only the reference the query handed out, or
             // frees the object when the query failed.
             auto* filter = new Refusing;
             filter->NonDelegatingAddRef();
             const HRESULT hr = filter->NonDelegatingQueryInterface(iid, object);
             filter->NonDelegatingRelease();
             return hr;
         }});
    ASSERT_EQ(DXInitialize(), 0);
    DXDevice device = DXOpenDevice(0, nullptr);
    ASSERT_EQ(DXSetVideoPara(device, 0x10, 2, 160, 120, 25.0f), 0);
    DXDeviceInfo codecs[4];
    std::uint32_t count = 4;
    ASSERT_EQ(DXEnumVideoCodecs(codecs, &count), 0);
    // The codec is found by name, since its position depends on the registry's order.
    const auto refusing = std::find_if(codecs, codecs + count, [](const DXDeviceInfo& codec) {
        return codec.name == std::string("Refusing codec");
    });
    ASSERT_NE(refusing, codecs + count);
    ASSERT_EQ(DXSetVideoCodec(device, refusing), 0);
    ASSERT_EQ(DXDeviceRun(device), 0);

    const std::string failed = ::testing::TempDir() + "mavisto-failed.avi";
    EXPECT_LT(DXStartCapture(device, failed.c_str(), 1, 0, 0, 0), 0);
    // canonical throws for a path that does not exist, so this line also requires the failed start
    // to have made the file.
    EXPECT_EQ(OpenHandles(std::filesystem::canonical(failed)), 0) << "the file writer is gone";
    std::remove(failed.c_str());

    // A record that no longer names the codec at its place falls back to Xvid, as a null one does.
    DXDeviceInfo stale = *refusing;
    std::strcpy(stale.name, "Removed codec");
    ASSERT_EQ(DXSetVideoCodec(device, &stale), 0);
    ASSERT_EQ(DXSetVideoCodec(device, nullptr), 0);
    // The next recording has one multiplexer and one file.
    const std::string next = ::testing::TempDir() + "mavisto-next.avi";
    ASSERT_EQ(DXStartCapture(device, next.c_str(), 1, 0, 0, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(DXStopCapture(device), 0);
    EXPECT_EQ(OpenHandles(std::filesystem::canonical(next)), 0) << "closed as the recording stops";
    EXPECT_EQ(DXDeviceStop(device), 0);
    const std::string streams = CodecsOf(next);
    // Empty output means ffprobe is missing; then only the checks above count.
    EXPECT_TRUE(streams.empty() || streams.find("mpeg4") != std::string::npos) << streams;
    std::remove(next.c_str());
}

// Build and teardown do nothing, so a test fills the graph by hand through graph() and builder();
// FilterCount releases each filter before the next call to Next writes into the same pointer.
class ProbeGraph : public CDSGraph {
public:
    HRESULT BuildGraph() override { return S_OK; }
    HRESULT TeardownGraph() override { return S_OK; }
    IGraphBuilder* graph() { return m_graph; }
    ICaptureGraphBuilder2* builder() { return m_builder; }
    int FilterCount() {
        CComPtr<IEnumFilters> filters;
        m_graph->EnumFilters(&filters);
        int count = 0;
        for (CComPtr<IBaseFilter> filter; filters->Next(1, &filter, nullptr) == S_OK; filter.Release())
            ++count;
        return count;
    }
};

// A sink that cannot tell its state.
class Unsure : public TestSink {
public:
    HRESULT GetState(DWORD, FILTER_STATE* state) noexcept override {
        *state = State_Paused;
        return E_FAIL;
    }
};

TEST_F(Devices, TheStateIsWrittenEvenWhenItsQueryFails) {
    ProbeGraph graph;
    Held<Unsure> sink;
    graph.graph()->AddFilter(sink.get(), u"unsure");
    // GetState must pass the failure on while still writing 1 for paused, and IsStopped must count
    // that unknown state as not stopped.
    graph.Pause();
    int state = -1;
    EXPECT_EQ(graph.GetState(&state), E_FAIL);
    EXPECT_EQ(state, 1);
    EXPECT_FALSE(graph.IsStopped());
    // Stopped before the graph and the sink go out of scope.
    graph.Stop();
}

TEST_F(Devices, AGraphIsListedUnderEightHexDigitsOfItsAddressAndTheProcess) {
    ProbeGraph graph;
    DWORD cookie = 0;
    ASSERT_EQ(CDSGraph::AddToRot(graph.graph(), &cookie), S_OK);
    char name[64];
    // The expected item is "FilterGraph", the low 32 bits of the graph pointer and the process id,
    // each as 8 hex digits; a pointer ending in 0x12345678 gives "FilterGraph 12345678 pid ...".
    std::snprintf(name, sizeof name, "FilterGraph %08x pid %08x",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(graph.graph())),
                  static_cast<unsigned>(getpid()));
    const std::u16string item(name, name + std::strlen(name));
    CComPtr<IMoniker> moniker;
    ASSERT_EQ(CreateItemMoniker(u"!", item.c_str(), &moniker), S_OK);
    CComPtr<IRunningObjectTable> table;
    ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
    EXPECT_EQ(table->IsRunning(moniker), S_OK) << name;
    CDSGraph::RemoveFromRot(cookie);
    // After removal the same moniker no longer reports as running.
    EXPECT_NE(table->IsRunning(moniker), S_OK);
}

TEST_F(Devices, RemoveDownstreamTakesEveryFilterAfterTheSourceAndKeepsIt) {
    ProbeGraph graph;
    Held<TestSource> source;
    Held<PassThrough> first, second;
    Held<TestSink> sink;
    graph.graph()->AddFilter(source.get(), u"source");
    graph.graph()->AddFilter(first.get(), u"first");
    graph.graph()->AddFilter(second.get(), u"second");
    graph.graph()->AddFilter(sink.get(), u"sink");
    // RenderStream with an intermediate joins source, first and second; the next call joins second
    // to the sink, giving a chain of four filters.
    ASSERT_EQ(graph.builder()->RenderStream(nullptr, &MEDIATYPE_Video,
                                            static_cast<IBaseFilter*>(source.get()), first.get(),
                                            second.get()),
              S_OK);
    ASSERT_EQ(graph.builder()->RenderStream(nullptr, &MEDIATYPE_Video,
                                            static_cast<IBaseFilter*>(second.get()), nullptr, sink.get()),
              S_OK);
    ASSERT_EQ(graph.FilterCount(), 4);

    // Every filter after the source leaves the graph and the source's output is disconnected; the
    // source itself stays and the graph reads as stopped, 0.
    graph.RemoveDownstream(source.get());
    EXPECT_EQ(graph.FilterCount(), 1);
    EXPECT_FALSE(source->output()->IsConnected());
    EXPECT_FALSE(sink->input()->IsConnected());
    int state = -1;
    EXPECT_EQ(graph.GetState(&state), S_OK);
    EXPECT_EQ(state, 0);
}

} // namespace
} // namespace mavisto
