#include "transfer_config.h"

#include "crypto/string_cipher.h"
#include "ini/ini_file.h"

#include <charconv>

namespace transfer {

TransferConfig::TransferConfig(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string TransferConfig::ReadConfig(std::string_view section, std::string_view key,
                                       std::string_view defaultValue) const {
    return zv::IniFile(path()).readString(section, key, defaultValue);
}

std::optional<std::string> TransferConfig::DecryptText(std::string_view cipherText,
                                                       std::string_view keyText) {
    if (cipherText.empty())
        return std::string();
    return zv::decryptString(cipherText, keyText);
}

std::string TransferConfig::passwordKey() const {
    return ReadConfig("安全", "PasswordKey", defaultPasswordKey);
}

std::optional<std::string> TransferConfig::password(std::string_view section, std::string_view key) const {
    return DecryptText(ReadConfig(section, key, ""), passwordKey());
}

std::optional<int> TransferConfig::timerMinutes() const {
    const std::string text = timerText();
    int minutes = 0;
    const char* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, minutes);
    constexpr int maxMinutes = 0x7fffffff / 60000;
    if (text.empty() || error != std::errc() || rest != end || minutes < 0 || minutes > maxMinutes)
        return std::nullopt;
    return minutes;
}

} // namespace transfer
