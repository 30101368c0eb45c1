/*
 * Declares the flat C interface of the capture SDK. It covers the numeric status codes, the
 * exports for lifecycle, channel control, preview and overlay, motion detection, recording and
 * streaming, and the plain structs and message ids shared with the host. The exports have C
 * linkage and default visibility, so the host finds them by their plain names.
 */
#pragma once

// Cadrivo: the capture card's flat C interface. Every export returns a signed 32-bit status (0 success).

#include <cstdint>

// extern "C" keeps the names unmangled, and default visibility exports them even when the library
// hides its other symbols.
#define CADRIVO_API extern "C" __attribute__((visibility("default")))

namespace cadrivo::status {
// These values are what hosts receive; changing one changes the binary interface.
inline constexpr int kOk = 0;
inline constexpr int kDisplaySetupFailed = 1;
inline constexpr int kNoVideoFunction = 2;
inline constexpr int kNotInitialised = 4;
inline constexpr int kNotStarted = 5;
inline constexpr int kNoEncoder = 6;
inline constexpr int kBadChannel = 7;
inline constexpr int kEmptyRect = 8;
inline constexpr int kRecordingRefused = 9;
inline constexpr int kSnapshotFailed = 11;
inline constexpr int kAudioNotOpen = 12;
inline constexpr int kEmptyTitle = 14;
// The general refusal for bad arguments, sizes or states that the other codes do not cover.
inline constexpr int kRefused = 15;
} // namespace cadrivo::status

CADRIVO_API int InitializeResourceEx(void* previewWindow, int width, int height, std::uint32_t standard,
                                     std::uint32_t userValue);
CADRIVO_API int ReleaseResourceEx();
CADRIVO_API int DisableExcluPreview(int disabled);
// Some exports answer with a value instead of a status. This one returns the userValue from
// initialisation, GetTotalCards and GetTotalChannels return counts, and GetSDKVersion returns the
// version.
CADRIVO_API int GetCadrivoDWORD();
CADRIVO_API int GetTotalCards();
CADRIVO_API int GetTotalChannels();
// Call after InitializeResourceEx. paramSize fixes the block size of the parameter exports, and
// configLength sets how much of each card's configuration area is read.
CADRIVO_API int StartDsp(int configLength, int paramSize);
CADRIVO_API int StopDsp();
CADRIVO_API int GetSDKVersion();
CADRIVO_API void AdvancedUsage();

// block must hold paramSize bytes, as given to StartDsp.
CADRIVO_API int SetChannelParams(std::uint32_t channel, const void* block);
CADRIVO_API int GetChannelParams(std::uint32_t channel, void* block);

CADRIVO_API int OpenChannel(std::uint32_t channel);
CADRIVO_API int CloseChannel(std::uint32_t channel);
CADRIVO_API int SetRealtimeDegree(std::uint32_t channel, int degree);
CADRIVO_API int EnableAudioRender(std::uint32_t channel, int on);
CADRIVO_API int SetAudioVolume(std::uint32_t channel, int volume);
CADRIVO_API int GetAudioVolume(std::uint32_t channel, int* volume);
CADRIVO_API int SetVideoColor(std::uint32_t channel, const void* colour);
CADRIVO_API int GetVideoColor(std::uint32_t channel, void* colour);

// A region of motion detection, in channel pixels; rewritten onto the 16 × 8 block grid when set.
struct MotionRegion {
    // Eight 32-bit fields make 32 bytes per region; an array of count regions is passed to
    // SetupMotionDetection.
    std::int32_t hit; // 1 once the region has triggered
    std::int32_t reserved;
    std::int32_t threshold; // moving blocks a pass must exceed in the region
    std::int32_t counter;   // moving blocks of the current pass in the region
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// Messages posted to the registered windows: wParam the channel, lParam 0 (motion) or the new signal
// state (0 lost, 1 present, 2 changing).
inline constexpr std::uint32_t WM_MOTION_DETECTED = 1025;
// Only these two ids are accepted by RegisterMessageNotifyHWND.
inline constexpr std::uint32_t WM_VIDEO_SIGNAL_CHANGED = 1026;

// StartPreview and SetVideoSize read this through a cast as CVideoChannel::Rect, so its field
// order must stay as it is.
struct CadrivoRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// Answers 1 when the signal is lost or the channel fails its guards, else 0.
CADRIVO_API int VideoIsLost(std::uint32_t channel);
CADRIVO_API int RegisterMessageNotifyHWND(void* window, std::uint32_t message);

CADRIVO_API int StartPreview(std::uint32_t channel, const CadrivoRect* rect);
CADRIVO_API int StopPreview(std::uint32_t channel);
CADRIVO_API int SetVideoSize(std::uint32_t channel, const CadrivoRect* rect);
CADRIVO_API int GetVideoSize(std::uint32_t channel, CadrivoRect* rect);
// Answers 1 or 0, not a status.
CADRIVO_API int InsideStrm(std::uint32_t channel, int x, int y);
CADRIVO_API int ExclusivePreviewStart(std::uint32_t channel);
CADRIVO_API int ExclusivePreviewStop();
CADRIVO_API int PushDateInCapture(std::uint32_t channel, int show, int position);
CADRIVO_API int PushTimeInCapture(std::uint32_t channel, int show, int position);
CADRIVO_API int SetDateFormat(int format);
CADRIVO_API int PushTitleInCapture(std::uint32_t channel, int show, char* text, int position);
CADRIVO_API int ShowRecordingStatus(std::uint32_t channel, int colourIndex);
CADRIVO_API int EraseRecordingStatus(std::uint32_t channel);

CADRIVO_API int SetupMotionDetection(std::uint32_t channel, MotionRegion* regions, int count);
CADRIVO_API int StartMotionDetection(std::uint32_t channel, int level);
CADRIVO_API int StopMotionDetection(std::uint32_t channel);
CADRIVO_API int AdjustMotionDetectPrecision(std::uint32_t channel, int level);

CADRIVO_API int OpenRecordingFile(std::uint32_t channel, const char* path);
CADRIVO_API int CloseRecordingFile(std::uint32_t channel);
CADRIVO_API int FlushRecordingFile(std::uint32_t channel);
CADRIVO_API int StartRecord(std::uint32_t channel, int withAudio);
CADRIVO_API int StopRecord(std::uint32_t channel);
CADRIVO_API int StartPreRecording(std::uint32_t channel, int withAudio);
CADRIVO_API int StopPreRecording(std::uint32_t channel);
CADRIVO_API int PushinPreRecordingData(std::uint32_t channel);
// Answers the file position, or 0 on a bad channel; FetchVideoFrame answers -1 on one.
CADRIVO_API int GetRecordingFilePos(std::uint32_t channel);
CADRIVO_API int SetMP4Parameters(std::uint32_t channel, int quality);
CADRIVO_API int EnableNoiseFilter(std::uint32_t channel, int on);
CADRIVO_API int SnapPicture(std::uint32_t channel, const char* path);
CADRIVO_API int FetchVideoFrame(std::uint32_t channel, void* buffer);

// Sizes its data channels from the total that GetTotalChannels last stored.
CADRIVO_API int StartNetServer(int stationArgument);
CADRIVO_API int StopNetServer();
