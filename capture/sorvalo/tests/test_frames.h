// Frames for driving the tasks without a device: a sample over a byte vector, and media types.
#pragma once

#include "com/object.h"
#include "dshow/interfaces.h"
#include "dshow/media_type.h"

#include <cstdint>
#include <vector>

namespace sorvalo::testing {

using namespace zv::dshow;

// A sample whose buffer is the given bytes; every other method is unused.
class VectorSample final : public zv::com::ComObject<IMediaSample> {
public:
    // Keeps a reference to the vector, not a copy: the vector must outlive the sample and must not
    // be resized while a task holds the pointer from GetPointer, since that points into its
    // storage.
    explicit VectorSample(std::vector<BYTE>& bytes) : bytes_(bytes) {}
    HRESULT GetPointer(BYTE** buffer) noexcept override { return *buffer = bytes_.data(), S_OK; }
    // Size and actual length are both the whole vector, so a task sees as many bytes as the test
    // put in, which is how a sample shorter than the frame is made.
    LONG GetSize() noexcept override { return static_cast<LONG>(bytes_.size()); }
    LONG GetActualDataLength() noexcept override { return GetSize(); }
    HRESULT GetTime(REFERENCE_TIME*, REFERENCE_TIME*) noexcept override { return E_NOTIMPL; }
    HRESULT SetTime(REFERENCE_TIME*, REFERENCE_TIME*) noexcept override { return E_NOTIMPL; }
    HRESULT IsSyncPoint() noexcept override { return S_OK; }
    HRESULT SetSyncPoint(BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT IsPreroll() noexcept override { return S_FALSE; }
    HRESULT SetPreroll(BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT SetActualDataLength(LONG) noexcept override { return E_NOTIMPL; }
    HRESULT GetMediaType(AM_MEDIA_TYPE**) noexcept override { return E_NOTIMPL; }
    HRESULT SetMediaType(AM_MEDIA_TYPE*) noexcept override { return E_NOTIMPL; }
    HRESULT IsDiscontinuity() noexcept override { return S_FALSE; }
    HRESULT SetDiscontinuity(BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT GetMediaTime(LONGLONG*, LONGLONG*) noexcept override { return E_NOTIMPL; }
    HRESULT SetMediaTime(LONGLONG*, LONGLONG*) noexcept override { return E_NOTIMPL; }

private:
    void* interfaceFor(const zv::com::IID&) override { return nullptr; }
    std::vector<BYTE>& bytes_;
};

// Runs one frame through a task.
template <class Task>
void processFrame(Task* task, std::vector<BYTE>& frame) {
    // The sample wraps frame without copying, so whatever the task changes lands in frame itself.
    auto sample = zv::com::adopt<IMediaSample>(new VectorSample(frame));
    task->Process(sample.get());
}

inline CMediaType videoOf(const GUID& subtype, LONG width, LONG height) {
    return videoMediaType(subtype, width, height, 400'000);
}

inline std::size_t frameBytes(const AM_MEDIA_TYPE& type) {
    // The image size the type states, row padding included: for RGB24 of width 5 and height 2 that
    // is 2 × 16 = 32.
    return bitmapHeader(type)->biSizeImage;
}

} // namespace sorvalo::testing
