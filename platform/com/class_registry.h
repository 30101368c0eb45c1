// The registry of classes: keys with named text values ("" names a key's default value), kept in
// text files. Lookups see the user's file over the system's; edits go to the user's file.
//
// File form, UTF-8:
//   [CLSID\{...}\InprocServer32]
//   @=/usr/lib/libexample.so
//   ThreadingModel=Apartment
// Key and value names compare without regard to ASCII letter case.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::com {

// The keys of one file.
class RegistryFile {
public:
    static RegistryFile parse(std::string_view text);
    std::string text() const;

    bool keyExists(std::string_view key) const;
    std::optional<std::string> value(std::string_view key, std::string_view name = {}) const;
    // Creates the key (and no parents: a key path is one name). Throws std::invalid_argument for a
    // name or value that a line cannot hold.
    void createKey(std::string_view key);
    void setValue(std::string_view key, std::string_view name, std::string_view value);
    // Removes the key and every key below it.
    void deleteTree(std::string_view key);

private:
    struct Key {
        std::string path;
        std::vector<std::pair<std::string, std::string>> values;
    };
    Key* find(std::string_view key);
    const Key* find(std::string_view key) const;
    std::vector<Key> keys_;
};

class ClassRegistry {
public:
    ClassRegistry(std::filesystem::path userFile, std::filesystem::path systemFile)
        : userFile_(std::move(userFile)), systemFile_(std::move(systemFile)) {}
    // User file: $ZV_COM_REGISTRY, else <XDG data home>/zenvaro/com-classes.reg; system file:
    // $ZV_COM_SYSTEM_REGISTRY, else /etc/zenvaro/com-classes.reg.
    static ClassRegistry fromEnvironment();

    bool keyExists(std::string_view key) const;
    std::optional<std::string> value(std::string_view key, std::string_view name = {}) const;
    // Applies edit to the user file under a file lock and replaces the file in one step (mode
    // 0600); false when it cannot be read or written or the edit throws.
    bool edit(const std::function<void(RegistryFile&)>& edit) const;

    const std::filesystem::path& userFile() const { return userFile_; }

private:
    std::filesystem::path userFile_;
    std::filesystem::path systemFile_;
};

} // namespace zv::com
