// The library's own image-processing task: with a palette loaded, every pixel takes the palette
// colour of its brightness.
#pragma once

#include "dshow/base/sync.h"
#include "dshow/base/unknown.h"
#include "kernels/pseudo_colour.h"
#include "mavisto/isp_task.h"

#include <optional>

namespace mavisto {

constexpr IID IID_IPColorControl = guidLiteral("{72D4A9E2-F59F-4788-9DBF-0766337ABDC5}");

struct IPColorControl : IUnknown {
    // Loads a palette file and switches the effect on; a null path, or a file that fails to load
    // (E_INVALIDARG), switches it off. The flag is not used.
    virtual HRESULT Enable(const char* path, int flag) = 0;

protected:
    ~IPColorControl() = default;
};

class CPColorIspTask : public CUnknown, public IispTask, public IPColorControl {
public:
    explicit CPColorIspTask(const WCHAR* name);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(const IID& iid, void** object) noexcept override;

    // RGB24, RGB32, YUY2 and YVYU frames; VFW_E_TYPE_NOT_ACCEPTED for others (the old type stays).
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) noexcept override;
    HRESULT Start() noexcept override;
    HRESULT Process(IMediaSample* sample) noexcept override;
    HRESULT Stop() noexcept override;

    HRESULT Enable(const char* path, int flag) override;

private:
    CCritSec lock_;
    CMediaType type_;
    std::optional<PColorPalette> palette_;
};

} // namespace mavisto
