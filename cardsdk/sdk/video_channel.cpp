/*
 * Moves captured frames from the DSP's capture thread to a per-channel compression thread, and
 * turns signal readings into a settled state. OnFrame stores the latest buffers for the preview.
 * While compressing, it copies one frame out of every skip mask plus one into a WorkFrames slot,
 * where the frame is filtered against the previous one and overlaid before Publish and frameReady_
 * wake the compression thread. That thread drains the slots oldest first, hands each to the
 * consumer under the encoder lock and releases it. Attach must come first: it sizes every buffer
 * and starts the thread, which Close stops and Open restarts.
 */
#include "sdk/video_channel.h"

#include "gdi/messages.h"
#include "kernels/frame_job.h"
#include "preview/display.h"
#include "sdk/clock.h"
#include "sdk/debug_log.h"
#include "sdk/dsp_device.h"
#include "sdk/thread_name.h"

#include <algorithm>
#include <cstring>

namespace cadrivo {

using namespace carddriver;

namespace {

// The low `bits` bits set, with the shift taken modulo 32 and done in 64 bits: 3 gives 7, 0 and 32
// both give 0, 33 gives 1.
std::uint32_t MaskOf(int bits) {
    return static_cast<std::uint32_t>((std::uint64_t{1} << (static_cast<unsigned>(bits) % 32)) - 1);
}

// An atomic read of one word of the driver's control block, which another thread writes; the
// const_cast only serves atomic_ref.
std::uint32_t LoadWord(const std::uint32_t* block, int index) {
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(block[index])).load();
}

// One YUY2 pixel pair, the unit copied when a field is taken at half width.
constexpr std::size_t kGroupBytes = 4;

// A changing signal settles on the reading that the candidate has kept for this many more readings.
constexpr int kSettleCount = 5;

} // namespace

CVideoChannel::CVideoChannel(CDspDevice& dsp)
    : dsp_(dsp), compressStop_(CreateEvent(true)), frameReady_(CreateEvent(true)) {
    std::memset(streamInfo_, 0xFF, sizeof streamInfo_);
}

CVideoChannel::~CVideoChannel() {
    Close();
    JoinCompressThread();
    CloseRecordingFile();
    {
        std::lock_guard lock(encoderLock_);
        encoder_.Close();
    }
    // The events are closed only after the compression thread, which waits on them, has been
    // joined.
    CloseEvent(compressStop_);
    CloseEvent(frameReady_);
}

void CVideoChannel::Attach(int number, int width, int height, std::uint32_t standard) {
    number_.store(number);
    width_ = width;
    height_ = height;
    standard_ = standard;
    // YUY2 takes two bytes a pixel, so 352 × 288 gives 202,752 bytes.
    const std::size_t size = std::size_t(width) * std::size_t(height) * 2;
    // Reset needs the taking side stopped, and the compression thread reads the work frames.
    JoinCompressThread();
    {
        std::lock_guard lock(captureLock_);
        workFrames_.Reset(size);
        previousFrame_.assign(size, 0);
        havePrevious_ = false;
    }
    {
        // An encoded frame never outgrows the raw one.
        std::lock_guard lock(stateLock_);
        for (auto& output : outputs_) {
            // A 160 × 120 frame (38,400 bytes) still gets 80,000-byte outputs.
            output.assign(std::max<std::size_t>(size, 80000), 0);
        }
    }
    surface_ = TheDisplay().CreateSurface(width, height);
    StartCompressThread();
}

void CVideoChannel::StartCompressThread() {
    // Cleared first, or the wait in CompressThread would see the earlier stop and the new thread
    // would end at once.
    ResetEvent(compressStop_);
    compressThread_ = std::thread([this] {
        NameThisThread("cdv-compress");
        CompressThread();
    });
}

bool CVideoChannel::Open() {
    OpenAudioOut();
    {
        std::lock_guard lock(encoderLock_);
        Mpeg4Encoder::InitLibrary();
        // A failed encoder open returns before open_ is set, so OnFrame keeps ignoring frames.
        if (!encoder_.Open(width_, height_, rate_.load())) {
            return false;
        }
    }
    // A channel closed earlier gets its compression thread back, without the frames it left.
    if (!compressThread_.joinable() && workFrames_.FrameBytes() != 0) {
        {
            std::lock_guard lock(captureLock_);
            workFrames_.Reset(workFrames_.FrameBytes());
        }
        StartCompressThread();
    }
    open_.store(true);
    return true;
}

void CVideoChannel::Close() {
    // Cleared first so OnFrame stops copying frames before the consumers are stopped; frames still
    // queued when the thread is joined stay in their slots until Open resets them.
    open_.store(false);
    SetEvent(compressStop_);
    driverAudioOn_.store(false);
    CloseAudioOut();
    StopPreview();
    StopMotion();
    StopStationStream();
    StopHttpStream();
    StopRecord();
    StopCompress();
    JoinCompressThread();
}

void CVideoChannel::JoinCompressThread() {
    if (compressThread_.joinable()) {
        SetEvent(compressStop_);
        compressThread_.join();
    }
}

void CVideoChannel::SetSkipDegree(int degree) {
    if (degree < 0) {
        return;
    }
    // Degree 3 gives mask 7 (one frame taken, seven skipped), or 3 at the reduced rate; degree 0
    // takes every frame either way.
    std::uint32_t mask = MaskOf(degree);
    if (reducedRate_) {
        mask = degree == 0 ? 0 : MaskOf(degree - 1);
    }
    skipMask_.store(mask);
}

void CVideoChannel::StartCompress() {
    LogMessage(true, "Ch[%d] StartCompress Begin", Number());
    compressing_.store(true);
    LogMessage(true, "Ch[%d] StartCompress End", Number());
}

void CVideoChannel::StopCompress() {
    if (!compressing_.load()) {
        return;
    }
    LogMessage(true, "Ch[%d] StopCompress Begin", Number());
    compressing_.store(false);
    LogMessage(true, "Ch[%d] StopCompress End", Number());
}

void CVideoChannel::SetFrameConsumer(FrameConsumer consumer) {
    std::lock_guard lock(encoderLock_);
    consumer_ = std::move(consumer);
}

void CVideoChannel::OnFrame(const CaptureReply& reply, int slot) {
    if (!open_.load()) {
        return;
    }
    bool fullSize = false;
    // Slots 0 and 1 pick that buffer; any other slot but −1 falls back to buffer 0.
    std::uint32_t bufferIndex = slot >= 0 && slot < 2 ? static_cast<std::uint32_t>(slot) : 0;
    if (slot == -1) {
        // A one-channel DSP tells through its control block whether the frame is full size (word
        // 0) and which buffer holds it (word 1).
        fullSize = LoadWord(reply.controlBlock, 0) != 0;
        bufferIndex = LoadWord(reply.controlBlock, 1);
    }
    latestIndex_.store(bufferIndex);
    latestFullSize_.store(fullSize);
    buffer2_.store(reply.buffer2);
    buffer1_.store(reply.buffer1);
    if (compressing_.load() && workFrames_.FrameBytes() != 0) {
        // With mask 2, a frame is copied and the countdown is set to 2, the next two frames are
        // skipped and the fourth is copied; a new mask applies once the running countdown ends.
        if (skipCountdown_ > 0) {
            --skipCountdown_;
        } else {
            skipCountdown_ = skipMask_.load();
            CopyFrame(reply, fullSize, bufferIndex);
        }
    }
    RenderPreview(reply, fullSize, bufferIndex);
}

void CVideoChannel::CopyFrame(const CaptureReply& reply, bool fullSize, std::uint32_t bufferIndex) {
    std::lock_guard lock(captureLock_);
    WorkFrames::Frame* frame = workFrames_.NextToFill();
    // Every slot still waits for compression: this frame is lost, and the capture thread does not
    // wait.
    if (frame == nullptr) {
        LogMessage(true, "Ch[%d] Frame dropped, compression behind (%llu dropped)", Number(),
                   static_cast<unsigned long long>(workFrames_.Dropped()));
        return;
    }
    frame->tick = TickCount();
    frame->time = LocalTime();
    std::uint8_t* work = frame->pixels.data();
    const std::uint8_t* source = bufferIndex == 0 ? reply.buffer1 : reply.buffer2;
    if (fullSize) {
        // One field at half horizontal resolution: every other 4-byte group of buffer 2, line by
        // line at the field's stride, clipped to the frame and the field.
        const std::size_t lineBytes = std::size_t(width_) * 2;
        // Rows past the field's lines are not written and keep what the slot held before.
        const std::size_t lines = std::min<std::size_t>(height_, FieldLines(standard_));
        // Each group written spans two groups of the source, so the count is capped at
        // kFieldStride / 8 to stay inside one field line.
        const std::size_t groups = std::min(lineBytes / kGroupBytes, kFieldStride / (2 * kGroupBytes));
        for (std::size_t y = 0; y < lines; ++y) {
            const std::uint8_t* from = reply.buffer2 + y * kFieldStride;
            std::uint8_t* to = work + y * lineBytes;
            for (std::size_t g = 0; g < groups; ++g) {
                std::memcpy(to + g * kGroupBytes, from + 2 * g * kGroupBytes, kGroupBytes);
            }
        }
        source = work;
    }
    DrawCompressOsd(*frame, source);
    workFrames_.Publish();
    // Set after Publish, so the woken thread always finds the frame queued.
    SetEvent(frameReady_);
}

// Filters the source frame against the previous one into the work frame, keeps the result as the
// previous frame and draws the overlay.
void CVideoChannel::DrawCompressOsd(WorkFrames::Frame& frame, const std::uint8_t* source) {
    const std::size_t lineBytes = std::size_t(width_) * 2;
    std::uint8_t* work = frame.pixels.data();
    // The first frame after Attach has no previous frame and is copied unfiltered.
    if (havePrevious_ && noiseFilter_.load()) {
        FilterFrameInto(source, previousFrame_.data(), work, lineBytes, std::size_t(height_), lineBytes);
    } else {
        if (source != work) {
            std::memcpy(work, source, frame.pixels.size());
        }
        // Stored before the overlay is drawn, so the previous frame holds no overlay.
        std::memcpy(previousFrame_.data(), work, frame.pixels.size());
    }
    havePrevious_ = true;
    const FrameView view{work, width_, width_, height_};
    std::lock_guard lock(titleLock_);
    DrawOverlay(view, FramePlacement(height_, (width_ - TitleBitmap::kWidth) / 2), Overlay(), frame.time,
                &title_);
}

// Every queued frame in turn, oldest first.
void CVideoChannel::CompressThread() {
    // Index 1 is frameReady_; any other result, such as the stop event at index 0, ends the
    // thread.
    while (WaitForAnyEvent({compressStop_, frameReady_}, kWaitForever) == 1) {
        // Cleared before draining, so a frame published during the drain sets it again and the
        // next wait returns at once.
        ResetEvent(frameReady_);
        // The slot stays off the free list until Release, so the capture thread cannot refill it
        // while it is compressed and consumed.
        while (const WorkFrames::Frame* frame = workFrames_.Oldest()) {
            CompressFrame(*frame);
            {
                // SetFrameConsumer takes the same lock, so it cannot swap the consumer during a
                // call.
                std::lock_guard lock(encoderLock_);
                if (consumer_) {
                    consumer_(frame->pixels.data(), frame->pixels.size());
                }
            }
            workFrames_.Release();
        }
    }
}

void CVideoChannel::SetSignalListener(SignalListener listener) {
    std::lock_guard lock(listenerLock_);
    signalListener_ = std::move(listener);
}

int CVideoChannel::UpdateSignalState(std::uint32_t signalWord, std::uint32_t mask) {
    const int reading = (signalWord & mask) != 0 ? kSignalLost : kSignalPresent;
    const int state = signalState_.load();
    int next = state;
    // Losing a settled signal goes through changing, while regaining it from lost is immediate.
    if (state == kSignalLost || state == kSignalPresent) {
        if (reading != state) {
            next = reading == kSignalLost ? kSignalChanging : kSignalPresent;
        }
    } else if (reading != signalCandidate_) {
        signalCandidate_ = reading;
        signalCounter_ = 0;
    } else if (signalCounter_ < kSettleCount) {
        ++signalCounter_;
    } else {
        signalCounter_ = 0;
        next = reading;
    }
    if (next != state) {
        signalState_.store(next);
        // Copied under its lock and called outside it, so a listener may call SetSignalListener
        // without deadlock.
        SignalListener listener;
        {
            std::lock_guard lock(listenerLock_);
            listener = signalListener_;
        }
        if (listener) {
            listener(Number(), next);
        }
        if (zv::gdi::HWND window = signalWindow_.load()) {
            zv::gdi::PostMessage(window, WM_VIDEO_SIGNAL_CHANGED, std::uintptr_t(Number()), next);
        }
    }
    return next;
}

} // namespace cadrivo
