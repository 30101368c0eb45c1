#pragma once

#include "audio/wave_out.h"
#include "cadrivo/cadrivo.h"
#include "carddriver/card_driver.h"
#include "carddriver/event_table.h"
#include "ddraw/ddraw.h"
#include "media/mpeg4_encoder.h"
#include "media/prerecord.h"
#include "media/record_file.h"
#include "overlay/overlay.h"
#include "sdk/work_frames.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cadrivo {

class CDspDevice;

// The date format of every channel's overlay.
void SetGlobalDateFormat(int format);

// One capture channel: frames from its DSP's capture thread are taken while it is open, copied for
// compression by the frame-skip rule and queued for its compression thread; audio blocks from its
// DSP's audio reader go to playback and to the audio consumer; the signal thread's readings settle
// into its signal state.
class CVideoChannel {
public:
    explicit CVideoChannel(CDspDevice& dsp);
    ~CVideoChannel();
    CVideoChannel(const CVideoChannel&) = delete;
    CVideoChannel& operator=(const CVideoChannel&) = delete;

    static constexpr std::size_t kOutputBuffers = 3;
    // Frame-sized buffers a channel keeps: the work frames, the previous frame, the encoder outputs and
    // its preview surface.
    static constexpr std::size_t kFrameBuffers = WorkFrames::kSlots + 1 + kOutputBuffers + 1;

    // Stores the frame geometry, sizes the work frames from it and starts the compression thread.
    void Attach(int number, int width, int height, std::uint32_t standard);
    // Opens the playback output (a channel without one still opens) and takes frames.
    bool Open();
    void Close();
    bool IsOpen() const { return open_.load(); }

    int Number() const { return number_.load(); }
    void SetNumber(int number) { number_.store(number); }
    CDspDevice& Dsp() const { return dsp_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    void SetReducedRate() { reducedRate_ = true; }
    bool ReducedRate() const { return reducedRate_; }
    void BindAudio() { noAudio_ = false; }
    bool HasAudio() const { return !noAudio_; }

    // Compression takes one frame and skips the next mask frames: 2^n − 1, or 2^(n−1) − 1 at the
    // reduced rate; the shift count is taken modulo 32.
    void SetSkipDegree(int degree);
    std::uint32_t SkipMask() const { return skipMask_.load(); }

    void StartCompress();
    void StopCompress();

    // Where each compressed frame goes (the encoder); runs on the compression thread under the
    // encoder lock with the filtered work frame.
    using FrameConsumer = std::function<void(const std::uint8_t* frame, std::size_t size)>;
    void SetFrameConsumer(FrameConsumer consumer);
    // Frames dropped because every work frame still waited for compression.
    std::uint64_t DroppedFrames() const { return workFrames_.Dropped(); }

    // A frame of the DSP; slot −1 for a one-channel DSP. Runs on the capture thread.
    void OnFrame(const carddriver::CaptureReply& reply, int slot);

    // Audio. The playback output (the wave mapper) is open from Open to Close; the volume is kept
    // for the host and does not change the playback level.
    bool OpenAudioOut();
    void CloseAudioOut();
    bool AudioOutOpen() const { return audioOutOpen_.load(); }
    void SetVolume(int volume) { volume_.store(volume); }
    int Volume() const { return volume_.load(); }
    // A consumer of the channel's audio (recording, pre-recording, the HTTP server) wants it; false
    // when the channel has no audio. The driver's stream runs from the first want on.
    bool EnableAudioCapture();
    void ReleaseAudioCapture() { audioWanted_.store(false); }
    void SetPlayback(bool on);
    bool PlaybackOn() const { return playbackOn_.load(); }

    // Where wanted audio goes, one 1000-byte record at a time: first a silence record for every
    // block the driver dropped before this one, then the block. Runs on the audio reader under the
    // audio-routing lock.
    using AudioConsumer = std::function<void(const std::uint8_t* record, std::size_t size, bool silence)>;
    void SetAudioConsumer(AudioConsumer consumer);
    // Block `index` of the DSP's audio function's ring and the count of blocks the driver dropped
    // just before it. Runs on the audio reader.
    void OnAudioBlock(std::uint32_t missedBlocks, const std::uint8_t* block, std::uint32_t index);

    // Signal: a reading of the DSP's signal word (mask 0x80 slot 0, 0x40 slot 1) moves the state
    // (lost, present, or changing until a new reading has repeated six times); every change goes
    // to the listener. Runs on the signal thread.
    enum SignalState { kSignalLost = 0, kSignalPresent = 1, kSignalChanging = 2 };
    using SignalListener = std::function<void(int channel, int state)>;
    void SetSignalListener(SignalListener listener);
    int UpdateSignalState(std::uint32_t signalWord, std::uint32_t mask);
    int SignalStateNow() const { return signalState_.load(); }

    // Preview and overlay. The preview draws each frame with its overlay and the recording mark into
    // the channel's surface and blits it into the destination rectangle; the compressed frames carry
    // the same overlay without the mark.
    using Rect = zv::ddraw::RECT;
    // False for an empty rectangle; null keeps the one there is.
    bool StartPreview(const Rect* rect);
    void StopPreview() { previewStopped_.store(true); }
    bool SetVideoSize(const Rect* rect);
    Rect VideoSize() const;
    bool InsideStream(int x, int y) const;
    void PushDate(bool show, int position);
    void PushTime(bool show, int position);
    // Renders the title (GBK, at most 16 bytes used, cut at a character boundary); a title that
    // cannot be rendered keeps the previous one.
    void PushTitle(bool show, const std::string& gbkText, int position);
    // Colour 0 red, 1 blue, 2 magenta; false for any other.
    bool ShowRecordingStatus(int colour);
    void EraseRecordingStatus() { markOn_.store(false); }
    OverlaySettings Overlay() const;
    void EnableNoiseFilter(bool on) { noiseFilter_.store(on); }

    // Motion detection over the caller's regions (kept, not copied; null or a count of 0: the whole
    // frame), posting WM_MOTION_DETECTED to the registered window.
    void SetMotionRegions(MotionRegion* regions, int count);
    void StartMotion(int level);
    void StopMotion();
    void AdjustMotionPrecision(int level);
    // One detection pass; true when it triggered. The motion thread runs one every 500 ms.
    bool DetectMotion();
    void SetMotionWindow(zv::gdi::HWND window) { motionWindow_.store(window); }
    void SetSignalWindow(zv::gdi::HWND window) { signalWindow_.store(window); }

    // Recording.
    bool OpenRecordingFile(const std::string& path);
    void CloseRecordingFile();
    void FlushRecordingFile() { recordFile_.Flush(); }
    std::uint64_t RecordingFilePos() const { return recordFile_.Total(); }
    bool StartRecord(bool withAudio);
    void StopRecord();
    bool StartPreRecording(bool withAudio);
    bool StopPreRecording();
    void FlushPreRecording();
    // False when the channel has no encoder.
    bool SetMp4Quality(int code);
    int Rate() const { return rate_.load(); }
    bool HasEncoder();
    // The rate the encoder runs at (the station cap and the width rule applied); 0 without one.
    int EncoderRate();
    // JPEG of the latest frame; false before the first frame or when it cannot be written.
    bool Snap(const std::string& path);
    // The latest frame as B, G, R rows (nothing before the first frame); width × height × 3.
    int FetchFrame(std::uint8_t* buffer);

    // Streaming consumers (callbacks of the streaming libraries).
    int StartStationStream(int* hasAudio);
    void StopStationStream();
    int StartHttpStream(int* hasAudio);
    void StopHttpStream();
    int SetHttpAudio(bool on, void* format);

private:
    void CopyFrame(const carddriver::CaptureReply& reply, bool fullSize, std::uint32_t bufferIndex);
    void DrawCompressOsd(WorkFrames::Frame& frame, const std::uint8_t* source);
    void StartCompressThread();
    void CompressThread();
    void JoinCompressThread();
    void CompressFrame(const WorkFrames::Frame& frame);
    void UpdateStreamInfo(int buffer, int length, bool key);
    void WriteVideoRecord(const std::uint8_t* payload, int length, bool key, const WorkFrames::Frame& frame);
    void RouteAudio(const std::uint8_t* block);
    void SwapPreRecordHalf();
    void BeginSegment(bool& consumer);
    void TakeAudioInto(bool withAudio, bool& route);
    std::uint32_t StartGap() const;
    bool HasConsumer() const;
    void StopCompressWhenUnused();
    void ReleaseAudioWhenUnused();
    void ReopenEncoder(int rate);

    void RenderPreview(const carddriver::CaptureReply& reply, bool fullSize, std::uint32_t bufferIndex);
    void RenderExclusive(const carddriver::CaptureReply& reply);
    // A copy of the latest frame (YUY2, width × 2 bytes a row); empty before the first frame.
    std::vector<std::uint8_t> LatestFrame() const;

    void MotionThread();
    bool SampleLuma(std::vector<std::uint8_t>& plane) const;

    CDspDevice& dsp_;
    std::atomic<int> number_{0};
    int width_ = 0;
    int height_ = 0;
    std::uint32_t standard_ = 0;
    bool reducedRate_ = false;
    bool noAudio_ = true;
    std::atomic<bool> open_{false};
    std::atomic<bool> compressing_{false};

    // Audio.
    std::atomic<bool> driverAudioOn_{false};
    std::atomic<bool> audioWanted_{false};
    std::atomic<bool> playbackOn_{false};
    std::atomic<bool> audioOutOpen_{false};
    std::atomic<int> volume_{0};
    std::recursive_mutex playbackLock_;
    // Under the playback lock: the output and a header per block of the driver's ring.
    zv::audio::HWAVEOUT waveOut_ = nullptr;
    zv::audio::WAVEHDR headers_[carddriver::kAudioBlocks] = {};
    std::recursive_mutex audioRoutingLock_;
    AudioConsumer audioConsumer_; // under the audio-routing lock

    // Signal (signal thread only, but for the state).
    std::atomic<int> signalState_{kSignalPresent};
    int signalCandidate_ = 1;
    int signalCounter_ = 0;
    std::mutex listenerLock_;
    SignalListener signalListener_;
    std::atomic<std::uint32_t> skipMask_{0};
    std::uint32_t skipCountdown_ = 0; // capture thread only

    std::recursive_mutex encoderLock_;
    FrameConsumer consumer_; // under the encoder lock
    // The capture side: the copy, filter and overlay of a frame, and the work frames' size.
    std::mutex captureLock_;
    WorkFrames workFrames_;
    std::vector<std::uint8_t> previousFrame_; // the previous filtered frame, under the capture lock
    bool havePrevious_ = false;
    std::atomic<bool> noiseFilter_{true};

    // The latest frame: the driver's buffers (from the first frame on), its index and kind.
    std::atomic<const std::uint8_t*> buffer1_{nullptr};
    std::atomic<const std::uint8_t*> buffer2_{nullptr};
    std::atomic<std::uint32_t> latestIndex_{0};
    std::atomic<bool> latestFullSize_{false};

    // Preview and overlay settings (written by the exports, read per frame).
    std::shared_ptr<zv::ddraw::Surface> surface_; // capture thread only
    std::atomic<bool> previewStopped_{true};
    mutable std::mutex rectLock_;
    Rect destination_{};
    bool hasDestination_ = false;
    std::atomic<bool> dateShown_{true}, timeShown_{true}, titleShown_{false};
    std::atomic<int> datePosition_{0}, timePosition_{0}, titlePosition_{2};
    std::atomic<bool> markOn_{false};
    std::atomic<int> markColour_{0};
    mutable std::mutex titleLock_;
    TitleBitmap title_;
    std::string titleText_;

    // Motion detection.
    std::mutex motionLock_; // the regions, held by each pass
    MotionRegion* regions_ = nullptr;
    int regionCount_ = 0;
    std::atomic<int> blockThreshold_{64}, pixelThreshold_{42};
    int movingBlocks_ = 0; // motion thread only
    std::vector<std::uint8_t> currentLuma_, referenceLuma_;
    std::atomic<zv::gdi::HWND> motionWindow_{nullptr};
    std::atomic<zv::gdi::HWND> signalWindow_{nullptr};
    std::mutex motionThreadLock_;
    std::condition_variable motionWake_;
    bool motionStop_ = false;
    std::thread motionThread_;

    // Encoding and distribution.
    std::atomic<int> rate_{900000};
    Mpeg4Encoder encoder_; // under the encoder lock
    std::array<std::vector<std::uint8_t>, kOutputBuffers> outputs_;
    int latestBuffer_ = -1, latestKeyBuffer_ = -1; // under the state lock
    std::uint8_t streamInfo_[16];
    std::uint16_t sequence_ = 3;
    std::recursive_mutex stateLock_;
    std::mutex preRecordLock_;
    CRecordFile recordFile_;
    PreRecordMemory preRecord_; // under the pre-record lock
    // Under the state lock.
    bool recording_ = false, preRecording_ = false, stationStream_ = false, httpStream_ = false;
    std::uint32_t previousFrameTick_ = 0;
    // Under the audio-routing lock.
    bool audioToRecord_ = false, audioToPreRecord_ = false, httpAudio_ = false;
    std::uint32_t previousAudioTick_ = 0;
    // Also reset when the pre-record halves swap.
    std::atomic<bool> forceKey_{false};
    std::atomic<std::uint32_t> videoCounter_{0}, audioCounter_{0};
    std::atomic<std::uint32_t> stopRecordTick_{0};
    std::atomic<bool> stoppedOnce_{false};

    carddriver::EventHandle compressStop_;
    carddriver::EventHandle frameReady_;
    std::thread compressThread_;
};

} // namespace cadrivo
