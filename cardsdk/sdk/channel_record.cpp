/*
 * Compresses a channel's frames to MPEG-4 and sends each one to the recording file or the
 * pre-record buffer and to the station and HTTP streams, while routing audio blocks to the same
 * places. It also reads the latest frame for JPEG snapshots and copies. stateLock_ guards
 * recording_, preRecording_ and the encoder outputs; audioRoutingLock_ guards the audio flags; and
 * preRecordLock_ guards preRecord_, which is taken after either of the others. BeginSegment starts
 * compression for the first consumer, and StopCompressWhenUnused and ReleaseAudioWhenUnused end
 * compression and audio capture once nothing uses them. A recording that starts during
 * pre-recording first flushes the buffered footage into the file.
 */
#include "kernels/frame_job.h"
#include "media/jpeg_file.h"
#include "pavento.h"
#include "relvano.h"
#include "sdk/clock.h"
#include "sdk/debug_log.h"
#include "sdk/video_channel.h"

#include <algorithm>
#include <cstring>

namespace cadrivo {

using namespace carddriver;

namespace {

constexpr int kJpegQuality = 90;

// Unlisted quality codes, 5 among them, take 900000.
int RateOfQuality(int code) {
    switch (code) {
    case 4:
        return 1100000;
    case 6:
        return 700000;
    case 7:
        return 600000;
    case 8:
        return 500000;
    default:
        return 900000;
    }
}

// Writes in native byte order.
void PutWord(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, 4);
}

void PutHalf(std::uint8_t* at, std::uint16_t value) {
    std::memcpy(at, &value, 2);
}

} // namespace

bool CVideoChannel::HasEncoder() {
    std::lock_guard lock(encoderLock_);
    return encoder_.IsOpen();
}

int CVideoChannel::EncoderRate() {
    std::lock_guard lock(encoderLock_);
    return encoder_.Rate();
}

// Applies a new rate only to an encoder that is already open, reopening it at the channel size.
void CVideoChannel::ReopenEncoder(int rate) {
    std::lock_guard lock(encoderLock_);
    if (encoder_.IsOpen()) {
        encoder_.Open(width_, height_, rate);
    }
}

// Fails without an open encoder. The encoder is reopened only when the code's rate differs from
// the stored one.
bool CVideoChannel::SetMp4Quality(int code) {
    if (!HasEncoder()) {
        return false;
    }
    const int rate = RateOfQuality(code);
    if (rate_.exchange(rate) != rate) {
        ReopenEncoder(rate);
    }
    return true;
}

// Callers hold stateLock_ while asking.
bool CVideoChannel::HasConsumer() const {
    return recording_ || preRecording_ || stationStream_ || httpStream_;
}

void CVideoChannel::StopCompressWhenUnused() {
    std::lock_guard lock(stateLock_);
    if (!HasConsumer()) {
        StopCompress();
    }
}

// Audio capture is released only when no recording, pre-recording or HTTP stream takes its blocks.
void CVideoChannel::ReleaseAudioWhenUnused() {
    std::lock_guard lock(audioRoutingLock_);
    if (!audioToRecord_ && !audioToPreRecord_ && !httpAudio_) {
        ReleaseAudioCapture();
    }
}

// Ticks since the last StopRecord, or 0 before any stop. Unsigned subtraction keeps it right
// across a TickCount wrap.
std::uint32_t CVideoChannel::StartGap() const {
    return stoppedOnce_.load() ? TickCount() - stopRecordTick_.load() : 0;
}

// The latest key frame and the latest frame stay readable in two buffers; the next frame goes into
// the third.
void CVideoChannel::CompressFrame(const WorkFrames::Frame& frame) {
    std::lock_guard state(stateLock_);
    // Picks the lowest index that is neither the latest nor the latest key buffer. With those at 0
    // and 1 it picks 2, which is why three outputs are needed.
    int buffer = 0;
    while (buffer == latestBuffer_ || buffer == latestKeyBuffer_) {
        ++buffer;
    }
    // A forced key request is consumed here and put back when nothing was encoded, so the next
    // frame tries again.
    const bool force = forceKey_.exchange(false);
    Mpeg4Encoder::Result encoded;
    {
        std::lock_guard lock(encoderLock_);
        encoded =
            encoder_.Encode(frame.pixels.data(), outputs_[buffer].data(), outputs_[buffer].size(), force);
    }
    if (encoded.length <= 0) {
        if (force) {
            forceKey_.store(true);
        }
        return;
    }
    UpdateStreamInfo(buffer, encoded.length, encoded.key);
    if (recording_ || preRecording_) {
        WriteVideoRecord(outputs_[buffer].data(), encoded.length, encoded.key, frame);
    }
    // Stays null until the first key frame has been encoded.
    const std::uint8_t* key = latestKeyBuffer_ >= 0 ? outputs_[latestKeyBuffer_].data() : nullptr;
    if (stationStream_) {
        RlvnPushVideoSample(std::uint32_t(Number()), streamInfo_, key, outputs_[buffer].data());
    }
    if (httpStream_) {
        PushVideoSample(std::uint32_t(Number()), streamInfo_, key, outputs_[buffer].data());
    }
    // Updated even when no record is written, so sincePrevious measures from the last compressed
    // frame.
    previousFrameTick_ = frame.tick;
}

// streamInfo_ holds the latest key frame's length, sequence and markers in bytes 0–7 and the
// latest frame's in bytes 8–15. The 16-bit sequence wraps after 65535.
void CVideoChannel::UpdateStreamInfo(int buffer, int length, bool key) {
    const std::uint16_t sequence = sequence_++;
    latestBuffer_ = buffer;
    PutWord(streamInfo_ + 8, std::uint32_t(length));
    PutHalf(streamInfo_ + 12, sequence);
    streamInfo_[14] = key ? 2 : 0;
    streamInfo_[15] = 0xFF;
    if (key) {
        latestKeyBuffer_ = buffer;
        PutWord(streamInfo_, std::uint32_t(length));
        PutHalf(streamInfo_ + 4, sequence);
        streamInfo_[6] = 2;
        streamInfo_[7] = 0xFF;
    }
}

// The frame's capture tick and time: a frame that waited for compression keeps its own.
void CVideoChannel::WriteVideoRecord(const std::uint8_t* payload, int length, bool key,
                                     const WorkFrames::Frame& frame) {
    vico::VideoHeader header;
    header.counter = videoCounter_++;
    header.time = frame.time;
    // A frame captured before the file opened counts from the opening.
    const auto sincePrevious = static_cast<std::int32_t>(frame.tick - previousFrameTick_);
    // A negative gap is stored as 0.
    header.sincePrevious = std::uint32_t(std::max(sincePrevious, 0));
    header.length = std::uint32_t(length);
    header.checksum = vico::FrameChecksum(payload, std::size_t(length));
    header.width = std::uint16_t(width_);
    header.height = std::uint16_t(height_);
    // The skip mask fills the high nibble and the standard the low one: a mask of 1 with standard
    // 0 gives 16.
    header.skipAndStandard = std::uint8_t(skipMask_.load() * 16 + standard_);
    header.key = key ? 2 : 0;
    {
        std::lock_guard lock(titleLock_);
        // At most one byte less than the field's size is copied.
        std::memcpy(header.title, titleText_.data(), std::min(titleText_.size(), sizeof header.title - 1));
    }
    // A running recording takes the frame instead of the pre-record buffer.
    if (recording_) {
        recordFile_.WriteVideoRecord(payload, std::size_t(length), header);
        return;
    }
    std::lock_guard lock(preRecordLock_);
    // A failed append, with the current half full, swaps to the other half.
    if (!preRecord_.Append(vico::kVideoTag, &header, sizeof header, payload, std::size_t(length))) {
        SwapPreRecordHalf();
    }
}

// Under the audio-routing lock.
void CVideoChannel::RouteAudio(const std::uint8_t* block) {
    if (audioToRecord_ || audioToPreRecord_) {
        const std::uint32_t now = TickCount();
        vico::AudioHeader header;
        // Counts audio bytes: each block advances it by kAudioBlockSize, and it restarts at 0 with
        // each segment or swap.
        header.counter = audioCounter_.load();
        header.time = LocalTime();
        header.sincePrevious = now - previousAudioTick_;
        previousAudioTick_ = now;
        if (audioToRecord_) {
            recordFile_.WriteAudioRecord(block, kAudioBlockSize, header);
        } else {
            std::lock_guard lock(preRecordLock_);
            if (!preRecord_.Append(vico::kAudioTag, &header, sizeof header, block, kAudioBlockSize)) {
                SwapPreRecordHalf();
            }
        }
        audioCounter_ += kAudioBlockSize;
    }
    if (httpAudio_) {
        PushAudioSample(std::uint32_t(Number()), int(kAudioBlockSize), block);
    }
}

// Under the pre-record lock.
void CVideoChannel::SwapPreRecordHalf() {
    // After a swap, the next frame is forced to be a key frame and both counters restart, so the
    // new half starts decodable.
    preRecord_.Swap(StartGap());
    forceKey_.store(true);
    videoCounter_.store(0);
    audioCounter_.store(0);
}

// Both previous ticks restart, so the first frame and block are measured from the opening.
bool CVideoChannel::OpenRecordingFile(const std::string& path) {
    const std::uint32_t now = TickCount();
    {
        std::lock_guard state(stateLock_);
        previousFrameTick_ = now;
    }
    {
        std::lock_guard lock(audioRoutingLock_);
        previousAudioTick_ = now;
    }
    return recordFile_.Open(path);
}

void CVideoChannel::CloseRecordingFile() {
    // The recording stops before the file closes, so no further records go to it.
    StopRecord();
    recordFile_.Close();
}

// Under the state lock: the next frame starts the records (a key frame, counted from 0).
void CVideoChannel::BeginSegment(bool& consumer) {
    videoCounter_.store(0);
    forceKey_.store(true);
    consumer = true;
    if (!compressing_.load()) {
        StartCompress();
    }
}

// route is audioToRecord_ or audioToPreRecord_, and it is set under the audio-routing lock
// together with the counter restart.
void CVideoChannel::TakeAudioInto(bool withAudio, bool& route) {
    if (!withAudio || !HasAudio()) {
        return;
    }
    if (!audioWanted_.load()) {
        EnableAudioCapture();
    }
    std::lock_guard lock(audioRoutingLock_);
    audioCounter_.store(0);
    route = true;
}

bool CVideoChannel::StartRecord(bool withAudio) {
    {
        std::lock_guard state(stateLock_);
        if (recording_) {
            return false;
        }
        LogMessage(true, "Ch[%d] StartRecord Begin", Number());
        if (preRecording_) {
            FlushPreRecording();
        }
        BeginSegment(recording_);
    }
    TakeAudioInto(withAudio, audioToRecord_);
    LogMessage(true, "Ch[%d] StartRecord End", Number());
    return true;
}

void CVideoChannel::StopRecord() {
    {
        std::lock_guard state(stateLock_);
        if (!recording_) {
            return;
        }
        // The flag is cleared first, so frames stop reaching the file before the segment is ended.
        recording_ = false;
    }
    LogMessage(true, "Ch[%d] StopRecord Begin", Number());
    {
        std::lock_guard lock(audioRoutingLock_);
        LogMessage(true, "Ch[%d] ASRelease Begin", Number());
        audioToRecord_ = false;
        LogMessage(true, "Ch[%d] ASRelease End", Number());
    }
    LogMessage(true, "Ch[%d] StopRecord End", Number());
    StopCompressWhenUnused();
    ReleaseAudioWhenUnused();
    // Ended after compression and audio have been released.
    recordFile_.EndSegment();
    // stopRecordTick_ and stoppedOnce_ feed StartGap for the next pre-record buffer.
    stopRecordTick_.store(TickCount());
    stoppedOnce_.store(true);
}

bool CVideoChannel::StartPreRecording(bool withAudio) {
    {
        std::lock_guard state(stateLock_);
        if (preRecording_) {
            return false;
        }
    }
    StopRecord(); // a running recording ends its segment first
    {
        std::lock_guard state(stateLock_);
        {
            std::lock_guard lock(preRecordLock_);
            // The buffer restarts, noting the gap since the last stop.
            preRecord_.Reset(StartGap());
        }
        BeginSegment(preRecording_);
    }
    TakeAudioInto(withAudio, audioToPreRecord_);
    LogMessage(true, "Ch[%d] StartRecord End", Number());
    return true;
}

bool CVideoChannel::StopPreRecording() {
    {
        std::lock_guard state(stateLock_);
        if (!preRecording_) {
            return false;
        }
        preRecording_ = false;
        std::lock_guard lock(preRecordLock_);
        preRecord_.Reset(0); // nothing of it reaches a later recording
    }
    {
        std::lock_guard lock(audioRoutingLock_);
        audioToPreRecord_ = false;
    }
    StopCompressWhenUnused();
    ReleaseAudioWhenUnused();
    return true;
}

void CVideoChannel::FlushPreRecording() {
    std::lock_guard state(stateLock_);
    bool written;
    {
        std::lock_guard lock(preRecordLock_);
        written = preRecord_.WriteTo(recordFile_);
        preRecord_.Reset(0); // its footage reaches the file once
    }
    // When nothing was flushed and no recording runs, the recording starts from a fresh key frame
    // and counter.
    if (!written && !recording_) { // the recording starts here
        videoCounter_.store(0);
        forceKey_.store(true);
    }
    preRecording_ = false;
    {
        std::lock_guard lock(audioRoutingLock_);
        // Audio that went to the pre-record buffer now goes to the file.
        audioToRecord_ = audioToRecord_ || audioToPreRecord_;
        audioToPreRecord_ = false;
    }
    recording_ = true;
    if (!compressing_.load()) { // after a stopped pre-recording nothing was compressing
        StartCompress();
    }
}

// Returns a packed YUY2 copy of width_ × height_ pixels, or an empty vector while either buffer is
// unset.
std::vector<std::uint8_t> CVideoChannel::LatestFrame() const {
    const std::uint8_t* b1 = buffer1_.load();
    const std::uint8_t* b2 = buffer2_.load();
    if (b1 == nullptr || b2 == nullptr) {
        return {};
    }
    const std::size_t lineBytes = std::size_t(width_) * 2;
    std::vector<std::uint8_t> frame(lineBytes * std::size_t(height_), 0);
    if (latestFullSize_.load()) {
        // The first field at half horizontal resolution, line by line at the field's stride.
        const std::size_t lines = std::min<std::size_t>(height_, FieldLines(standard_));
        // groups counts 4-byte pixel pairs: one pair out of every two in the field is taken.
        const std::size_t groups = std::min(lineBytes / 4, kFieldStride / 8);
        for (std::size_t y = 0; y < lines; ++y) {
            for (std::size_t g = 0; g < groups; ++g) {
                std::memcpy(frame.data() + y * lineBytes + g * 4, b1 + y * kFieldStride + g * 8, 4);
            }
        }
    } else {
        std::memcpy(frame.data(), latestIndex_.load() == 0 ? b1 : b2, frame.size());
    }
    return frame;
}

bool CVideoChannel::Snap(const std::string& path) {
    const std::vector<std::uint8_t> frame = LatestFrame();
    if (frame.empty()) {
        return false;
    }
    // Three bytes per pixel.
    std::vector<std::uint8_t> rgb(std::size_t(width_) * std::size_t(height_) * 3);
    Yuy2ToRgb24(frame.data(), rgb.data(), width_, height_);
    return WriteJpegFile(path, rgb.data(), width_, height_, 1, kJpegQuality);
}

// Always returns the byte count needed, so a null buffer asks for the size: 352 × 288 gives
// 304128. Without a frame the buffer is left untouched.
int CVideoChannel::FetchFrame(std::uint8_t* buffer) {
    const std::vector<std::uint8_t> frame = LatestFrame();
    if (!frame.empty() && buffer != nullptr) {
        Yuy2ToBgr24(frame.data(), buffer, width_, height_);
    }
    return width_ * height_ * 3;
}

} // namespace cadrivo
