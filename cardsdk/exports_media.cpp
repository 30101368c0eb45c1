// The exports of preview, overlay, motion, recording, snapshots and streaming.

#include "cadrivo/cadrivo.h"
#include "export_guards.h"
#include "pavento.h"
#include "relvano.h"
#include "sdk/card_list.h"
#include "sdk/debug_log.h"
#include "sdk/shared_state.h"

#include <cstring>
#include <string>

using namespace cadrivo;

namespace {

// This is the same threshold as BringUpCards: past 12 DSPs, exclusive preview does nothing.
constexpr std::uint32_t kManyDsps = 12;

// Runs the action on the channel when the common guards pass; else their code.
template <typename Action>
int WithChannel(std::uint32_t number, Action&& action) {
    CVideoChannel* channel = nullptr;
    if (const int code = FindChannel(number, channel); code != status::kOk) {
        return code;
    }
    // The action's result becomes the export's status.
    return action(*channel);
}

bool ExclusivePreviewUsable() {
    // False after DisableExcluPreview with a nonzero value, or with more than 12 DSPs; 13 DSPs
    // gives false.
    return process.exclusiveDisabled == 0 && Shared().dspCount.load() <= kManyDsps;
}

// The channel of a number from a streaming callback or a loop over the total; null at or above the total.
CVideoChannel* ChannelInRange(std::uint32_t number) {
    // Checks initialisation and range only, not the started state, so the streaming callbacks
    // answer 0 for numbers that fail.
    if (!Initialised() || !InRange(number)) {
        return nullptr;
    }
    const DspSlot found = DspFromChannel(number);
    return found.dsp->Channel(found.slot);
}

// Returns the channel's own result for a known number, 0 otherwise.
int OnStationStartVideo(std::uint32_t number, int* hasAudio) {
    CVideoChannel* channel = ChannelInRange(number);
    return channel ? channel->StartStationStream(hasAudio) : 0;
}

int OnStationStopVideo(std::uint32_t number) {
    // Unknown numbers are ignored and 0 is returned.
    if (CVideoChannel* channel = ChannelInRange(number)) {
        channel->StopStationStream();
    }
    return 0;
}

// Every station request is accepted.
int OnStationRequest(std::uint32_t, int, int) {
    return 1;
}

int OnHttpStartVideo(std::uint32_t number, int* hasAudio) {
    CVideoChannel* channel = ChannelInRange(number);
    return channel ? channel->StartHttpStream(hasAudio) : 0;
}

int OnHttpStopVideo(std::uint32_t number) {
    if (CVideoChannel* channel = ChannelInRange(number)) {
        channel->StopHttpStream();
    }
    return 0;
}

// A nonzero on turns HTTP audio on; unknown numbers give 0.
int OnHttpAudio(std::uint32_t number, int on, void* format) {
    CVideoChannel* channel = ChannelInRange(number);
    return channel ? channel->SetHttpAudio(on != 0, format) : 0;
}

// Every channel number in list order.
template <typename Visit>
void ForEachChannel(Visit&& visit) {
    for (const auto& dsp : g_DspList) {
        for (int slot = 0; slot < dsp->ChannelsPerDsp(); ++slot) {
            // Slots at or above ChannelsPerDsp are never visited, and null channels are skipped.
            if (CVideoChannel* channel = dsp->Channel(slot)) {
                visit(*channel);
            }
        }
    }
}

} // namespace

CADRIVO_API int VideoIsLost(std::uint32_t number) {
    CVideoChannel* channel = nullptr;
    // Any guard failure reads as lost, 1, rather than as a status.
    if (FindChannel(number, channel) != status::kOk) {
        return 1;
    }
    // Only the lost state gives 1; a present or changing signal gives 0.
    return channel->SignalStateNow() == CVideoChannel::kSignalLost ? 1 : 0;
}

CADRIVO_API int RegisterMessageNotifyHWND(void* window, std::uint32_t message) {
    if (!Initialised()) {
        return status::kNotInitialised;
    }
    // Only the two message ids are accepted; anything else gives 15.
    if (message != WM_MOTION_DETECTED && message != WM_VIDEO_SIGNAL_CHANGED) {
        return status::kRefused;
    }
    const auto handle = static_cast<zv::gdi::HWND>(window);
    // This is the total last stored by GetTotalChannels. With a total of 0 the loop is empty and
    // no window is registered, yet 0 is returned.
    const std::uint32_t total = Shared().totalChannels.load();
    for (std::uint32_t number = 0; number < total; ++number) {
        CVideoChannel* channel = ChannelInRange(number);
        if (channel == nullptr) {
            // The loop ends at the first number outside this process's channels.
            break;
        }
        // Motion and signal windows are set separately, so a motion registration touches only the
        // motion window.
        if (message == WM_MOTION_DETECTED) {
            channel->SetMotionWindow(handle);
        } else {
            channel->SetSignalWindow(handle);
        }
    }
    return status::kOk;
}

CADRIVO_API int StartPreview(std::uint32_t number, const CadrivoRect* rect) {
    return WithChannel(number, [&](CVideoChannel& c) {
        // The cast requires CVideoChannel::Rect to share CadrivoRect's layout; a rejected
        // rectangle gives 8.
        const auto* r = reinterpret_cast<const CVideoChannel::Rect*>(rect);
        return c.StartPreview(r) ? status::kOk : status::kEmptyRect;
    });
}

CADRIVO_API int StopPreview(std::uint32_t number) {
    return WithChannel(number, [](CVideoChannel& c) {
        c.StopPreview();
        return status::kOk;
    });
}

CADRIVO_API int SetVideoSize(std::uint32_t number, const CadrivoRect* rect) {
    return WithChannel(number, [&](CVideoChannel& c) {
        const auto* r = reinterpret_cast<const CVideoChannel::Rect*>(rect);
        return c.SetVideoSize(r) ? status::kOk : status::kEmptyRect;
    });
}

CADRIVO_API int GetVideoSize(std::uint32_t number, CadrivoRect* rect) {
    return WithChannel(number, [&](CVideoChannel& c) {
        // A null output gives 15, but only after the channel guards pass.
        if (rect == nullptr) {
            return status::kRefused;
        }
        const CVideoChannel::Rect r = c.VideoSize();
        *rect = {r.left, r.top, r.right, r.bottom};
        return status::kOk;
    });
}

CADRIVO_API int InsideStrm(std::uint32_t number, int x, int y) {
    // Answers 1 or 0, not a status. It gives 0 when the channel is out of range or nothing is
    // initialised, and the started state is not checked.
    if (!InRange(number) || !Initialised()) {
        return 0;
    }
    const DspSlot found = DspFromChannel(number);
    return found.dsp->Channel(found.slot)->InsideStream(x, y) ? 1 : 0;
}

CADRIVO_API int ExclusivePreviewStart(std::uint32_t number) {
    return WithChannel(number, [&](CVideoChannel& c) {
        if (!ExclusivePreviewUsable()) {
            // When exclusive preview is unusable, the call does nothing yet reports 0.
            return status::kOk;
        }
        // Other channels keep their full-size frames: they share the exclusive surface under its lock.
        if (c.Dsp().ChannelsPerDsp() == 1) {
            c.Dsp().SetExclusive(true);
        }
        return status::kOk;
    });
}

CADRIVO_API int ExclusivePreviewStop() {
    if (!Initialised()) {
        return status::kNotInitialised;
    }
    if (ExclusivePreviewUsable()) {
        // Turns exclusive mode off on every single-channel DSP at once, not only on the one a
        // start named.
        for (const auto& dsp : g_DspList) {
            if (dsp->ChannelsPerDsp() == 1) {
                dsp->SetExclusive(false);
            }
        }
    }
    return status::kOk;
}

CADRIVO_API int PushDateInCapture(std::uint32_t number, int show, int position) {
    return WithChannel(number, [&](CVideoChannel& c) {
        // Any nonzero show displays the date.
        c.PushDate(show != 0, position);
        return status::kOk;
    });
}

CADRIVO_API int PushTimeInCapture(std::uint32_t number, int show, int position) {
    return WithChannel(number, [&](CVideoChannel& c) {
        c.PushTime(show != 0, position);
        return status::kOk;
    });
}

CADRIVO_API int SetDateFormat(int format) {
    if (!Initialised()) {
        return status::kNotInitialised;
    }
    // One format applies to every channel, and no channel guard applies.
    SetGlobalDateFormat(format);
    return status::kOk;
}

CADRIVO_API int PushTitleInCapture(std::uint32_t number, int show, char* text, int position) {
    return WithChannel(number, [&](CVideoChannel& c) {
        if (text == nullptr || text[0] == '\0') {
            // Null and empty titles both give 14, after the channel guards.
            return status::kEmptyTitle;
        }
        // The caller's text is read, never written.
        c.PushTitle(show != 0, std::string(text, strnlen(text, 256)), position);
        return status::kOk;
    });
}

CADRIVO_API int ShowRecordingStatus(std::uint32_t number, int colourIndex) {
    return WithChannel(number, [&](CVideoChannel& c) {
        // A colour index the channel rejects gives 15.
        return c.ShowRecordingStatus(colourIndex) ? status::kOk : status::kRefused;
    });
}

CADRIVO_API int EraseRecordingStatus(std::uint32_t number) {
    return WithChannel(number, [](CVideoChannel& c) {
        c.EraseRecordingStatus();
        return status::kOk;
    });
}

CADRIVO_API int SetupMotionDetection(std::uint32_t number, MotionRegion* regions, int count) {
    return WithChannel(number, [&](CVideoChannel& c) {
        // The regions and count are handed to the channel as given.
        c.SetMotionRegions(regions, count);
        return status::kOk;
    });
}

CADRIVO_API int StartMotionDetection(std::uint32_t number, int level) {
    return WithChannel(number, [&](CVideoChannel& c) {
        c.StartMotion(level);
        return status::kOk;
    });
}

CADRIVO_API int StopMotionDetection(std::uint32_t number) {
    return WithChannel(number, [](CVideoChannel& c) {
        c.StopMotion();
        return status::kOk;
    });
}

CADRIVO_API int AdjustMotionDetectPrecision(std::uint32_t number, int level) {
    return WithChannel(number, [&](CVideoChannel& c) {
        c.AdjustMotionPrecision(level);
        return status::kOk;
    });
}

CADRIVO_API int OpenRecordingFile(std::uint32_t number, const char* path) {
    return WithChannel(number, [&](CVideoChannel& c) {
        return path != nullptr && c.OpenRecordingFile(std::string(path)) ? status::kOk
                                                                         : status::kRecordingRefused;
    });
}

CADRIVO_API int CloseRecordingFile(std::uint32_t number) {
    return WithChannel(number, [](CVideoChannel& c) {
        c.CloseRecordingFile();
        return status::kOk;
    });
}

CADRIVO_API int FlushRecordingFile(std::uint32_t number) {
    return WithChannel(number, [](CVideoChannel& c) {
        c.FlushRecordingFile();
        return status::kOk;
    });
}

CADRIVO_API int StartRecord(std::uint32_t number, int withAudio) {
    // The call is logged before the guards, so rejected calls appear in the log too.
    LogMessage(true, "StartRecord,%d", static_cast<int>(number));
    return WithChannel(number, [&](CVideoChannel& c) {
        // Any nonzero withAudio records audio; a refused start gives 9.
        return c.StartRecord(withAudio != 0) ? status::kOk : status::kRecordingRefused;
    });
}

CADRIVO_API int StopRecord(std::uint32_t number) {
    LogMessage(true, "StopRecord,%d", static_cast<int>(number));
    return WithChannel(number, [](CVideoChannel& c) {
        c.StopRecord();
        return status::kOk;
    });
}

CADRIVO_API int StartPreRecording(std::uint32_t number, int withAudio) {
    return WithChannel(number, [&](CVideoChannel& c) {
        return c.StartPreRecording(withAudio != 0) ? status::kOk : status::kRecordingRefused;
    });
}

CADRIVO_API int StopPreRecording(std::uint32_t number) {
    return WithChannel(number, [](CVideoChannel& c) {
        // A pre-recording the channel cannot stop gives 9.
        return c.StopPreRecording() ? status::kOk : status::kRecordingRefused;
    });
}

CADRIVO_API int PushinPreRecordingData(std::uint32_t number) {
    return WithChannel(number, [](CVideoChannel& c) {
        c.FlushPreRecording();
        return status::kOk;
    });
}

CADRIVO_API int GetRecordingFilePos(std::uint32_t number) {
    CVideoChannel* channel = nullptr;
    if (FindChannel(number, channel) != status::kOk) {
        // A guard failure returns 0, the same as a file at position 0.
        return 0;
    }
    // The position is narrowed to int.
    return static_cast<int>(channel->RecordingFilePos());
}

CADRIVO_API int SetMP4Parameters(std::uint32_t number, int quality) {
    return WithChannel(number, [&](CVideoChannel& c) {
        // A quality the encoder cannot take gives 6.
        return c.SetMp4Quality(quality) ? status::kOk : status::kNoEncoder;
    });
}

CADRIVO_API int EnableNoiseFilter(std::uint32_t number, int on) {
    return WithChannel(number, [&](CVideoChannel& c) {
        c.EnableNoiseFilter(on != 0);
        return status::kOk;
    });
}

CADRIVO_API int SnapPicture(std::uint32_t number, const char* path) {
    return WithChannel(number, [&](CVideoChannel& c) {
        // A null path gives 11 without touching the channel.
        return path != nullptr && c.Snap(std::string(path)) ? status::kOk : status::kSnapshotFailed;
    });
}

CADRIVO_API int FetchVideoFrame(std::uint32_t number, void* buffer) {
    CVideoChannel* channel = nullptr;
    if (FindChannel(number, channel) != status::kOk) {
        // Gives -1 on guard failure; otherwise it returns whatever FetchFrame returns, and the
        // buffer is passed as given.
        return -1;
    }
    return channel->FetchFrame(static_cast<std::uint8_t*>(buffer));
}

CADRIVO_API int StartNetServer(int stationArgument) {
    if (!Initialised()) {
        return status::kNotInitialised;
    }
    // The station server gets the identity that StartDsp took from the first card's configuration
    // area.
    if (RlvnStartWorking(process.identity, stationArgument, 0) == 0) {
        // Every failure here reports 4, the same code as missing initialisation.
        return status::kNotInitialised;
    }
    // One data channel is made per channel in the stored total; on failure the station server is
    // stopped again, so nothing is left half started.
    if (RlvnInitDataChannel(static_cast<int>(Shared().totalChannels.load())) == 0) {
        RlvnStopWorking();
        return status::kNotInitialised;
    }
    // Station callbacks are set once its data channels exist. The HTTP server starts before its
    // own callbacks are set, and each channel is then started by number.
    RlvnSetStreamCallback(OnStationStartVideo, OnStationStopVideo, OnStationRequest);
    IEStart(1);
    SetStreamCallbackProc(OnHttpStartVideo, OnHttpStopVideo, OnHttpAudio);
    ForEachChannel([](CVideoChannel& c) { StartChannel(std::uint32_t(c.Number())); });
    return status::kOk;
}

CADRIVO_API int StopNetServer() {
    if (!Initialised()) {
        return status::kNotInitialised;
    }
    // Both servers stop before the channels do, in the same order as in ReleaseResourceEx.
    RlvnStopWorking();
    IEStop();
    ForEachChannel([](CVideoChannel& c) { StopChannel(std::uint32_t(c.Number())); });
    return status::kOk;
}
