// Installed font faces behind GDI face names: the name mapping, fontconfig's match and a cache of
// FreeType faces. Every function here expects the caller to hold FontFaces::lock().
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zv::gdi {

class FontFaces {
public:
    static FontFaces& instance();
    std::mutex& lock() { return mutex_; }

    // The face for a GBK face name, then the fallbacks for characters it lacks.
    const std::vector<FT_Face>& facesFor(const std::string& gbkFaceName);
    std::string familyOf(FT_Face face) const;

private:
    FontFaces();
    FT_Face match(const std::string& family, const char* fallbackFamily);
    FT_Face open(const std::string& path, int index);

    std::mutex mutex_;
    FT_Library library_ = nullptr;
    std::map<std::pair<std::string, int>, FT_Face> opened_;
    std::map<std::string, std::vector<FT_Face>> chains_;
};

// GBK bytes as code points; a byte that starts no valid character becomes '?'.
std::u32string DecodeGbk(std::string_view gbk);

} // namespace zv::gdi
