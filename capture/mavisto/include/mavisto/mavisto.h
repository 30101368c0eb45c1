/* Mavisto: the capture library's exported functions. Results: 0 success, -1 not initialised or
 * bad argument, -2 unknown device handle, -3 wrong state, -4 missing partner object, any other
 * negative value the HRESULT of the failing call. Texts are UTF-8. */
#ifndef MAVISTO_MAVISTO_H
#define MAVISTO_MAVISTO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DXAPI __attribute__((visibility("default")))

#pragma pack(push, 1)
/* One entry of a device or codec category: its position in the category and its name. */
typedef struct DXDeviceInfo {
    int32_t index;
    char name[128];
} DXDeviceInfo;

/* A rectangle in the owner window's client coordinates. */
typedef struct DXRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} DXRect;
#pragma pack(pop)

/* Called once per encoded video sample on the recording's streaming thread; zero is always 0. */
typedef void (*DXEncVideoCallback)(int32_t zero, uint8_t* data, int32_t length, void* user);

/* Device handles are opaque. */
typedef void* DXDevice;

DXAPI int DXInitialize(void);
DXAPI void DXUninitialize(void);
DXAPI int DXGetDeviceCount(void);
DXAPI int DXEnumVideoDevices(DXDeviceInfo* infos, uint32_t* count);
DXAPI int DXEnumAudioDevices(DXDeviceInfo* infos, uint32_t* count);
DXAPI int DXEnumSoundDevices(DXDeviceInfo* infos, uint32_t* count);
DXAPI int DXEnumVideoCodecs(DXDeviceInfo* infos, uint32_t* count);
DXAPI int DXEnumAudioCodecs(DXDeviceInfo* infos, uint32_t* count);

DXAPI DXDevice DXOpenDevice(int index, int* error);
DXAPI void DXCloseDevice(DXDevice device);
DXAPI int DXShowDeviceAttr(DXDevice device, int reserved, int unused1, int unused2);

DXAPI int DXGetVideoPara(DXDevice device, int* tvFormat, int* colorFormat, int* width, int* height,
                         float* framesPerSecond);
DXAPI int DXSetVideoPara(DXDevice device, int tvFormat, int colorFormat, int width, int height,
                         float framesPerSecond);
DXAPI int DXGetDisplayParaRange(DXDevice device, int index, int* minimum, int* maximum, int* step,
                                int* defaultValue, int* flags);
DXAPI int DXGetDisplayPara(DXDevice device, int index, int* value, int* flags);
DXAPI int DXSetDisplayPara(DXDevice device, int index, int value, int flags);
DXAPI int DXGetVideoSources(DXDevice device, int* currentInput, int* inputTypes, uint8_t* count);
DXAPI int DXSetVideoSource(DXDevice device, int input);
DXAPI int DXGetSignalPresent(DXDevice device, int* present);
DXAPI int DXHasAudio(DXDevice device, int* hasAudio);
DXAPI int DXSetAudioDevice(DXDevice device, const DXDeviceInfo* info);
DXAPI int DXGetVideoCodecPara(DXDevice device, int a, int b, int c);
DXAPI int DXSetVideoCodecPara(DXDevice device, int a, int b, int c);

DXAPI int DXDeviceRun(DXDevice device);
DXAPI int DXDevicePause(DXDevice device);
DXAPI int DXDeviceStop(DXDevice device);
DXAPI int DXGetDeviceState(DXDevice device, int* state);
DXAPI int DXStartPreview(DXDevice device, void* ownerWindow, const DXRect* rect, int unused);
DXAPI int DXStopPreview(DXDevice device);
DXAPI int DXFreezePreview(DXDevice device, int freeze);
DXAPI int DXSetSoundOut(DXDevice device, int on);
DXAPI int DXEnableMute(DXDevice device, int mute);
DXAPI int DXSetAudioVolume(DXDevice device, uint8_t volume, uint8_t* balance);
DXAPI int DXGetAudioVolume(DXDevice device, uint8_t* volume, uint8_t* balance);
DXAPI int DXSetVideoCodec(DXDevice device, const DXDeviceInfo* info);
DXAPI int DXSetAudioCodec(DXDevice device, const DXDeviceInfo* info);
DXAPI int DXStartCapture(DXDevice device, const char* path, int withAudio, int unused1, int unused2,
                         int unused3);
DXAPI int DXStopCapture(DXDevice device);
DXAPI int DXFreezeCaputre(DXDevice device, int freeze);

DXAPI int DXSetEncVideoCallback(DXDevice device, DXEncVideoCallback callback, void* user);
DXAPI int DXStartEncVideoCallback(DXDevice device, DXEncVideoCallback callback, void* user);
DXAPI int DXStopEncVideoCallback(DXDevice device);
/* task: an IispTask pointer. */
DXAPI int DXAttachIspTask(DXDevice device, void* task);
DXAPI int DXDetachIspTask(DXDevice device, void* task);
DXAPI int DXEnableDeinterlace(DXDevice device, int mode);
DXAPI int DXEnableDenoise(DXDevice device, int value);
DXAPI int DXEnablePColor(DXDevice device, const char* paletteFile, int value);
/* rgb must hold 3 * width * height bytes. */
DXAPI int DXConvertYUVtoRGB(DXDevice device, const uint8_t* yuy2, uint8_t* rgb, int width, int height,
                            int flip, int invert);

#ifdef __cplusplus
}
static_assert(sizeof(DXDeviceInfo) == 132);
#endif

#endif
