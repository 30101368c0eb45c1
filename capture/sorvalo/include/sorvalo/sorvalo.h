/* Sorvalo: snapshots of running capture devices into buffers, BMP and JPEG files, on-screen
 * display, flip, mirror, raw frames and pictures drawn into windows. Devices are Mavisto's.
 * Results: 0 success; Mavisto's codes where its result is passed on (-1 not initialised, -2 unknown
 * device, or an HRESULT); -1 bad argument, -2 file not created, -3 device not running; HRESULTs.
 * Texts given to the on-screen display are GBK; paths are passed to the file system as they are. */
#ifndef SORVALO_SORVALO_H
#define SORVALO_SORVALO_H

#include "mavisto/mavisto.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Frame formats: 0 RGB24 (B, G, R; rows bottom-up), 1 RGB32 (B, G, R, filler; rows bottom-up),
 * 2 YUY2 (Y0, U, Y1, V; rows top-down). */

/* Called for every frame on the capture stream's thread, before the frame goes on; it may change
 * the pixels. It must not call this library or Mavisto. */
typedef void (*DXRawVideoCallback)(uint8_t* pixels, int format, int width, int height, int stride,
                                   void* user);

/* An image to draw into windows. */
typedef void* DXImage;

/* Copies the next frame, or the crop rectangle of it (rows in stored order), into buffer. A null
 * buffer asks for the whole frame's sizes and returns E_INVALIDARG, as does a buffer too small
 * (then size is the needed size). A crop is clamped to the frame and written back. */
DXAPI int DXGetFrameBuffer(DXDevice device, uint8_t* buffer, uint32_t bufferSize, uint32_t* size, int* format,
                           int* width, int* height, int* stride, DXRect* crop);
DXAPI int DXSaveBMPFile(const char* path, const uint8_t* data, uint32_t length, int format, int width,
                        int height, int stride);
DXAPI int DXSaveJPGFile(const char* path, const uint8_t* data, uint32_t length, int format, int width,
                        int height, int stride, int quality);
DXAPI int DXSnapToBMPFile(DXDevice device, const char* path, DXRect* crop);
DXAPI int DXSnapToJPGFile(DXDevice device, const char* path, int quality, DXRect* crop);

DXAPI int DXSetRawVideoCallback(DXDevice device, DXRawVideoCallback callback, void* user);
DXAPI int DXStartRawVideoCallback(DXDevice device, DXRawVideoCallback callback, void* user);
/* No call of the callback follows the return. */
DXAPI int DXStopRawVideoCallback(DXDevice device);
/* Not implemented: E_NOTIMPL. */
DXAPI int DXSetRawAudioCallback(DXDevice device, void* callback, void* user);
DXAPI int DXSetOSDCallback(DXDevice device, void* callback, void* user);

/* Item 0 text, 1 clock, 2 picture (text is the BMP file's path); a null text clears the item. A set
 * item is hidden until DXEnableOSD shows it. Colours: red in the low byte. Font size in tenths of a
 * point. An index outside 0 to 2 gives -1. */
DXAPI int DXSetOSD(DXDevice device, int index, int x, int y, const char* text, int fontSize,
                   const char* faceName, uint32_t textColour, uint32_t backgroundColour, int blend,
                   uint8_t alpha);
DXAPI int DXEnableOSD(DXDevice device, int index, int on);

/* error receives the construction's code; the image is made (and must be destroyed) whatever it is. */
DXAPI DXImage DXCreateBufferImg(const uint8_t* data, uint32_t length, int format, int width, int height,
                                int* error);
DXAPI DXImage DXCreateFileImg(const char* path, int* error);
/* window: a zv::gdi window handle; rect null for its whole client area. */
DXAPI int DXUpdateImg(DXImage image, void* window, const DXRect* rect);
DXAPI int DXDestroyImg(DXImage image);

DXAPI int DXFlipVideo(DXDevice device, int on);
DXAPI int DXMirrorVideo(DXDevice device, int on);

#ifdef __cplusplus
}
#endif

#endif
