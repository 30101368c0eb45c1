/* Gyrolo: pan/tilt/zoom camera heads on serial lines. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Default visibility keeps these functions exported even when the library is built with symbols
   hidden by default. */
#define GYROLO_API __attribute__((visibility("default")))

/* Command codes of SendPtzCmd (other codes reach the protocol's extended keys). */
enum {
    /* Fixed codes run 0x33 to 0x4B with gaps at 0x3C, 0x43 to 0x45 and 0x47 to 0x48. SendPtzCmd
       still sends gap codes and codes outside the range as extended keys, but returns 0 for them. */
    PTZ_UP = 0x33,
    PTZ_DOWN = 0x34,
    PTZ_LEFT = 0x35,
    PTZ_RIGHT = 0x36,
    PTZ_UP_LEFT = 0x37,
    PTZ_UP_RIGHT = 0x38,
    PTZ_DOWN_LEFT = 0x39,
    PTZ_DOWN_RIGHT = 0x3A,
    PTZ_AUTO_SCAN = 0x3B,
    PTZ_IRIS_OPEN = 0x3D,
    PTZ_IRIS_CLOSE = 0x3E,
    PTZ_FOCUS_NEAR = 0x3F,
    PTZ_FOCUS_FAR = 0x40,
    PTZ_ZOOM_WIDE = 0x41,
    PTZ_ZOOM_TELE = 0x42,
    PTZ_STOP = 0x46,
    PTZ_EXTRA_I = 0x49,
    PTZ_EXTRA_J = 0x4A,
    PTZ_EXTRA_K = 0x4B
};
/* Operations of PresetOperation. */
enum { PTZ_SET_PRESET = 0x51, PTZ_GOTO_PRESET = 0x52 };

/* Returns 0 when maxSlots exceeds 255, else 1 after emptying all 256 slots; the first argument is
   ignored. */
GYROLO_API int InitPtzResourceEx(int reserved, int maxSlots);
GYROLO_API void ReleasePtzResourceEx(void);
GYROLO_API int GetProtocolCount(void);
GYROLO_API const char* GetProtocolName(int index);
GYROLO_API int SetupPtz(int slot, int comPort, unsigned protocol, int baudRate, int address);
GYROLO_API int SendPtzCmd(int slot, int code);
GYROLO_API int PresetOperation(int slot, int op, int preset);

#ifdef __cplusplus
}
#endif
