/*
 * Tests tasks attached to the deinterlace filter's processing chain, and a pseudo-colour task that
 * maps frames through a palette file. Isp wraps a Chain with an 8x4 video input. start must run
 * before AttachTask, which sets the task's media type and then starts it. RecordingTask counts its
 * calls and can be told to fail, so the tests can check listing, order and failure handling.
 * PColor adds to Isp: deinterlacing is off and the pseudo-colour task is attached, and map pushes
 * one frame and returns the bytes of the last output.
 */
#include "filters/deinterlace_filter.h"
#include "filters/pcolor_task.h"
#include "graph_harness.h"

#include <filesystem>
#include <fstream>

using namespace mavisto;
using namespace mavisto::testing;

namespace {

constexpr LONG Width = 8, Height = 4;

// Counts its calls; each Process appends the task's mark to a shared trace.
class RecordingTask : public CUnknown, public IispTask {
public:
    // trace may be null, in which case Process only counts.
    explicit RecordingTask(std::vector<char>* trace = nullptr, char mark = 0)
        : CUnknown(u"task", nullptr), trace_(trace), mark_(mark) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override {
        if (iid == IID_IispTask)
            return GetInterface(static_cast<IispTask*>(this), object);
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) noexcept override {
        ++typesSet;
        subtype = type->subtype;
        return typeResult;
    }
    HRESULT Start() noexcept override {
        ++starts;
        return startResult;
    }
    HRESULT Process(IMediaSample*) noexcept override {
        ++processed;
        if (trace_)
            trace_->push_back(mark_);
        return processResult;
    }
    HRESULT Stop() noexcept override {
        ++stops;
        return S_OK;
    }
    int typesSet = 0, starts = 0, processed = 0, stops = 0;
    GUID subtype{};
    // These results let a test make the task refuse at the media type, start or process step.
    HRESULT typeResult = S_OK, startResult = S_OK, processResult = S_OK;

private:
    std::vector<char>* trace_;
    char mark_;
};

struct Isp : Chain<CDeinterlaceFilter> {
    explicit Isp(const GUID& subtype = MEDIASUBTYPE_YUY2)
        : Chain(videoType(subtype, Width, Height), 6, u"d-isp filter") {}
    void start() {
        ASSERT_EQ(build(), S_OK);
        ASSERT_EQ(graph.run(), S_OK);
    }
    HRESULT push(BYTE value = 0) {
        const CMediaType& type = source->output()->CurrentMediaType();
        // Fills one whole frame, sized by the connected media type, with value.
        return source->push(std::vector<BYTE>(type.GetSampleSize(), value));
    }
};

TEST(IspTasks, AttachingNeedsAConnectedFilterAndStartsATaskOnce) {
    Isp isp;
    Held<RecordingTask> task;
    // Before build the filter has no connection, so attaching fails without calling the task at
    // all.
    EXPECT_EQ(isp.filter->AttachTask(task.get()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(task->typesSet + task->starts, 0);

    isp.start();
    EXPECT_EQ(isp.filter->AttachTask(task.get()), S_OK);
    // A second attach of the same task sets its type again, but does not start it again or list it
    // twice.
    EXPECT_EQ(isp.filter->AttachTask(task.get()), S_OK);
    EXPECT_EQ(task->typesSet, 2);
    EXPECT_EQ(task->starts, 1);
    EXPECT_EQ(task->subtype, MEDIASUBTYPE_YUY2);
    ASSERT_EQ(isp.push(), S_OK);
    EXPECT_EQ(task->processed, 1) << "listed once";

    EXPECT_EQ(isp.filter->DetachTask(task.get()), S_OK);
    // Detaching twice succeeds and stops the task only once. Later frames still pass through
    // without it.
    EXPECT_EQ(isp.filter->DetachTask(task.get()), S_OK);
    EXPECT_EQ(task->stops, 1);
    ASSERT_EQ(isp.push(), S_OK);
    EXPECT_EQ(task->processed, 1);
    EXPECT_EQ(isp.outputs.size(), 2u);
}

TEST(IspTasks, ARefusingTaskIsNotListed) {
    Isp isp;
    isp.start();
    Held<RecordingTask> refusesType, refusesStart;
    refusesType->typeResult = VFW_E_TYPE_NOT_ACCEPTED;
    refusesStart->startResult = E_FAIL;
    EXPECT_EQ(isp.filter->AttachTask(refusesType.get()), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(refusesType->starts, 0);
    EXPECT_EQ(isp.filter->AttachTask(refusesStart.get()), E_FAIL);
    ASSERT_EQ(isp.push(), S_OK);
    EXPECT_EQ(refusesType->processed + refusesStart->processed, 0);
    EXPECT_EQ(isp.filter->DetachTask(refusesStart.get()), S_OK);
    // A task whose Start failed was never listed, so detaching it does not call its Stop.
    EXPECT_EQ(refusesStart->stops, 0);
}

TEST(IspTasks, TasksRunInAttachOrderOnEveryOutputFrame) {
    Isp isp;
    // Double rate makes each input frame yield two output frames, so two pushes give four outputs
    // and eight task calls in attach order.
    isp.filter->SetDoubleRate(VARIANT_TRUE);
    isp.start();
    std::vector<char> trace;
    Held<RecordingTask> first(&trace, 'a'), failing(&trace, 'b');
    failing->processResult = E_FAIL;
    ASSERT_EQ(isp.filter->AttachTask(first.get()), S_OK);
    ASSERT_EQ(isp.filter->AttachTask(failing.get()), S_OK);
    ASSERT_EQ(isp.push(), S_OK);
    ASSERT_EQ(isp.push(), S_OK);
    EXPECT_EQ(std::string(trace.begin(), trace.end()), "abababab") << "two output frames per input frame";
    EXPECT_EQ(isp.outputs.size(), 4u) << "a failing task does not stop the frame";
    isp.filter->DetachTask(first.get());
    isp.filter->DetachTask(failing.get());
}

// Pseudo-colour

// A palette of 256 records k = (0, 0, k, 0).
std::filesystem::path writePalette(const std::string& name, std::uint32_t magic = kPaletteMagic,
                                   std::uint32_t records = 256) {
    // The process id in the name keeps test processes that run in parallel from sharing a file.
    const auto path = std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()) + ".pal");
    std::ofstream file(path, std::ios::binary);
    // The file starts with the magic and the record count as two 32-bit words in native byte
    // order, followed by four bytes per record.
    const std::uint32_t header[2] = {magic, records};
    file.write(reinterpret_cast<const char*>(header), sizeof header);
    for (std::uint32_t k = 0; k < records; ++k) {
        const char record[4] = {0, 0, static_cast<char>(k), 0};
        file.write(record, 4);
    }
    return path;
}

struct PColor : Isp {
    explicit PColor(const GUID& subtype) : Isp(subtype), task(u"pcolor") {
        // Deinterlacing is switched off before start, so only the pseudo-colour task changes
        // frames.
        filter->EnableDeinterlace(kDeinterlaceOff);
        start();
        EXPECT_EQ(filter->AttachTask(task.get()), S_OK);
    }
    // The task member is destroyed before the Isp base, so it is detached here first.
    ~PColor() { filter->DetachTask(task.get()); }
    std::vector<BYTE> map(const std::vector<BYTE>& frame) {
        EXPECT_EQ(source->push(frame), S_OK);
        return outputs.back().bytes;
    }
    Held<CPColorIspTask> task;
};

TEST(PColorTask, MapsFramesByBrightnessWhileAPaletteIsLoaded) {
    const auto palette = writePalette("pcolor");
    {
        // Grey YUY2 (Y0 100, neutral chroma): index 100 / 2 + 64 = 114, record (0, 0, 114):
        // Y = trunc(0.299 x 114) = 34, U = trunc(-0.147 x 114) = -16 (240), V = trunc(0.615 x 114) = 70.
        PColor yuy2(MEDIASUBTYPE_YUY2);
        std::vector<BYTE> grey(Width * Height * 2);
        for (std::size_t i = 0; i < grey.size(); i += 4)
            std::copy_n(std::begin({BYTE(100), BYTE(128), BYTE(7), BYTE(128)}), 4, grey.begin() + i);
        EXPECT_EQ(yuy2.map(grey), grey) << "no palette: unchanged";
        ASSERT_EQ(yuy2.task->Enable(palette.c_str(), 12345), S_OK);
        const auto mapped = yuy2.map(grey);
        EXPECT_EQ(std::vector<BYTE>(mapped.begin(), mapped.begin() + 4),
                  (std::vector<BYTE>{34, 240, 34, 70}));
        // A null path unloads the palette, and frames pass through unchanged again.
        ASSERT_EQ(yuy2.task->Enable(nullptr, 0), S_OK);
        EXPECT_EQ(yuy2.map(grey), grey);
    }
    {
        // RGB24 grey x has index x and takes (palette byte 2, byte 1, byte 0) = (x, 0, 0).
        PColor rgb(MEDIASUBTYPE_RGB24);
        ASSERT_EQ(rgb.task->Enable(palette.c_str(), 0), S_OK);
        const auto mapped = rgb.map(std::vector<BYTE>(Width * Height * 3, 50));
        EXPECT_EQ(std::vector<BYTE>(mapped.begin(), mapped.begin() + 3), (std::vector<BYTE>{50, 0, 0}));
        // The last byte is palette byte 0 of the last pixel, so a 0 there shows the last pixel was
        // mapped too.
        EXPECT_EQ(mapped.back(), 0);
    }
    std::filesystem::remove(palette);
}

TEST(PColorTask, AFailedLoadSwitchesTheEffectOff) {
    const auto good = writePalette("good"), badMagic = writePalette("magic", 0x12345678),
               empty = writePalette("empty", kPaletteMagic, 0);
    PColor task(MEDIASUBTYPE_YUY2);
    const std::vector<BYTE> frame(Width * Height * 2, 90);
    // Each pass first loads a good palette. An unchanged frame afterwards shows that a failed load
    // also drops the palette that was in use.
    for (const auto& bad : {badMagic, empty, std::filesystem::path("/nonexistent/palette.pal")}) {
        ASSERT_EQ(task.task->Enable(good.c_str(), 0), S_OK);
        EXPECT_EQ(task.task->Enable(bad.c_str(), 0), E_INVALIDARG) << bad;
        EXPECT_EQ(task.map(frame), frame) << bad;
    }
    for (const auto& path : {good, badMagic, empty})
        std::filesystem::remove(path);
}

TEST(PColorTask, RefusesFramesItCannotMap) {
    Held<CPColorIspTask> task(u"pcolor");
    CMediaType rgb8 = videoType(MEDIASUBTYPE_RGB24);
    rgb8.SetSubtype(&MEDIASUBTYPE_RGB8);
    // An 8-bit RGB subtype is refused, while the packed 4:2:2 YVYU order is accepted.
    EXPECT_EQ(task->SetMediaType(&rgb8), VFW_E_TYPE_NOT_ACCEPTED);
    const CMediaType yvyu = [] {
        CMediaType type = videoType();
        type.SetSubtype(&MEDIASUBTYPE_YVYU);
        return type;
    }();
    EXPECT_EQ(task->SetMediaType(&yvyu), S_OK);
}

} // namespace
