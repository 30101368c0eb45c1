/*
 * Recolours video frames in place with a loaded palette, as one task in an image-processing chain.
 * SetMediaType stores the frame type, Enable swaps the palette, and Process reads both for each
 * sample. All three, along with Start and Stop, share one critical section. Frames pass through
 * untouched while no palette is loaded or while the type gives no usable layout or geometry.
 */
#include "filters/pcolor_task.h"

namespace mavisto {

namespace {

// Only these four subtypes have a layout. Any other subtype yields nullopt, which SetMediaType
// rejects and Process treats as pass-through.
std::optional<PColorLayout> LayoutOf(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_RGB24)
        return PColorLayout::Rgb24;
    if (subtype == MEDIASUBTYPE_RGB32)
        return PColorLayout::Rgb32;
    if (subtype == MEDIASUBTYPE_YUY2)
        return PColorLayout::Yuy2;
    if (subtype == MEDIASUBTYPE_YVYU)
        return PColorLayout::Yvyu;
    return std::nullopt;
}

} // namespace

CPColorIspTask::CPColorIspTask(const WCHAR* name) : CUnknown(name, nullptr) {}

HRESULT CPColorIspTask::NonDelegatingQueryInterface(const IID& iid, void** object) noexcept {
    if (iid == IID_IispTask)
        return GetInterface(static_cast<IispTask*>(this), object);
    if (iid == IID_IPColorControl)
        return GetInterface(static_cast<IPColorControl*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CPColorIspTask::SetMediaType(const AM_MEDIA_TYPE* type) noexcept {
    if (!type)
        return E_POINTER;
    CAutoLock lock(&lock_);
    if (!LayoutOf(type->subtype))
        return VFW_E_TYPE_NOT_ACCEPTED;
    type_ = *type;
    return S_OK;
}

HRESULT CPColorIspTask::Start() noexcept {
    // Start and Stop only take the lock, so they return once any Process call already in progress
    // has finished.
    CAutoLock lock(&lock_);
    return S_OK;
}

HRESULT CPColorIspTask::Stop() noexcept {
    CAutoLock lock(&lock_);
    return S_OK;
}

HRESULT CPColorIspTask::Process(IMediaSample* sample) noexcept {
    CAutoLock lock(&lock_);
    const auto layout = LayoutOf(type_.subtype);
    const auto geometry = FrameGeometryOf(type_);
    // Every missing piece leaves the frame unchanged but still reports S_OK rather than an error.
    if (!palette_ || !layout || !geometry || !sample || geometry->height <= 0)
        return S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // A buffer shorter than the frame the type describes is left alone.
    const auto needed = static_cast<std::uint64_t>(geometry->height) * geometry->rowStep;
    // The product is taken in 64 bits and a negative GetSize counts as zero. For example, height
    // 480 with a row step of 1920 needs 921600 bytes, and any smaller buffer is skipped.
    if (!data || needed > static_cast<std::uint64_t>(std::max<LONG>(sample->GetSize(), 0)))
        return S_OK;
    ApplyPColor(data, *layout, geometry->width, geometry->height, geometry->rowStep, *palette_);
    return S_OK;
}

// The file is read before the lock is taken: the capture thread takes it for every frame.
HRESULT CPColorIspTask::Enable(const char* path, int) {
    std::optional<PColorPalette> loaded = path ? PColorPalette::Load(path) : std::nullopt;
    CAutoLock lock(&lock_);
    palette_ = std::move(loaded);
    // A null path switches the effect off with S_OK. A path whose load failed also leaves palette_
    // empty, but returns E_INVALIDARG.
    return palette_ || !path ? S_OK : E_INVALIDARG;
}

} // namespace mavisto
