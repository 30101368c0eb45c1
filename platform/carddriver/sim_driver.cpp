/*
 * Simulates the card driver in memory. Each configured card becomes one video function per chip
 * function and, when audio is on, the same number of audio functions, each with its own path,
 * handle count, state and worker thread. Open maps handles to functions, Write takes a function's
 * init record, Control routes I/O control codes, and a start code launches a worker that paints
 * frames or tone blocks into buffers the SDK reads, publishing indices in a shared control block
 * and setting the init record's event. mutex_ guards all state, and in step mode workers produce
 * only what Step requests.
 */
#include "carddriver/sim_driver.h"

#include "carddriver/event_table.h"
#include "carddriver/sim_frames.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <thread>
#include <vector>

namespace carddriver {
namespace {

// Device word reported by the function named in foreign_chip instead of its family device number.
constexpr std::uint32_t kForeignDevice = 0x6900;
// Largest width or height accepted in a DSP init record.
constexpr unsigned kMaxFrameSide = 4096;

// Little-endian: low byte first.
void PutWord(std::uint8_t* data, std::size_t offset, std::uint16_t value) {
    data[offset] = static_cast<std::uint8_t>(value);
    data[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Control-block words are shared with the SDK, which accesses them outside mutex_, so every access
// here goes through std::atomic_ref.
std::uint32_t LoadWord(std::uint32_t* block, int index) {
    return std::atomic_ref<std::uint32_t>(block[index]).load();
}

void StoreWord(std::uint32_t* block, int index, std::uint32_t value) {
    std::atomic_ref<std::uint32_t>(block[index]).store(value);
}

// Copies through memcpy, so a caller's buffer of any alignment or type can be read.
template <typename T>
T Read(const void* in) {
    T value;
    std::memcpy(&value, in, sizeof value);
    return value;
}

} // namespace

// One chip function of a card, owned by functions_ through unique_ptr, so its address stays fixed
// for handles_ and for the worker lambda.
struct SimulatedDriver::Function {
    const SimCard* card = nullptr;
    unsigned number = 0;
    bool audio = false;
    std::string path;
    unsigned openHandles = 0;

    // Worker thread (frames or audio blocks).
    std::thread worker;
    std::condition_variable wake; // the worker waits here for a step or its stop
    bool running = false;
    // Steps requested by Step and not yet made; the worker decrements it and notifies stepped_
    // after each one.
    unsigned pendingSteps = 0;
    bool untilTaken = false;
    // Frames or blocks made so far; it is not reset when capture restarts, and frame-based signal
    // losses are measured against it.
    std::uint64_t made = 0;

    // Video function.
    VideoState state;
    bool configFailed = false;
    bool readbackDiffered = false;
    // MakeFrame writes words 0 and 1 for each frame; for audio, word 1 is the SDK's block index
    // and word 2 the dropped-block count.
    std::uint32_t controlBlock[4] = {};
    std::vector<std::uint8_t> buffers[2];
    // Starts at 1 so the first ordinary frame goes to buffer 0.
    unsigned lastBuffer = 1;
    std::chrono::steady_clock::time_point captureStarted;

    // Audio function.
    AudioInitRecord audioInit;
    bool audioInitialised = false;
    std::vector<std::uint8_t> blocks[kAudioBlocks];
    std::uint64_t tonePhase = 0;
    bool delivered = false;      // a block has been handed to the SDK
    std::uint32_t lastBlock = 0; // the index it was written at
    std::uint32_t missed = 0;    // blocks dropped since then
};

// Functions are laid out card by card, a card's video functions before its audio ones: with
// functions = 4 and audio on, video 0..3 then audio 0..3, under paths such as
// "cardsim:video/2/5/0".
SimulatedDriver::SimulatedDriver(SimConfig config) : config_(std::move(config)) {
    for (const auto& card : config_.cards) {
        for (int audio = 0; audio < 2; ++audio) {
            if (audio && !card.audio) {
                continue;
            }
            for (unsigned fn = 0; fn < card.functions; ++fn) {
                auto f = std::make_unique<Function>();
                // Points into config_.cards, the copy this object holds.
                f->card = &card;
                f->number = fn;
                f->audio = audio != 0;
                f->path = std::string("cardsim:") + (audio ? "audio/" : "video/") + std::to_string(card.bus) +
                          "/" + std::to_string(card.slot) + "/" + std::to_string(fn);
                functions_.push_back(std::move(f));
            }
        }
    }
}

SimulatedDriver::~SimulatedDriver() {
    // StopWorker releases and retakes the lock around each join, so each worker can leave its
    // loop.
    std::unique_lock lock(mutex_);
    for (auto& f : functions_) {
        StopWorker(*f, lock);
    }
}

// index counts only functions of the requested class in construction order; with the default card,
// video index 3 is "cardsim:video/1/0/3". Another class, or an index past the last function,
// returns false and leaves path untouched.
bool SimulatedDriver::EnumerateInterface(const InterfaceClass& cls, unsigned index, std::string& path) {
    const bool audio = cls == kAudioFunctionClass;
    if (!audio && !(cls == kVideoFunctionClass)) {
        return false;
    }
    unsigned seen = 0;
    for (const auto& f : functions_) {
        if (f->audio == audio && seen++ == index) {
            path = f->path;
            return true;
        }
    }
    return false;
}

DeviceHandle SimulatedDriver::Open(const std::string& path, std::uint32_t& error) {
    std::lock_guard lock(mutex_);
    for (auto& f : functions_) {
        if (f->path == path) {
            // Opening one path several times yields distinct handles that share the same Function.
            ++f->openHandles;
            // Each Open takes the next number, so no handle value is reused.
            const DeviceHandle handle = nextHandle_++;
            handles_[handle] = f.get();
            error = 0;
            return handle;
        }
    }
    error = kErrorNotFound;
    return kInvalidDeviceHandle;
}

void SimulatedDriver::Close(DeviceHandle handle) {
    std::unique_lock lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        return;
    }
    Function& f = *it->second;
    // Erased before StopWorker releases the lock, so the closed handle cannot be found in the
    // meantime.
    handles_.erase(it);
    // Only closing the last handle stops the worker and ends capture.
    if (--f.openHandles == 0) {
        StopWorker(f, lock);
        f.state.capturing = false;
    }
}

SimulatedDriver::Function* SimulatedDriver::FunctionOf(DeviceHandle handle) {
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second;
}

// Counts the rejected request in stats_.malformed and reports kErrorInvalidParameter.
bool SimulatedDriver::Refuse(std::uint32_t& error) {
    ++stats_.malformed;
    error = kErrorInvalidParameter;
    return false;
}

bool SimulatedDriver::Write(DeviceHandle handle, const void* data, std::uint32_t size,
                            std::uint32_t& written) {
    std::lock_guard lock(mutex_);
    written = 0;
    Function* f = FunctionOf(handle);
    std::uint32_t error = 0;
    // Write has no error out-parameter; false with written = 0 is all the caller sees.
    if (f == nullptr || data == nullptr) {
        return Refuse(error);
    }
    if (f->audio) {
        if (size != sizeof(AudioInitRecord)) {
            return Refuse(error);
        }
        const auto record = Read<AudioInitRecord>(data);
        // Re-initialising while the worker runs is refused, since the worker uses audioInit and
        // the blocks.
        if (record.tag != kAudioInitTag || record.dataEvent == kNoEvent || f->running) {
            return Refuse(error);
        }
        f->audioInit = record;
        f->audioInitialised = true;
        for (auto& block : f->blocks) {
            // Every block restarts filled with 0x80 bytes.
            block.assign(kAudioBlockSize, 0x80);
        }
    } else {
        if (size != sizeof(DspInitRecord)) {
            return Refuse(error);
        }
        const auto record = Read<DspInitRecord>(data);
        // frameSize packs width into the low 16 bits and height into the high 16: 0x01E00280 gives
        // 640 by 480.
        const unsigned width = record.frameSize & 0xFFFF;
        const unsigned height = record.frameSize >> 16;
        // Width must be even, both sides within 1..4096, and a running capture cannot be
        // re-initialised.
        if (record.tag != kDspInitTag || record.constant != kDspInitConstant ||
            record.frameEvent == kNoEvent || record.standard > 15 || record.exclusiveDisabled > 1 ||
            width == 0 || height == 0 || width > kMaxFrameSide || height > kMaxFrameSide || width % 2 != 0 ||
            f->running) {
            return Refuse(error);
        }
        f->state.init = record;
        f->state.initialised = true;
        // Sized for the larger of a width×height frame at two bytes per pixel and kFieldStride
        // bytes for each field line, so the same buffers serve scaled and full-size painting;
        // 640×480 needs at least 614400 bytes.
        const std::size_t bytes = std::max<std::size_t>(std::size_t{width} * height * 2,
                                                        kFieldStride * FieldLines(record.standard));
        for (auto& buffer : f->buffers) {
            buffer.assign(bytes, 0);
        }
    }
    written = size;
    return true;
}

bool SimulatedDriver::Control(DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inSize,
                              void* out, std::uint32_t outSize, std::uint32_t& returned,
                              std::uint32_t& error) {
    std::unique_lock lock(mutex_);
    returned = 0;
    error = 0;
    Function* f = FunctionOf(handle);
    // An unknown handle reports kErrorInvalidHandle and is not counted as malformed.
    if (f == nullptr) {
        error = kErrorInvalidHandle;
        return false;
    }
    // A nonzero size with a null pointer is refused before any handler reads or writes.
    if ((inSize != 0 && in == nullptr) || (outSize != 0 && out == nullptr)) {
        return Refuse(error);
    }
    if (f->audio) {
        // Stopping is handled here because StopWorker needs the unique_lock so it can release it
        // while joining.
        if (code == code::kStopAudio && inSize == 0 && outSize == 0) {
            StopWorker(*f, lock);
            return true;
        }
        return AudioControl(*f, code, in, inSize, out, outSize, returned, error);
    }
    // capturing is cleared after the join, so SignalWord then stops matching second-based losses.
    if (code == code::kStopCapture && inSize == 0 && outSize == 0) {
        StopWorker(*f, lock);
        f->state.capturing = false;
        return true;
    }
    return VideoControl(*f, code, in, inSize, out, outSize, returned, error);
}

bool SimulatedDriver::VideoControl(Function& f, std::uint32_t code, const void* in, std::uint32_t inSize,
                                   void* out, std::uint32_t outSize, std::uint32_t& returned,
                                   std::uint32_t& error) {
    const SimCard& card = *f.card;
    // True only when both sizes match exactly; no handler accepts larger buffers.
    auto sizes = [&](std::uint32_t wantIn, std::uint32_t wantOut) {
        return inSize == wantIn && outSize == wantOut;
    };
    switch (code) {
    case code::kVideoLocation: {
        if (!sizes(0, 16)) {
            return Refuse(error);
        }
        // The location_fails function gets kErrorGenFailure on every query.
        if (static_cast<int>(f.number) == card.locationFailsFunction) {
            error = kErrorGenFailure;
            return false;
        }
        // Other functions report the family's first device plus their number: function 2 reports
        // kFirstVideoDevice + 2.
        const std::uint32_t device = static_cast<int>(f.number) == card.foreignChipFunction
                                         ? kForeignDevice
                                         : kFirstVideoDevice + f.number;
        const std::uint32_t answer[4] = {card.bus, card.slot, ChipWord(device), 0};
        std::memcpy(out, answer, sizeof answer);
        returned = sizeof answer;
        return true;
    }
    case code::kStartCapture: {
        if (!sizes(sizeof(CaptureReply), sizeof(CaptureReply)) || !f.state.initialised) {
            return Refuse(error);
        }
        if (card.startCaptureFails) {
            error = kErrorGenFailure;
            return false;
        }
        // The reply carries raw pointers to this function's control block and both buffers,
        // through which the SDK reads frames without calling the driver.
        CaptureReply reply{f.controlBlock, f.buffers[0].data(), f.buffers[1].data()};
        std::memcpy(out, &reply, sizeof reply);
        returned = sizeof reply;
        // A repeated start while running only returns the pointers again; captureStarted is not
        // reset.
        if (!f.running) {
            f.state.capturing = true;
            f.captureStarted = std::chrono::steady_clock::now();
            StartWorker(f);
        }
        return true;
    }
    case code::kSelectInput: {
        // Inputs 0 to 3 are accepted; input 3 also makes SignalWord report no video on slot 0.
        if (!sizes(4, 0) || Read<std::uint32_t>(in) > 3) {
            return Refuse(error);
        }
        f.state.input = Read<std::uint32_t>(in);
        return true;
    }
    case code::kReadSignal: {
        if (!sizes(0, 4)) {
            return Refuse(error);
        }
        const std::uint32_t word = SignalWord(f);
        std::memcpy(out, &word, 4);
        returned = 4;
        return true;
    }
    case code::kFullSizeOn:
    case code::kFullSizeOff:
        // Full size cannot change in second-channel mode, and kSecondChannel clears it, so the two
        // modes never hold together.
        if (!sizes(0, 0) || f.state.secondChannel) {
            return Refuse(error);
        }
        f.state.fullSize = code == code::kFullSizeOn;
        return true;
    case code::kSecondChannel:
        // Only models 27 and 28 allow it, per SimCard::TwoChannels; no code here turns it off
        // again.
        if (!sizes(0, 0) || !card.TwoChannels()) {
            return Refuse(error);
        }
        f.state.secondChannel = true;
        f.state.fullSize = false;
        return true;
    case code::kReadConfigArea: {
        // The first 32-bit word of the request is the length asked for, at most kAreaDataSize.
        if (!sizes(sizeof(Area), sizeof(Area)) || Read<std::uint32_t>(in) > kAreaDataSize) {
            return Refuse(error);
        }
        // With once, only each function's first read fails and configFailed remembers it; with
        // always, every read fails.
        if (card.configReadFails == Repeat::Always ||
            (card.configReadFails == Repeat::Once && !f.configFailed)) {
            f.configFailed = true;
            error = kErrorGenFailure;
            return false;
        }
        Area area = ConfigAreaOf(card);
        // The content is always the full synthesised area; only the reported length follows the
        // request.
        area.length = Read<std::uint32_t>(in);
        std::memcpy(out, &area, sizeof area);
        returned = sizeof area;
        return true;
    }
    case code::kWriteParamArea: {
        if (!sizes(sizeof(Area), 0) || Read<std::uint32_t>(in) > kAreaDataSize) {
            return Refuse(error);
        }
        // The whole Area is stored as sent, its length included, for kReadParamArea to read back.
        f.state.params = Read<Area>(in);
        ++stats_.paramWrites;
        return true;
    }
    case code::kReadParamArea: {
        if (!sizes(sizeof(Area), sizeof(Area)) || Read<std::uint32_t>(in) > kAreaDataSize) {
            return Refuse(error);
        }
        Area area = f.state.params;
        const std::uint32_t length = Read<std::uint32_t>(in);
        // Bytes past the shorter of the requested and stored lengths are zeroed: stored 8 and
        // requested 4 keeps bytes 0-3; requested 12 keeps 0-7, zeroes the rest and reports length
        // 12.
        std::memset(area.data + std::min(length, area.length), 0,
                    kAreaDataSize - std::min(length, area.length));
        area.length = length;
        const bool differ = card.readbackDiffers == Repeat::Always ||
                            (card.readbackDiffers == Repeat::Once && !f.readbackDiffered);
        // A zero-length read cannot show the difference, so it does not use up a once fault.
        if (differ && length > 0) {
            f.readbackDiffered = true;
            area.data[0] ^= 0xFF;
        }
        std::memcpy(out, &area, sizeof area);
        returned = sizeof area;
        return true;
    }
    case code::kSetColour:
    case code::kGetColour: {
        const bool get = code == code::kGetColour;
        if (!sizes(4, get ? 4 : 0)) {
            return Refuse(error);
        }
        if (get) {
            // These codes reach only colour[0], the same value as slot 0 of the slot codes.
            std::memcpy(out, &f.state.colour[0], 4);
            returned = 4;
        } else {
            f.state.colour[0] = Read<std::uint32_t>(in);
        }
        return true;
    }
    case code::kSetSlotColour:
    case code::kGetSlotColour: {
        const bool get = code == code::kGetSlotColour;
        if (!sizes(8, get ? 8 : 0)) {
            return Refuse(error);
        }
        const auto pair = Read<std::array<std::uint32_t, 2>>(in);
        // Slot 1 exists only in second-channel mode.
        if (pair[0] > (f.state.secondChannel ? 1u : 0u)) {
            return Refuse(error);
        }
        if (get) {
            const std::uint32_t answer[2] = {pair[0], f.state.colour[pair[0]]};
            std::memcpy(out, answer, sizeof answer);
            returned = sizeof answer;
        } else {
            f.state.colour[pair[0]] = pair[1];
        }
        return true;
    }
    default:
        return Refuse(error);
    }
}

bool SimulatedDriver::AudioControl(Function& f, std::uint32_t code, const void* /*in*/, std::uint32_t inSize,
                                   void* out, std::uint32_t outSize, std::uint32_t& returned,
                                   std::uint32_t& error) {
    switch (code) {
    case code::kAudioLocation: {
        if (inSize != 0 || outSize != 16) {
            return Refuse(error);
        }
        // Audio function n reports kFirstAudioDevice + n; audio has no foreign-chip or
        // failing-location faults.
        const std::uint32_t answer[4] = {f.card->bus, f.card->slot, ChipWord(kFirstAudioDevice + f.number),
                                         0};
        std::memcpy(out, answer, sizeof answer);
        returned = sizeof answer;
        return true;
    }
    case code::kStartAudio: {
        if (inSize != sizeof(AudioReply) || outSize != sizeof(AudioReply) || !f.audioInitialised) {
            return Refuse(error);
        }
        AudioReply reply;
        reply.controlBlock = f.controlBlock;
        for (std::size_t i = 0; i < kAudioBlocks; ++i) {
            reply.blocks[i] = f.blocks[i].data();
        }
        std::memcpy(out, &reply, sizeof reply);
        returned = sizeof reply;
        // The dropped-block count restarts with each new worker, while delivered and lastBlock
        // keep their values.
        if (!f.running) {
            f.missed = 0;
            StartWorker(f);
        }
        return true;
    }
    default:
        return Refuse(error);
    }
}

void SimulatedDriver::StartWorker(Function& f) {
    f.running = true;
    // Steps requested before this start are discarded.
    f.pendingSteps = 0;
    // The lambda holds f by reference, so the worker must be joined before the Function is
    // destroyed.
    f.worker = std::thread([this, &f] {
        // Named apart from the thread that started it, whose name it would otherwise carry.
        pthread_setname_np(pthread_self(), f.audio ? "cardsim-audio" : "cardsim-video");
        f.audio ? AudioLoop(f) : FrameLoop(f);
    });
}

void SimulatedDriver::StopWorker(Function& f, std::unique_lock<std::mutex>& lock) {
    // Nothing to do if no worker was started or it was already joined.
    if (!f.worker.joinable()) {
        return;
    }
    f.running = false;
    f.wake.notify_one();
    stepped_.notify_all(); // a step it still owed is no longer waited for
    // Moved out before unlocking, so a StartWorker during the join finds f.worker empty and can
    // assign a new thread.
    std::thread worker = std::move(f.worker);
    // The worker needs mutex_ to see running turn false and leave its loop, so the lock is
    // released for the join and other threads may run meanwhile.
    lock.unlock();
    worker.join();
    lock.lock();
}

void SimulatedDriver::FrameLoop(Function& f) {
    // Standard 1 gets 33 ms per frame, about 30 per second; every other standard gets 40 ms, 25
    // per second.
    const auto period = std::chrono::milliseconds(f.state.init.standard == 1 ? 33 : 40);
    std::unique_lock lock(mutex_);
    while (true) {
        if (config_.stepMode) {
            f.wake.wait(lock, [&] { return !f.running || f.pendingSteps > 0; });
        } else {
            // Without step mode, a frame is made each time the period passes without a stop.
            f.wake.wait_for(lock, period, [&] { return !f.running; });
        }
        if (!f.running) {
            return;
        }
        // An event still set from the previous frame means the SDK has not taken it before this
        // one replaces it.
        if (f.made > 0 && IsEventSet(f.state.init.frameEvent)) {
            ++stats_.overwrittenFrames;
        }
        MakeFrame(f);
        SetEvent(f.state.init.frameEvent);
        // With untilTaken, a stepped frame is done only once the SDK has reset the event and waits
        // again, or the wait gives up; the lock is released so the SDK can call in meanwhile.
        if (f.pendingSteps > 0 && f.untilTaken) {
            lock.unlock();
            WaitUntilTaken(f.state.init.frameEvent);
            lock.lock();
        }
        // Steps may also be pending in timed mode, since Step adds them regardless; a timed frame
        // then pays one off.
        if (f.pendingSteps > 0) {
            --f.pendingSteps;
            stepped_.notify_all();
        }
    }
}

void SimulatedDriver::AudioLoop(Function& f) {
    std::unique_lock lock(mutex_);
    while (true) {
        if (config_.stepMode) {
            f.wake.wait(lock, [&] { return !f.running || f.pendingSteps > 0; });
        } else {
            // Without step mode, one block every 125 ms.
            f.wake.wait_for(lock, std::chrono::milliseconds(125), [&] { return !f.running; });
        }
        if (!f.running) {
            return;
        }
        const bool paced = f.pendingSteps > 0 && f.untilTaken;
        if (paced) {
            lock.unlock();
            WaitUntilRead(f); // the block before, so that this one is not dropped
            lock.lock();
        }
        MakeAudioBlock(f);
        // The second wait ends the step only after the SDK has moved past the block just
        // delivered.
        if (paced) {
            lock.unlock();
            WaitUntilRead(f);
            lock.lock();
        }
        if (f.pendingSteps > 0) {
            --f.pendingSteps;
            stepped_.notify_all();
        }
    }
}

std::uint32_t SimulatedDriver::SignalWord(const Function& f) const {
    // Input 3 reports no video on slot 0 regardless of the schedule.
    std::uint32_t word = f.state.input == 3 ? kNoVideoSlot0 : 0;
    const auto since = std::chrono::steady_clock::now() - f.captureStarted;
    // Whole seconds since capture started, truncated: 5.9 s counts as 5.
    const auto seconds = static_cast<std::uint64_t>(std::chrono::duration<double>(since).count());
    for (const auto& loss : f.card->signalLosses) {
        // Frame spans compare against frames made so far, which during MakeFrame includes the
        // frame being made, so "0 10 20" blanks frames 10 through 20. While not capturing, a
        // seconds span gets the largest 64-bit value and matches only if its last end is that
        // value.
        const std::uint64_t at = loss.inSeconds ? (f.state.capturing ? seconds : ~std::uint64_t{0}) : f.made;
        if (at >= loss.first && at <= loss.last) {
            word |= loss.slot == 0 ? kNoVideoSlot0 : kNoVideoSlot1;
        }
    }
    return word;
}

namespace {

// Longest any wait for the SDK lasts before the simulator carries on.
constexpr auto kPatience = std::chrono::seconds(2);

template <typename Done>
void WaitAWhileFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // Polls every 200 µs and returns when the time runs out even if done never became true, so
    // callers re-check where it matters.
    while (!done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace

bool SimulatedDriver::WaitUntilAllCapture() {
    auto allCapture = [&] {
        std::lock_guard lock(mutex_);
        return std::all_of(functions_.begin(), functions_.end(),
                           [](const auto& f) { return f->audio || !f->state.initialised || f->running; });
    };
    WaitAWhileFor(allCapture);
    // Checked once more after the wait so the result reflects the final state.
    return allCapture();
}

// The SDK reads the frame after it resets the event; it is done with it once it waits again.
void SimulatedDriver::WaitUntilTaken(EventHandle event) {
    // Without HasWaiters, an event just reset would look taken while the SDK was still reading the
    // frame.
    WaitAWhileFor([&] { return !IsEventSet(event) && HasWaiters(event); });
}

void SimulatedDriver::WaitUntilRead(Function& f) {
    // Before the first delivery there is no block the SDK could be reading.
    if (f.delivered) {
        // Done once the SDK's index has moved off the last delivered block.
        WaitAWhileFor([&] { return LoadWord(f.controlBlock, 1) % kAudioBlocks != f.lastBlock; });
    }
}

void SimulatedDriver::MakeFrame(Function& f) {
    // Frame numbers start at 1.
    const std::uint64_t number = ++f.made;
    ++stats_.frames;
    const auto& init = f.state.init;
    const unsigned width = init.frameSize & 0xFFFF;
    const unsigned height = init.frameSize >> 16;
    // Taken after made is incremented, so frame spans are judged by this frame's own number.
    const std::uint32_t signal = SignalWord(f);
    const auto counter = static_cast<std::uint32_t>(number);
    auto pattern = [&](unsigned slot) {
        const bool lost = signal & (slot == 0 ? kNoVideoSlot0 : kNoVideoSlot1);
        return lost ? Pattern::Black : PatternOfInput(f.state.input);
    };

    if (f.state.secondChannel) {
        // Slots alternate by frame number: frame 1 goes to slot 0, frame 2 to slot 1, frame 3 to
        // slot 0.
        const unsigned slot = static_cast<unsigned>((number - 1) % 2);
        std::uint32_t word = slot;
        // A fault for this frame replaces the slot word; if several match, the last listed wins.
        for (const auto& fault : f.card->slotWordFaults) {
            if (fault.frame == number) {
                word = fault.word;
            }
        }
        // A faulted word above 1 paints no buffer but is still published in word 1, leaving both
        // buffers as they were.
        if (word <= 1) {
            PaintFrame(f.buffers[word].data(), width * 2, width, height, 0, 1, pattern(word), counter);
        }
        StoreWord(f.controlBlock, 0, 0);
        StoreWord(f.controlBlock, 1, word);
        return;
    }
    // Full size paints both buffers 640 wide with kFieldStride rows and twice FieldLines lines,
    // passing 0 to one and 1 to the other with a step of 2, and publishes word 0 as 1, unlike the
    // other modes.
    if (f.state.fullSize) {
        const unsigned lines = static_cast<unsigned>(FieldLines(init.standard));
        PaintFrame(f.buffers[0].data(), kFieldStride, 640, lines * 2, 0, 2, pattern(0), counter);
        PaintFrame(f.buffers[1].data(), kFieldStride, 640, lines * 2, 1, 2, pattern(0), counter);
        StoreWord(f.controlBlock, 0, 1);
        StoreWord(f.controlBlock, 1, 0);
        return;
    }
    // Ordinary frames alternate buffers 0 and 1, and word 1 names the one just painted.
    f.lastBuffer = 1 - f.lastBuffer;
    PaintFrame(f.buffers[f.lastBuffer].data(), width * 2, width, height, 0, 1, pattern(0), counter);
    StoreWord(f.controlBlock, 0, 0);
    StoreWord(f.controlBlock, 1, f.lastBuffer);
}

// The SDK reads one block per data event at its index (control word 1) and moves the index on once
// it is done with the block. A block goes to that index only when the SDK has moved past the one
// delivered before, so a block being read is never overwritten; one made while the SDK is still at
// the previous block is dropped. Word 2 of a delivered block counts the blocks dropped just before
// it; the SDK clears it before it moves its index, so the two sides never write it at once.
void SimulatedDriver::MakeAudioBlock(Function& f) {
    ++f.made;
    ++stats_.audioBlocks;
    // Taken modulo kAudioBlocks so any value the SDK leaves is a valid index.
    const std::uint32_t index = LoadWord(f.controlBlock, 1) % kAudioBlocks;
    if (f.delivered && index == f.lastBlock) {
        std::uint8_t dropped[kAudioBlockSize];
        PaintToneBlock(dropped, sizeof dropped, f.tonePhase); // the tone goes on regardless
        ++f.missed;
        ++stats_.lostAudioBlocks;
        return;
    }
    PaintToneBlock(f.blocks[index].data(), kAudioBlockSize, f.tonePhase);
    StoreWord(f.controlBlock, 2, f.missed);
    f.missed = 0;
    f.delivered = true;
    f.lastBlock = index;
    // Only delivered blocks set the event; dropped ones leave it as it was.
    SetEvent(f.audioInit.dataEvent);
}

void SimulatedDriver::Step(bool audio, unsigned count, bool untilTaken) {
    std::unique_lock lock(mutex_);
    for (auto& f : functions_) {
        if (f->audio == audio && f->running) {
            // Steps add up across calls, while untilTaken takes the latest call's value.
            f->pendingSteps += count;
            f->untilTaken = untilTaken;
            f->wake.notify_one();
        }
    }
    // Waits with mutex_ released until no running function of the kind has steps left; a function
    // that stops drops out of the check, so with none running this returns at once.
    stepped_.wait(lock, [&] {
        return std::none_of(functions_.begin(), functions_.end(), [&](const auto& f) {
            return f->audio == audio && f->running && f->pendingSteps > 0;
        });
    });
}

void SimulatedDriver::StepFrames(unsigned frames, bool untilTaken) {
    Step(false, frames, untilTaken);
}

void SimulatedDriver::StepAudio(unsigned blocks, bool untilTaken) {
    Step(true, blocks, untilTaken);
}

SimulatedDriver::Stats SimulatedDriver::GetStats() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock.
    return stats_;
}

SimulatedDriver::VideoState SimulatedDriver::Inspect(const std::string& path) const {
    std::lock_guard lock(mutex_);
    for (const auto& f : functions_) {
        if (f->path == path) {
            // Returns a copy of the video state; an unknown path gives a default-constructed
            // state.
            return f->state;
        }
    }
    return {};
}

Area SimulatedDriver::ConfigAreaOf(const SimCard& card) {
    // Every value is a 16-bit word minus a base word; the bases are arbitrary. The identity bytes sit at
    // 0-3, 11-14, 15-18 and 52-55; byte 11 is also the high byte of the model word at 10.
    constexpr std::uint16_t kBase26 = 0x5A3C;
    constexpr std::uint16_t kBase50 = 0x1E0F;
    Area area;
    area.length = kAreaDataSize;
    for (std::size_t i = 0; i < kAreaDataSize; ++i) {
        // Bytes that no later write sets keep a filler of i*7+3, cut to a byte.
        area.data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    const auto& id = card.identity;
    std::memcpy(area.data + 0, id.data(), 4);
    std::memcpy(area.data + 11, id.data() + 4, 4);
    std::memcpy(area.data + 15, id.data() + 8, 4);
    std::memcpy(area.data + 52, id.data() + 12, 4);
    PutWord(area.data, 26, kBase26);
    // Model 27 puts 27 + 0x3C = 0x57 in byte 10.
    area.data[10] = static_cast<std::uint8_t>(card.model + (kBase26 & 0xFF));
    // audio_mask 0xF puts 0x5A4B in bytes 22-23.
    PutWord(area.data, 22, static_cast<std::uint16_t>(card.audioMask + kBase26));
    PutWord(area.data, 50, kBase50);
    // The input word is split into 16-bit halves, each offset by kBase50 modulo 2^16: input_word 0
    // puts 0x1E0F at both 28 and 30.
    PutWord(area.data, 28, static_cast<std::uint16_t>((card.inputWord & 0xFFFF) + kBase50));
    PutWord(area.data, 30, static_cast<std::uint16_t>((card.inputWord >> 16) + kBase50));
    return area;
}

} // namespace carddriver
