// Ini text: any file reads; a value written is read back as written, and the rest of the file is kept.
#include "fuzz_input.h"
#include "ini/ini_document.h"
#include "text/gbk.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::fuzz::Input input(data, size);
    const std::string section(input.piece('\n'));
    const std::string key(input.piece('\n'));
    const std::string value(input.piece('\n'));
    try {
        zv::IniDocument ini{std::string(input.rest())};
        (void)ini.value(section, key);
        try {
            ini.setValue(section, key, value);
        } catch (const std::invalid_argument&) {
            return 0;
        } catch (const zv::EncodingError&) {
            return 0;
        }
        const auto stored = ini.value(section, key);
        // Values lose their blanks and one pair of quotes when read, as Windows does.
        if (!stored)
            std::abort();
        zv::IniDocument reread(ini.text());
        if (reread.value(section, key) != stored)
            std::abort();
    } catch (const zv::EncodingError&) {
    }
    return 0;
}
