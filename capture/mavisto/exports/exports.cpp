// The 48 exported functions: each checks the library state and the device handle, then hands the
// work to the device's graphs. No exception leaves an export.
#include "com/initialization.h"
#include "device/cap_manager.h"
#include "device/streaming.h"
#include "dshow/classes.h"
#include "graphs/dev_enum.h"
#include "mavisto/mavisto.h"

#include <new>

using namespace mavisto;

namespace {

// Results of the common checks, alongside the HRESULTs the work returns as int: -1 when no
// successful DXInitialize has made device objects, -2 when the handle matches no device.
constexpr int NotInitialized = -1;
constexpr int UnknownDevice = -2;

// Runs the work with the platform's classes registered, turning exceptions into results.
template <class Work>
int Guarded(Work work) {
    try {
        // Registration runs before every piece of work, including calls that only read counts, and
        // a throw from it becomes a result like any other.
        registerDirectShowClasses();
        return work();
    } catch (const CLibException& e) {
        // A library exception carries its own error code, which becomes the export's result
        // unchanged.
        return e.Error();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The common checks: -1 not initialised, -2 unknown handle.
template <class Work>
int WithDevice(DXDevice handle, Work work) {
    // The state check comes before the manager is fetched, so a call before DXInitialize makes no
    // manager here; a handle from a deleted manager matches nothing in the new list, since handles
    // keep counting up, and gives -2.
    return Guarded([&]() -> int {
        if (!IsInitialized())
            return NotInitialized;
        CDSCapManager* manager = GetCapManager();
        CDSCapture* device = manager ? manager->FindDevice(handle) : nullptr;
        if (!device)
            return UnknownDevice;
        return work(*device);
    });
}

// Device name enumeration needs no initialised library and no device handle, only the guard.
int EnumCategory(const GUID& category, DXDeviceInfo* infos, uint32_t* count) {
    return Guarded([&] { return EnumDeviceNames(category, infos, count); });
}

} // namespace

extern "C" {

int DXInitialize(void) {
    return Guarded([] {
        // A call after a successful one returns 0 at once without touching COM or the device list.
        if (IsInitialized())
            return 0;
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CDSCapManager* manager = GetCapManager();
        if (!manager)
            return static_cast<int>(E_OUTOFMEMORY);
        try {
            // E_FAIL, when no device object is made, leaves the library uninitialised, so the
            // device exports keep returning -1.
            return static_cast<int>(manager->Initialize(nullptr));
        } catch (...) {
            // A throw part way through enumeration stops and drops the devices already made before
            // Guarded turns it into a result.
            manager->Uninitialize();
            throw;
        }
    });
}

// Devices are stopped and destroyed before the manager is deleted, and COM is released last;
// nothing is returned, so any failure is swallowed.
void DXUninitialize(void) {
    Guarded([] {
        if (!IsInitialized())
            return 0;
        GetCapManager()->Uninitialize();
        DeleteCapManager();
        CoUninitialize();
        return 0;
    });
}

int DXGetDeviceCount(void) {
    return Guarded([] {
        // Needs no initialisation: before DXInitialize the new, empty manager reports 0, as does a
        // manager that cannot be made.
        CDSCapManager* manager = GetCapManager();
        return manager ? static_cast<int>(manager->DeviceCount()) : 0;
    });
}

int DXEnumVideoDevices(DXDeviceInfo* infos, uint32_t* count) {
    return EnumCategory(CLSID_VideoInputDeviceCategory, infos, count);
}

int DXEnumAudioDevices(DXDeviceInfo* infos, uint32_t* count) {
    return EnumCategory(CLSID_AudioInputDeviceCategory, infos, count);
}

int DXEnumSoundDevices(DXDeviceInfo* infos, uint32_t* count) {
    return EnumCategory(CLSID_AudioRendererCategory, infos, count);
}

int DXEnumVideoCodecs(DXDeviceInfo* infos, uint32_t* count) {
    return EnumCategory(CLSID_VideoCompressorCategory, infos, count);
}

int DXEnumAudioCodecs(DXDeviceInfo* infos, uint32_t* count) {
    return EnumCategory(CLSID_AudioCompressorCategory, infos, count);
}

DXDevice DXOpenDevice(int index, int* error) {
    CDSCapture* device = nullptr;
    // The index goes through as unsigned, so a negative one such as -1 becomes a huge value and
    // gives -2 with a null handle; -1 here means the manager could not be made.
    const int status = Guarded([&] {
        CDSCapManager* manager = GetCapManager();
        if (!manager)
            return -1;
        int found = 0;
        device = manager->OpenDevice(static_cast<unsigned>(index), &found);
        return found;
    });
    // Already open (-3) still returns the handle, so a caller must check error, not just the
    // handle.
    if (error)
        *error = status;
    return device ? device->Handle() : nullptr;
}

void DXCloseDevice(DXDevice device) {
    // Only the open flag is cleared; the device's graphs keep whatever state they have, and the
    // result of the checks is dropped.
    WithDevice(device, [&](CDSCapture& found) {
        found.open = 0;
        return 0;
    });
}

int DXShowDeviceAttr(DXDevice device, int reserved, int, int) {
    return WithDevice(device, [&](CDSCapture& found) {
        // A nonzero reserved argument is refused with E_UNEXPECTED; the last two arguments are
        // ignored.
        return reserved != 0 ? E_UNEXPECTED : found.capture.ShowDeviceAttr();
    });
}

int DXGetVideoPara(DXDevice device, int* tvFormat, int* colorFormat, int* width, int* height,
                   float* framesPerSecond) {
    return WithDevice(device, [&](CDSCapture& found) {
        // Every output is required: one null pointer gives E_POINTER before the capture graph is
        // asked.
        if (!tvFormat || !colorFormat || !width || !height || !framesPerSecond)
            return static_cast<int>(E_POINTER);
        return found.capture.GetVideoPara(tvFormat, colorFormat, width, height, framesPerSecond);
    });
}

int DXSetVideoPara(DXDevice device, int tvFormat, int colorFormat, int width, int height,
                   float framesPerSecond) {
    return WithDevice(device, [&](CDSCapture& found) {
        return found.capture.SetVideoPara(tvFormat, colorFormat, width, height, framesPerSecond);
    });
}

int DXGetDisplayParaRange(DXDevice device, int index, int* minimum, int* maximum, int* step,
                          int* defaultValue, int* flags) {
    return WithDevice(device, [&](CDSCapture& found) {
        return found.capture.GetDisplayParaRange(index, minimum, maximum, step, defaultValue, flags);
    });
}

int DXGetDisplayPara(DXDevice device, int index, int* value, int* flags) {
    return WithDevice(device,
                      [&](CDSCapture& found) { return found.capture.GetDisplayPara(index, value, flags); });
}

int DXSetDisplayPara(DXDevice device, int index, int value, int flags) {
    return WithDevice(device,
                      [&](CDSCapture& found) { return found.capture.SetDisplayPara(index, value, flags); });
}

int DXGetVideoSources(DXDevice device, int* currentInput, int* inputTypes, uint8_t* count) {
    return WithDevice(device, [&](CDSCapture& found) {
        return found.capture.GetVideoSources(currentInput, inputTypes, count);
    });
}

int DXSetVideoSource(DXDevice device, int input) {
    return WithDevice(device, [&](CDSCapture& found) { return found.capture.SetVideoSource(input); });
}

int DXGetSignalPresent(DXDevice device, int* present) {
    return WithDevice(device, [&](CDSCapture& found) {
        return present ? found.capture.GetSignalPresent(present) : static_cast<int>(E_POINTER);
    });
}

int DXHasAudio(DXDevice device, int* hasAudio) {
    return WithDevice(device, [&](CDSCapture& found) {
        return hasAudio ? found.capture.HasAudio(hasAudio) : static_cast<int>(E_POINTER);
    });
}

int DXSetAudioDevice(DXDevice device, const DXDeviceInfo* info) {
    return WithDevice(device, [&](CDSCapture& found) {
        // The audio device can change only while the capture graph is stopped; otherwise -3.
        return found.capture.IsStopped() ? found.capture.SelectAudioDevice(info) : -3;
    });
}

int DXGetVideoCodecPara(DXDevice device, int, int, int) {
    return WithDevice(device, [](CDSCapture&) { return E_UNEXPECTED; });
}

int DXSetVideoCodecPara(DXDevice device, int, int, int) {
    return WithDevice(device, [](CDSCapture&) { return 0; });
}

int DXDeviceRun(DXDevice device) {
    return WithDevice(device, [](CDSCapture& found) { return DeviceRun(found); });
}

int DXDevicePause(DXDevice device) {
    return WithDevice(device, [](CDSCapture& found) { return DevicePause(found); });
}

int DXDeviceStop(DXDevice device) {
    return WithDevice(device, [](CDSCapture& found) {
        // Stopping returns nothing, so after the checks the result is always 0.
        StopDeviceGraphs(found);
        return 0;
    });
}

int DXGetDeviceState(DXDevice device, int* state) {
    return WithDevice(device, [&](CDSCapture& found) {
        return state ? found.capture.GetState(state) : static_cast<int>(E_POINTER);
    });
}

int DXStartPreview(DXDevice device, void* ownerWindow, const DXRect* rect, int) {
    // The caller's rectangle is reinterpreted as the platform RECT, with the size check made at
    // compile time.
    static_assert(sizeof(DXRect) == sizeof(RECT));
    return WithDevice(device, [&](CDSCapture& found) {
        return StartPreview(found, reinterpret_cast<OAHWND>(ownerWindow),
                            reinterpret_cast<const RECT*>(rect));
    });
}

int DXStopPreview(DXDevice device) {
    // A null owner takes StartPreview's stop branch, which stops and tears down the preview after
    // the same checks.
    return DXStartPreview(device, nullptr, nullptr, 0);
}

int DXFreezePreview(DXDevice device, int freeze) {
    return WithDevice(device, [&](CDSCapture& found) { return FreezePreview(found, freeze); });
}

int DXSetSoundOut(DXDevice device, int on) {
    return WithDevice(device, [&](CDSCapture& found) { return SetSoundOut(found, on); });
}

int DXEnableMute(DXDevice device, int mute) {
    return WithDevice(device, [&](CDSCapture& found) {
        // Mute and volume go to the sound graph but are refused with -3 while the capture graph is
        // stopped.
        return found.capture.IsStopped() ? -3 : found.sound.EnableMute(mute);
    });
}

int DXSetAudioVolume(DXDevice device, uint8_t volume, uint8_t* balance) {
    return WithDevice(device, [&](CDSCapture& found) {
        return found.capture.IsStopped() ? -3 : found.sound.SetVolume(volume, balance);
    });
}

int DXGetAudioVolume(DXDevice device, uint8_t* volume, uint8_t* balance) {
    return WithDevice(device, [&](CDSCapture& found) {
        if (found.capture.IsStopped())
            return -3;
        // Only volume is required; balance is passed on as given.
        return volume ? found.sound.GetVolume(volume, balance) : static_cast<int>(E_POINTER);
    });
}

int DXSetVideoCodec(DXDevice device, const DXDeviceInfo* info) {
    return WithDevice(device, [&](CDSCapture& found) {
        // Codecs can change only while the recording graph is stopped; otherwise -3.
        return found.recording.IsStopped() ? found.recording.SetVideoCodec(info) : -3;
    });
}

int DXSetAudioCodec(DXDevice device, const DXDeviceInfo* info) {
    return WithDevice(device, [&](CDSCapture& found) {
        return found.recording.IsStopped() ? found.recording.SetAudioCodec(info) : -3;
    });
}

int DXStartCapture(DXDevice device, const char* path, int withAudio, int, int, int) {
    return WithDevice(device, [&](CDSCapture& found) { return StartCapture(found, path, withAudio); });
}

int DXStopCapture(DXDevice device) {
    // A null path makes StartCapture stop a running recording, or return 0 when none runs.
    return DXStartCapture(device, nullptr, 0, 0, 0, 0);
}

int DXFreezeCaputre(DXDevice device, int freeze) {
    return WithDevice(device, [&](CDSCapture& found) { return FreezeCapture(found, freeze); });
}

int DXSetEncVideoCallback(DXDevice device, DXEncVideoCallback callback, void* user) {
    return WithDevice(device,
                      [&](CDSCapture& found) { return found.recording.SetEncVideoCallback(callback, user); });
}

// Starting is the same as setting the callback, and stopping sets a null callback and user
// pointer.
int DXStartEncVideoCallback(DXDevice device, DXEncVideoCallback callback, void* user) {
    return DXSetEncVideoCallback(device, callback, user);
}

int DXStopEncVideoCallback(DXDevice device) {
    return DXSetEncVideoCallback(device, nullptr, nullptr);
}

int DXAttachIspTask(DXDevice device, void* task) {
    return WithDevice(device, [&](CDSCapture& found) {
        CComPtr<IispFilter> filter;
        const HRESULT hr = found.capture.GetIspFilter(&filter);
        // A missing ISP filter returns the lookup's own failure, unlike detaching, which returns 0
        // either way.
        return FAILED(hr) ? hr : filter->AttachTask(static_cast<IispTask*>(task));
    });
}

int DXDetachIspTask(DXDevice device, void* task) {
    return WithDevice(device, [&](CDSCapture& found) {
        CComPtr<IispFilter> filter;
        if (SUCCEEDED(found.capture.GetIspFilter(&filter)))
            filter->DetachTask(static_cast<IispTask*>(task));
        return 0;
    });
}

int DXEnableDeinterlace(DXDevice device, int mode) {
    return WithDevice(device, [&](CDSCapture& found) { return found.capture.EnableDeinterlace(mode); });
}

int DXEnableDenoise(DXDevice device, int value) {
    return WithDevice(device, [&](CDSCapture& found) { return found.capture.EnableDenoise(value); });
}

int DXEnablePColor(DXDevice device, const char* paletteFile, int value) {
    return WithDevice(device, [&](CDSCapture& found) -> int {
        CComPtr<IispTask> task;
        // The task at index 2 is asked for its IPColorControl: no such task gives -3, and a task
        // without that interface returns the QueryInterface failure.
        if (FAILED(found.capture.GetIspTask(2, &task)))
            return -3;
        CComPtr<IPColorControl> control;
        const HRESULT hr = task.QueryInterface(IID_IPColorControl, &control.p);
        return FAILED(hr) ? hr : control->Enable(paletteFile, value);
    });
}

int DXConvertYUVtoRGB(DXDevice device, const uint8_t* yuy2, uint8_t* rgb, int width, int height, int flip,
                      int invert) {
    return WithDevice(device, [&](CDSCapture& found) {
        // The int flags are narrowed to bool, so any nonzero value, such as 2, turns flipping or
        // inverting on.
        return found.capture.ConvertYUVtoRGB(yuy2, rgb, width, height, flip != 0, invert != 0);
    });
}

} // extern "C"
