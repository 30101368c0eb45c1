// Pictures a host draws into its windows: a frame buffer kept as a 24-bit bottom-up bitmap, or a
// BMP or JPEG file.
#pragma once

#include "gdi/picture.h"
#include "sorvalo/sorvalo.h"

#include <cstdint>
#include <optional>

namespace sorvalo {

class CDrawImg {
public:
    virtual ~CDrawImg() = default;
    void Destroy() { delete this; }
    // rect null: the window's client area.
    virtual int Draw(zv::gdi::HWND window, const DXRect* rect) = 0;
};

class CDrawBuffImg final : public CDrawImg {
public:
    // 0; -1 for no data, a zero size or rows the data does not hold; -2 for a format above 2.
    int Construct(const std::uint8_t* data, std::uint32_t length, int format, int width, int height);
    // 0 when every line was drawn (also for an image without bitmap), else the platform's error.
    int Draw(zv::gdi::HWND window, const DXRect* rect) override;
    const zv::gdi::Bitmap24& bitmap() const { return bitmap_; }

private:
    zv::gdi::Bitmap24 bitmap_;
};

class CDrawFileImg final : public CDrawImg {
public:
    // 0; E_UNEXPECTED for a file missing, unreadable or empty; the loader's code for no picture.
    int Construct(const char* path);
    // E_FAIL without a picture; E_INVALIDARG for a handle that is no window.
    int Draw(zv::gdi::HWND window, const DXRect* rect) override;

private:
    std::optional<zv::gdi::Picture> picture_;
};

} // namespace sorvalo
