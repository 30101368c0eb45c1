/*
 * Implements the waveOut calls over Output. Every open handle is a heap WaveOutDevice registered
 * in a set under a mutex, and each call checks that registration before using the handle. A header
 * goes through PREPARED, then INQUEUE while its block is queued, then DONE once the output's
 * completion callback runs. The callback also lowers the device's queued count, and close is
 * refused while that count is above zero.
 */
#include "audio/wave_out.h"

#include "audio/output.h"

#include <atomic>
#include <mutex>
#include <set>

namespace zv::audio {

struct WaveOutDevice {
    std::unique_ptr<Output> output;
    // Blocks written but not yet completed. It is raised by waveOutWrite and lowered by the
    // callback on the output's thread.
    std::atomic<int> queued{0};
};

namespace {

// Handles are raw pointers, so membership in this set is the only test of whether one is open.
std::mutex devicesMutex;
std::set<HWAVEOUT> devices;

bool known(HWAVEOUT device) {
    std::lock_guard lock(devicesMutex);
    return devices.contains(device);
}

// The output's thread marks headers done while the caller may poll them.
void setFlags(WAVEHDR* header, DWORD flags) {
    std::atomic_ref(header->dwFlags).store(flags);
}

DWORD flagsOf(WAVEHDR* header) {
    return std::atomic_ref(header->dwFlags).load();
}

MMRESULT checkHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
    if (!known(device))
        return MMSYSERR_INVALHANDLE;
    // A null lpData is accepted only with a zero length, and size must cover the whole WAVEHDR.
    if (!header || size < sizeof(WAVEHDR) || (!header->lpData && header->dwBufferLength))
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR, DWORD flags) {
    // Both WAVE_MAPPER and 0 select the one output.
    if (deviceId != WAVE_MAPPER && deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    // The handle pointer may be null only for a format query.
    if (!format || (!device && !(flags & WAVE_FORMAT_QUERY)))
        return MMSYSERR_INVALPARAM;
    // Any flag other than WAVE_FORMAT_QUERY, or any callback, is refused, and the instance
    // argument is ignored.
    if ((flags & ~WAVE_FORMAT_QUERY) != CALLBACK_NULL || callback)
        return MMSYSERR_INVALFLAG;
    if (!isPlayablePcm(*format))
        return WAVERR_BADFORMAT;
    if (flags & WAVE_FORMAT_QUERY)
        return MMSYSERR_NOERROR;
    auto output = Output::open(*format);
    if (!output)
        return MMSYSERR_NODRIVER;
    // The device is registered before its pointer is handed back, so the caller's first call
    // already finds it.
    auto* opened = new WaveOutDevice{std::move(output)};
    std::lock_guard lock(devicesMutex);
    devices.insert(opened);
    *device = opened;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
    {
        std::lock_guard lock(devicesMutex);
        if (!devices.contains(device))
            return MMSYSERR_INVALHANDLE;
        // Pending completion callbacks hold this device pointer, so it cannot be freed while
        // blocks are queued.
        if (device->queued.load() > 0)
            return WAVERR_STILLPLAYING;
        devices.erase(device);
    }
    // Deleted outside the lock; the handle has already left the set, so no other call can find it.
    delete device;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
    if (MMRESULT result = checkHeader(device, header, size))
        return result;
    // Other flag bits are kept, so preparing a header twice has no further effect.
    setFlags(header, flagsOf(header) | WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
    if (MMRESULT result = checkHeader(device, header, size))
        return result;
    const DWORD flags = flagsOf(header);
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    setFlags(header, flags & ~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) {
    if (MMRESULT result = checkHeader(device, header, size))
        return result;
    const DWORD flags = flagsOf(header);
    if (!(flags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    // DONE is cleared and INQUEUE set before the block reaches the output, so a callback that
    // fires at once on the output's thread finds INQUEUE to clear. The count is raised before it
    // can be lowered.
    setFlags(header, (flags & ~WHDR_DONE) | WHDR_INQUEUE);
    ++device->queued;
    const auto* data = reinterpret_cast<const std::uint8_t*>(header->lpData);
    // The callback writes through header, so the header must stay alive until DONE appears.
    device->output->write({data, header->dwBufferLength}, [device, header] {
        setFlags(header, (flagsOf(header) & ~WHDR_INQUEUE) | WHDR_DONE);
        --device->queued;
    });
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT device) {
    if (!known(device))
        return MMSYSERR_INVALHANDLE;
    // The test shows every queued header marked done afterward with the queued count back at zero,
    // which lets close succeed.
    device->output->reset();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
    if (!known(device))
        return MMSYSERR_INVALHANDLE;
    // The word goes through unchanged: low word left, high word right.
    device->output->setVolume(volume);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume) {
    if (!known(device))
        return MMSYSERR_INVALHANDLE;
    if (!volume)
        return MMSYSERR_INVALPARAM;
    *volume = device->output->volume();
    return MMSYSERR_NOERROR;
}

} // namespace zv::audio
