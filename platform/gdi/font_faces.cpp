/*
 * Resolves GBK-encoded Windows face names to chains of FreeType faces. facesFor converts the name
 * to UTF-8, lowercases its ASCII letters and maps known Windows names to an installed family. It
 * then asks fontconfig, through match, for that family and some fallbacks, and caches the chain
 * under the raw name. match opens font files through open, which caches faces by path and index,
 * failed opens included. The single instance is created on first use and never freed, and callers
 * share both caches while holding lock(). DecodeGbk is a separate iconv-based decoder.
 */
#include "gdi/font_faces.h"

#include "text/gbk.h"

#include <algorithm>
#include <cerrno>
#include <fontconfig/fontconfig.h>
#include <iconv.h>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace zv::gdi {

namespace {

constexpr const char* kChineseFamily = "WenQuanYi Zen Hei";
constexpr const char* kChineseMonoFamily = "WenQuanYi Zen Hei Mono";
constexpr const char* kLatinFamily = "DejaVu Sans";

// Windows face names (lower case) and the installed family that stands in for each.
const std::map<std::string, std::string, std::less<>>& windowsFaces() {
    // Keys are compared after lowerAscii, so ASCII keys are written in lower case; "楷体_gb2312"
    // also matches a name spelt with "GB2312". An empty name gets the Chinese family.
    static const std::map<std::string, std::string, std::less<>> faces{
        {"", kChineseFamily},
        {"宋体", kChineseFamily},
        {"simsun", kChineseFamily},
        {"黑体", kChineseFamily},
        {"simhei", kChineseFamily},
        {"微软雅黑", kChineseFamily},
        {"microsoft yahei", kChineseFamily},
        {"楷体", kChineseFamily},
        {"楷体_gb2312", kChineseFamily},
        {"kaiti", kChineseFamily},
        {"仿宋", kChineseFamily},
        {"仿宋_gb2312", kChineseFamily},
        {"fangsong", kChineseFamily},
        {"幼圆", kChineseFamily},
        {"新宋体", kChineseMonoFamily},
        {"nsimsun", kChineseMonoFamily},
        {"fixedsys", kChineseMonoFamily},
        {"terminal", kChineseMonoFamily},
        {"system", kChineseMonoFamily},
        {"courier", "DejaVu Sans Mono"},
        {"courier new", "DejaVu Sans Mono"},
        {"lucida console", "DejaVu Sans Mono"},
        {"consolas", "DejaVu Sans Mono"},
        {"arial", kLatinFamily},
        {"tahoma", kLatinFamily},
        {"verdana", kLatinFamily},
        {"ms sans serif", kLatinFamily},
        {"microsoft sans serif", kLatinFamily},
        {"segoe ui", kLatinFamily},
        {"times new roman", "DejaVu Serif"},
        {"ms serif", "DejaVu Serif"},
    };
    return faces;
}

// A name that is no GBK text is looked up as it stands.
std::string faceNameUtf8(const std::string& gbk) {
    // When the bytes are not valid GBK, the raw bytes are lowercased and looked up instead.
    try {
        return zv::gbkToUtf8(gbk);
    } catch (const zv::EncodingError&) {
        return gbk;
    }
}

std::string lowerAscii(std::string text) {
    // The text is UTF-8 after faceNameUtf8, and every byte of a non-ASCII UTF-8 character is 0x80
    // or above. So only ASCII letters change.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c < 0x80 ? static_cast<char>(std::tolower(c)) : c; });
    return text;
}

} // namespace

std::u32string DecodeGbk(std::string_view gbk) {
    // A converter is opened for each call, so calls share no conversion state.
    iconv_t opened = iconv_open("UTF-32LE", "GBK");
    if (opened == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no GBK converter");
    // Closes the converter on every return path.
    const std::unique_ptr<void, int (*)(iconv_t)> converter(opened, iconv_close);
    std::u32string out;
    std::size_t offset = 0;
    while (offset < gbk.size()) {
        // Converts at most 256 code points per pass. When iconv stops with E2BIG because this
        // buffer is full, the loop resumes at the offset it has consumed so far.
        char32_t units[256];
        char* in = const_cast<char*>(gbk.data() + offset);
        std::size_t inLeft = gbk.size() - offset;
        char* outBytes = reinterpret_cast<char*>(units);
        std::size_t outLeft = sizeof units;
        const std::size_t result = iconv(converter.get(), &in, &inLeft, &outBytes, &outLeft);
        // errno is saved at once, before the append can overwrite it.
        const int error = errno;
        out.append(units, (sizeof units - outLeft) / sizeof(char32_t));
        offset = gbk.size() - inLeft;
        // On an invalid or incomplete sequence, a '?' is emitted, one byte is skipped and the
        // shift state is reset. For example, a lone lead byte at the end of the input becomes '?'
        // and ends the loop.
        if (result == static_cast<std::size_t>(-1) && error != E2BIG) {
            out += U'?';
            ++offset;
            iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

// If the constructor throws, the static is not initialised and the next call tries again.
FontFaces& FontFaces::instance() {
    // Never destroyed: text may still be drawn while other statics are torn down.
    static FontFaces* faces = new FontFaces;
    return *faces;
}

FontFaces::FontFaces() {
    if (FT_Init_FreeType(&library_) != 0)
        throw std::runtime_error("FreeType did not start");
    FcInit();
}

// A failed open is cached as null too, so a file that does not load is not tried again.
FT_Face FontFaces::open(const std::string& path, int index) {
    const auto key = std::make_pair(path, index);
    if (const auto found = opened_.find(key); found != opened_.end())
        return found->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path.c_str(), index, &face) != 0)
        face = nullptr;
    opened_.emplace(key, face);
    return face;
}

// The requested family comes first in the pattern and the fallback second. FC_SCALABLE asks for
// outline fonts only.
FT_Face FontFaces::match(const std::string& family, const char* fallbackFamily) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(fallbackFamily));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* matched = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FT_Face face = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    // file points into matched. open builds its key from a std::string copy, so this has to run
    // before matched is destroyed. If FC_INDEX is absent, index stays 0.
    if (matched && FcPatternGetString(matched, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(matched, FC_INDEX, 0, &index);
        face = open(reinterpret_cast<const char*>(file), index);
    }
    if (matched)
        FcPatternDestroy(matched);
    return face;
}

// Cached by the raw GBK bytes. std::map nodes do not move, so the returned reference stays valid
// across later calls.
const std::vector<FT_Face>& FontFaces::facesFor(const std::string& gbkFaceName) {
    if (const auto found = chains_.find(gbkFaceName); found != chains_.end())
        return found->second;
    const std::string name = lowerAscii(faceNameUtf8(gbkFaceName));
    const auto windowsFace = windowsFaces().find(name);
    // A name that is not in the table goes to fontconfig in its lowercased form.
    const std::string family = windowsFace == windowsFaces().end() ? name : windowsFace->second;
    std::vector<FT_Face> chain{match(family, kChineseFamily)};
    // Characters the face lacks come from the Chinese face of the same pitch first.
    if (chain.front() && FT_IS_FIXED_WIDTH(chain.front()))
        chain.push_back(match(kChineseMonoFamily, kChineseFamily));
    chain.push_back(match(kChineseFamily, kLatinFamily));
    chain.push_back(match(kLatinFamily, kChineseFamily));
    // Nulls from failed matches are dropped first. std::unique then removes only adjacent
    // duplicates: if the first two matches resolve to the same face one copy remains, but a face
    // repeated further apart stays.
    chain.erase(std::remove(chain.begin(), chain.end(), nullptr), chain.end());
    chain.erase(std::unique(chain.begin(), chain.end()), chain.end());
    // Reached only when every match failed to open a face.
    if (chain.empty())
        throw std::runtime_error("no font installed");
    return chains_.emplace(gbkFaceName, std::move(chain)).first->second;
}

std::string FontFaces::familyOf(FT_Face face) const {
    // Empty for a null face or a face that reports no family name.
    return face && face->family_name ? face->family_name : std::string();
}

} // namespace zv::gdi
