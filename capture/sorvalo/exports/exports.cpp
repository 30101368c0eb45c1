// The library's exported functions.
#include "exports/registries.h"
#include "files/picture_files.h"
#include "tasks/frame_buffer_task.h"

#include <algorithm>
#include <new>
#include <vector>

using namespace sorvalo;

namespace {

// The only device state in which DXGetFrameBuffer captures; any other state gives -3.
constexpr int kRunning = 2;

// Switches a flip, mirror or raw-video task on: configured, then attached (again).
template <class Task, class Configure>
int switchOn(TaskMap<Task>& map, DXDevice device, Configure configure) {
    // Makes and registers the task when the device has none. The returned value is only the
    // attach's; configure's result is ignored.
    Task& task = RegisteredTask(map, device);
    configure(task);
    return DXAttachIspTask(device, task.task());
}

template <class Task, class Configure>
int switchOff(TaskMap<Task>& map, DXDevice device, Configure configure) {
    // A device with no registered task is left alone and gets 0.
    const auto entry = map.find(device);
    if (entry == map.end())
        return 0;
    // Configure runs before Unregister detaches the task and drops the map's reference to it.
    const int result = configure(*entry->second.get());
    Unregister(map, entry);
    return result;
}

template <class Image, class... Arguments>
DXImage createImage(int* error, Arguments... arguments) {
    // On a failed allocation, null is returned and *error is left untouched.
    Image* image = new (std::nothrow) Image;
    if (!image)
        return nullptr;
    const int code = image->Construct(arguments...);
    if (error)
        *error = code;
    // The image is listed even when Construct failed, so that DXUpdateImg and DXDestroyImg accept
    // it and the registries destroy it at unload.
    registries().images.push_back(image);
    return image;
}

std::vector<CDrawImg*>::iterator listedImage(DXImage image) {
    auto& images = registries().images;
    // A linear search; a handle that was not made here, or was already destroyed, yields end().
    return std::find(images.begin(), images.end(), static_cast<CDrawImg*>(image));
}

template <class Save>
int snap(DXDevice device, DXRect* crop, Save save) {
    uint32_t size = 0;
    // The first call has no buffer and no crop, so it reports the whole frame's size. Only
    // E_INVALIDARG lets the snap go on; a device that is not running returns -3 here.
    int result = DXGetFrameBuffer(device, nullptr, 0, &size, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (result != E_INVALIDARG)
        return result;
    if (size == 0)
        return E_INVALIDARG;
    std::vector<uint8_t> buffer;
    try {
        // The buffer fits the whole frame, which is at least the size of any crop.
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        // The exception is turned into a code so that none leaves the exported function.
        return E_OUTOFMEMORY;
    }
    int format = 0, width = 0, height = 0, stride = 0;
    // size is updated to the bytes actually written, and that is the length handed to the save.
    result = DXGetFrameBuffer(device, buffer.data(), size, &size, &format, &width, &height, &stride, crop);
    if (result < 0)
        return result;
    return save(PackedFrame{buffer.data(), size, format, width, height, stride});
}

} // namespace

extern "C" {

int DXGetFrameBuffer(DXDevice device, uint8_t* buffer, uint32_t bufferSize, uint32_t* size, int* format,
                     int* width, int* height, int* stride, DXRect* crop) {
    int state = 0;
    const int result = DXGetDeviceState(device, &state);
    if (result < 0)
        return result;
    if (state != kRunning)
        return -3;
    // Each call uses a fresh capture task that is attached only around Capture. The attach's
    // result is not checked; Capture's result is returned.
    auto task = zv::com::ComPtr<CFrameBufferCaptureIspTask>::share(new CFrameBufferCaptureIspTask);
    DXAttachIspTask(device, task->task());
    const HRESULT captured = task->Capture(buffer, bufferSize, size, format, width, height, stride, crop);
    DXDetachIspTask(device, task->task());
    return captured;
}

int DXSaveBMPFile(const char* path, const uint8_t* data, uint32_t length, int format, int width, int height,
                  int stride) {
    // The frame is checked by HoldsFrame inside the save.
    return SaveBmpFile(path, {data, length, format, width, height, stride});
}

int DXSaveJPGFile(const char* path, const uint8_t* data, uint32_t length, int format, int width, int height,
                  int stride, int quality) {
    return SaveJpgFile(path, {data, length, format, width, height, stride}, quality);
}

int DXSnapToBMPFile(DXDevice device, const char* path, DXRect* crop) {
    return snap(device, crop, [path](const PackedFrame& frame) { return SaveBmpFile(path, frame); });
}

int DXSnapToJPGFile(DXDevice device, const char* path, int quality, DXRect* crop) {
    return snap(device, crop,
                [path, quality](const PackedFrame& frame) { return SaveJpgFile(path, frame, quality); });
}

int DXSetRawVideoCallback(DXDevice device, DXRawVideoCallback callback, void* user) {
    auto& map = registries().rawVideo;
    // A null callback clears the task's callback before the task is detached, and returns
    // SetCallback's result.
    if (!callback)
        return switchOff(map, device,
                         [](CRawVideoSorvaloIspTask& task) { return task.SetCallback(nullptr, nullptr); });
    return switchOn(map, device, [&](CRawVideoSorvaloIspTask& task) { task.SetCallback(callback, user); });
}

int DXStartRawVideoCallback(DXDevice device, DXRawVideoCallback callback, void* user) {
    // Same as DXSetRawVideoCallback.
    return DXSetRawVideoCallback(device, callback, user);
}

int DXStopRawVideoCallback(DXDevice device) {
    // A null callback switches the raw-video task off.
    return DXSetRawVideoCallback(device, nullptr, nullptr);
}

int DXSetRawAudioCallback(DXDevice, void*, void*) {
    return E_NOTIMPL;
}

int DXSetOSDCallback(DXDevice, void*, void*) {
    return E_NOTIMPL;
}

int DXSetOSD(DXDevice device, int index, int x, int y, const char* text, int fontSize, const char* faceName,
             uint32_t textColour, uint32_t backgroundColour, int blend, uint8_t alpha) {
    // The index is checked before any task is made or looked up.
    if (index < 0 || index >= COSDImpl::kItems)
        return -1;
    auto& map = registries().osd;
    if (text) {
        COSDIspTask& task = RegisteredTask(map, device);
        // The attach hands over the frame format; its failure is not reported.
        DXAttachIspTask(device, task.task());
        return task.SetOSD(index, x, y, text, fontSize, faceName, textColour, backgroundColour, blend, alpha);
    }
    const auto entry = map.find(device);
    if (entry == map.end())
        return 0;
    // Clearing passes null text; position, font, blend and alpha are zeroed.
    const int result =
        entry->second->SetOSD(index, 0, 0, nullptr, 0, nullptr, textColour, backgroundColour, 0, 0);
    // The OSD task is detached and forgotten only once it reports no items left.
    if (entry->second->IsEmpty() == 1)
        Unregister(map, entry);
    return result;
}

int DXEnableOSD(DXDevice device, int index, int on) {
    auto& map = registries().osd;
    const auto entry = map.find(device);
    // Gives -1 until a DXSetOSD call with text has registered a task for the device.
    return entry == map.end() ? -1 : entry->second->Enable(index, on);
}

DXImage DXCreateBufferImg(const uint8_t* data, uint32_t length, int format, int width, int height,
                          int* error) {
    return createImage<CDrawBuffImg>(error, data, length, format, width, height);
}

DXImage DXCreateFileImg(const char* path, int* error) {
    return createImage<CDrawFileImg>(error, path);
}

int DXUpdateImg(DXImage image, void* window, const DXRect* rect) {
    const auto listed = listedImage(image);
    if (listed == registries().images.end())
        return -1;
    // The window pointer is cast to a handle without any check; Draw reports a handle that is no
    // window.
    return (*listed)->Draw(static_cast<zv::gdi::HWND>(window), rect);
}

int DXDestroyImg(DXImage image) {
    const auto listed = listedImage(image);
    if (listed == registries().images.end())
        return -1;
    (*listed)->Destroy();
    registries().images.erase(listed);
    return 0;
}

int DXFlipVideo(DXDevice device, int on) {
    auto& map = registries().flip;
    if (!on)
        return switchOff(map, device, [](CFlipVideoIspTask& task) { return task.Enable(0); });
    return switchOn(map, device, [on](CFlipVideoIspTask& task) { task.Enable(on); });
}

int DXMirrorVideo(DXDevice device, int on) {
    auto& map = registries().mirror;
    if (!on)
        return switchOff(map, device, [](CMirrorVideoIspTask& task) { return task.Enable(0); });
    return switchOn(map, device, [on](CMirrorVideoIspTask& task) { task.Enable(on); });
}

} // extern "C"
