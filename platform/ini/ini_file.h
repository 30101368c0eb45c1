// Ini files with Windows semantics, GBK on disk and UTF-8 in the interface.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv {

// what() tells the user which file could not be read or written and why, in Chinese.
class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every call reads the file afresh; a write replaces the file in one step (other lines, comments
// and their order stay byte for byte). Section and key names are compared without regard to
// letter case, the first matching section and key count.
class IniFile {
public:
    static constexpr std::filesystem::perms defaultPermissions = std::filesystem::perms(0666);
    static constexpr std::filesystem::perms privatePermissions = std::filesystem::perms(0600);

    // createPermissions: the mode of the file when a write creates it (less the umask); use
    // privatePermissions for files that hold secrets. An existing file keeps its mode.
    explicit IniFile(std::filesystem::path path,
                     std::filesystem::perms createPermissions = defaultPermissions);

    const std::filesystem::path& path() const { return path_; }

    // The value, the empty text for a key present without a value, or defaultValue when the file,
    // the section or the key is missing. Throws IniError when the file exists but cannot be read,
    // is not a file or is not valid GBK.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // Creates the file, the section and the key as needed. Throws IniError when the file cannot be
    // written, EncodingError for text without a GBK code, std::invalid_argument for a line break
    // in a name or the value.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    // The same for several keys of one section, in order, with one replacement of the file: the
    // result is that of one writeString per key, or no change at all when one of them fails.
    void writeStrings(std::string_view section,
                      const std::vector<std::pair<std::string, std::string>>& keysAndValues);

private:
    std::filesystem::path path_;
    std::filesystem::perms createPermissions_;
};

} // namespace zv
