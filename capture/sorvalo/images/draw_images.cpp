/*
 * Keeps pictures a host draws into windows. A buffer image is converted once, at construction, to
 * a 24-bit bitmap; a file image is read whole and decoded by the gdi loader. Draw stretches either
 * into a given rectangle or into the window's client area.
 */
#include "images/draw_images.h"

#include "com/hresult.h"
#include "files/packed_bgr.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace sorvalo {

namespace {

// The platform's last error after drawing into a handle that is no window.
constexpr int kInvalidWindowHandle = 1400;

// A given rectangle is copied; otherwise the window's client area is asked for, and the result
// stays zero when that fails.
zv::gdi::RECT targetOf(zv::gdi::HWND window, const DXRect* rect) {
    zv::gdi::RECT target{};
    if (rect)
        target = {rect->left, rect->top, rect->right, rect->bottom};
    else
        zv::gdi::GetClientRect(window, &target);
    return target;
}

} // namespace

int CDrawBuffImg::Construct(const std::uint8_t* data, std::uint32_t length, int format, int width,
                            int height) {
    if (!data || length == 0 || width <= 0 || height <= 0)
        return -1;
    if (format > 2 || format < 0)
        return -2;
    // The rows are the data's length divided among them.
    const PackedFrame frame{data,  length, format,
                            width, height, static_cast<int>(length / static_cast<std::uint32_t>(height))};
    if (!HoldsFrame(frame))
        return -1;
    // The bitmap's rowLength decides the row spacing that BottomUpBgr fills.
    bitmap_ = zv::gdi::Bitmap24(width, height);
    bitmap_.bits() = BottomUpBgr(frame, bitmap_.rowLength());
    return 0;
}

int CDrawBuffImg::Draw(zv::gdi::HWND window, const DXRect* rect) {
    if (bitmap_.empty())
        return 0;
    const int lines = zv::gdi::StretchBitmap(window, targetOf(window, rect), bitmap_);
    // StretchBitmap returns the lines drawn; any shortfall is reported as an invalid window.
    return lines == bitmap_.height() ? 0 : kInvalidWindowHandle;
}

int CDrawFileImg::Construct(const char* path) {
    if (!path)
        return zv::com::E_UNEXPECTED;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return zv::com::E_UNEXPECTED;
    // Reads the whole file into memory before decoding.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
    if (bytes.empty() || file.bad())
        return zv::com::E_UNEXPECTED;
    zv::gdi::Picture picture;
    const int result = zv::gdi::LoadPicture(bytes, &picture);
    // picture_ is set only on success, so a failed load leaves the image without a picture.
    if (result == 0)
        picture_ = std::move(picture);
    return result;
}

int CDrawFileImg::Draw(zv::gdi::HWND window, const DXRect* rect) {
    if (!picture_)
        return zv::com::E_FAIL;
    // Any positive number of drawn lines counts as success.
    return zv::gdi::StretchBitmap(window, targetOf(window, rect), picture_->bitmap) > 0
               ? 0
               : zv::com::E_INVALIDARG;
}

} // namespace sorvalo
