// The transfer programs' config.ini: any file gives every setting or its default, a timer that a
// timer can hold, and passwords that decipher to text or to nothing; a file that is no GBK text
// gives zv::IniError.
#include "fuzz_input.h"
#include "ini/ini_file.h"
#include "transfer_config.h"

#include <cstdlib>
#include <fstream>
#include <utility>

namespace {

void readEverySetting(const transfer::TransferConfig& config, const std::string& cipherText) {
    (void)transfer::TransferConfig::DecryptText(cipherText, config.passwordKey());
    for (const char* key : {"server", "u"})
        (void)config.ReadConfig("Server", key, "");
    for (const auto& [section, key] :
         {std::pair{"Server", "passwd"}, {"Server", "pass"}, {"Local", "passwd"}})
        (void)config.password(section, key);
    if (const auto minutes = config.timerMinutes(); minutes && (*minutes < 0 || *minutes > 35791))
        std::abort(); // a QTimer holds at most 2^31 - 1 ms
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zv::fuzz::TemporaryFolder folder("transfer-config");
    zv::fuzz::Input input(data, size);
    const std::string cipherText(input.piece('\n'));
    {
        std::ofstream out(folder.path / "config.ini", std::ios::binary | std::ios::trunc);
        out << input.rest();
    }
    const transfer::TransferConfig config(folder.path);
    try {
        readEverySetting(config, cipherText);
    } catch (const zv::IniError&) {
        // a file that is no GBK text: the programs tell the user
    }
    return 0;
}
