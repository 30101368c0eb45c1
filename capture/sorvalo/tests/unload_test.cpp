// Unloading the library while its tasks are switched on: they are detached first, so the device's
// stream goes on without calling into code that is gone.
#include "com/object.h"
#include "mavisto/isp_task.h"
#include "mavisto/mavisto.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Counts the frames the device hands it; frames is atomic because Process runs on the stream's
// thread while the test reads the count on its own.
class CountingTask final : public zv::com::ComObject<mavisto::IispTask> {
public:
    zv::com::HRESULT SetMediaType(const zv::dshow::AM_MEDIA_TYPE*) noexcept override { return 0; }
    zv::com::HRESULT Start() noexcept override { return 0; }
    zv::com::HRESULT Process(zv::dshow::IMediaSample*) noexcept override { return ++frames, 0; }
    zv::com::HRESULT Stop() noexcept override { return 0; }
    std::atomic<int> frames{0};

private:
    // Answers only the IispTask iid; every other iid gets null.
    void* interfaceFor(const zv::com::IID& iid) override {
        return iid == mavisto::IID_IispTask ? static_cast<mavisto::IispTask*>(this) : nullptr;
    }
};

template <class Function>
Function* exported(void* library, const char* name) {
    // Looks up an export by name and casts it to the given function type, which must match the
    // export's real signature.
    return reinterpret_cast<Function*>(dlsym(library, name));
}

} // namespace

TEST(SorvaloUnload, TasksAreDetachedAndImagesDestroyed) {
    ASSERT_EQ(DXInitialize(), 0);
    DXDevice device = DXOpenDevice(0, nullptr);
    ASSERT_EQ(DXSetVideoPara(device, 0x10, 2, 320, 240, 25.0f), 0);
    ASSERT_EQ(DXDeviceRun(device), 0);

    void* library = dlopen(SORVALO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Switch = int(DXDevice, int);
    using SetOsd =
        int(DXDevice, int, int, int, const char*, int, const char*, uint32_t, uint32_t, int, uint8_t);
    using CreateImage = void*(const uint8_t*, uint32_t, int, int, int, int*);
    // Turns on flip, mirror and the overlay and makes an image, so the library has live state on
    // the running device when it is unloaded.
    ASSERT_EQ(exported<Switch>(library, "DXFlipVideo")(device, 1), 0);
    ASSERT_EQ(exported<Switch>(library, "DXMirrorVideo")(device, 1), 0);
    ASSERT_EQ(exported<SetOsd>(library, "DXSetOSD")(device, 1, 0, 0, "", 120, "Arial", 0xFFFFFF, 0, 0, 0), 0);
    ASSERT_EQ(exported<int(DXDevice, int, int)>(library, "DXEnableOSD")(device, 1, 1), 0);
    const uint8_t pixels[12] = {};
    ASSERT_NE(exported<CreateImage>(library, "DXCreateBufferImg")(pixels, 12, 0, 2, 2, nullptr), nullptr);
    // Lets the stream run frames through the switched-on features before the unload.
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(dlclose(library), 0);
    // RTLD_NOLOAD returns null only when the library is not loaded, so this checks that dlclose
    // really unmapped it rather than just dropping a count.
    ASSERT_EQ(dlopen(SORVALO_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "unloaded";

    auto task = zv::com::ComPtr<CountingTask>::attach(new CountingTask);
    ASSERT_EQ(DXAttachIspTask(device, task.get()), 0);
    // Waits up to 5 s for five frames, so a stream that stalled after the unload fails here
    // instead of hanging the test.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (task->frames < 5 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(task->frames, 5) << "the stream goes on";
    EXPECT_EQ(DXDetachIspTask(device, task.get()), 0);
    DXUninitialize();
}
