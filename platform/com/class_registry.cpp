/*
 * Keeps the keys of one file in memory, parsed from and written back to a bracketed text form, and
 * builds a two-file class registry on top of it. Every lookup opens and parses the user file and
 * then the system file afresh, and the first file that holds the key or value wins. An edit takes
 * an exclusive flock on a side ".lock" file and rereads the user file under that lock. It then
 * applies the caller's change, writes a ".new" file and renames it over the original. Key and
 * value names compare with ASCII case folding throughout.
 */
#include "com/class_registry.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace zv::com {
namespace fs = std::filesystem;
namespace {

// Folds only ASCII A to Z to lower case; all other bytes, including UTF-8 sequences, must match
// exactly, and texts of different lengths never match.
bool sameName(std::string_view a, std::string_view b) {
    auto fold = [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    };
    return std::ranges::equal(a, b, {}, fold, fold);
}

// True only for a strict descendant: "CLSID\{X}\InprocServer32" is below "CLSID\{X}", but
// "CLSID\{X}2" is not, because a backslash must follow the prefix.
bool below(std::string_view key, std::string_view tree) {
    return key.size() > tree.size() && key[tree.size()] == '\\' && sameName(key.substr(0, tree.size()), tree);
}

// A line break would split an entry, and a bracket could make a line parse as a key header, so
// such text is refused with an exception.
void requireLine(std::string_view text, std::string_view forbidden) {
    if (text.find_first_of(forbidden) != std::string_view::npos)
        throw std::invalid_argument("registry text holds a line break or bracket");
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty path, a missing file or a failed existence check all read as no file, so a lookup moves
// on to the next file.
std::optional<RegistryFile> readRegistry(const fs::path& path) {
    std::error_code error;
    if (path.empty() || !fs::exists(path, error))
        return std::nullopt;
    return RegistryFile::parse(readFile(path));
}

// Holds an exclusive advisory lock for its lifetime; flock blocks until other holders let go, and
// closing the descriptor releases the lock. held() is false when the file could not be opened or
// locked.
class FileLock {
public:
    explicit FileLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

} // namespace

RegistryFile RegistryFile::parse(std::string_view text) {
    RegistryFile file;
    Key* current = nullptr;
    // Lines before the first header and lines without "=" are skipped, and the name "@" stands for
    // the default value. A header that repeats an earlier key in any case reuses that key, and its
    // values are appended. A header "[]" makes createKey throw out of parse.
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.starts_with('[') && line.ends_with(']')) {
            file.createKey(line.substr(1, line.size() - 2));
            current = file.find(line.substr(1, line.size() - 2));
        } else if (const auto equals = line.find('='); current && equals != std::string_view::npos) {
            const std::string_view name = line.substr(0, equals);
            current->values.emplace_back(name == "@" ? "" : std::string(name),
                                         std::string(line.substr(equals + 1)));
        }
    }
    return file;
}

// Writes each key as a header followed by its values in stored order, with the empty name written
// as "@", so parse reads back the same keys.
std::string RegistryFile::text() const {
    std::string text;
    for (const Key& key : keys_) {
        text += '[' + key.path + "]\n";
        for (const auto& [name, value] : key.values)
            text += (name.empty() ? std::string("@") : name) + '=' + value + '\n';
    }
    return text;
}

RegistryFile::Key* RegistryFile::find(std::string_view key) {
    const auto found = std::ranges::find_if(keys_, [&](const Key& k) { return sameName(k.path, key); });
    return found == keys_.end() ? nullptr : &*found;
}

const RegistryFile::Key* RegistryFile::find(std::string_view key) const {
    return const_cast<RegistryFile*>(this)->find(key);
}

bool RegistryFile::keyExists(std::string_view key) const {
    return find(key) != nullptr;
}

std::optional<std::string> RegistryFile::value(std::string_view key, std::string_view name) const {
    const Key* found = find(key);
    if (!found)
        return std::nullopt;
    for (const auto& [valueName, value] : found->values)
        if (sameName(valueName, name))
            return value;
    return std::nullopt;
}

void RegistryFile::createKey(std::string_view key) {
    requireLine(key, "\r\n[]");
    if (key.empty())
        throw std::invalid_argument("empty registry key");
    if (!find(key))
        keys_.push_back({std::string(key), {}});
}

// "@" and the empty name both mean the default value. The key is created first, so the find below
// cannot return null. A value whose name matches in any case keeps its stored spelling and takes
// the new text.
void RegistryFile::setValue(std::string_view key, std::string_view name, std::string_view value) {
    requireLine(name, "\r\n[]=");
    requireLine(value, "\r\n");
    if (name == "@")
        name = {};
    createKey(key);
    Key& target = *find(key);
    for (auto& [valueName, oldValue] : target.values)
        if (sameName(valueName, name)) {
            oldValue = value;
            return;
        }
    target.values.emplace_back(name, value);
}

// Deleting "CLSID\{X}" also removes "CLSID\{X}\InprocServer32" but leaves "CLSID\{X}2".
void RegistryFile::deleteTree(std::string_view key) {
    std::erase_if(keys_, [&](const Key& k) { return sameName(k.path, key) || below(k.path, key); });
}

// The user path comes from the first of three variables that is set and non-empty; when none is,
// it stays empty, edit returns false and lookups read only the system file.
ClassRegistry ClassRegistry::fromEnvironment() {
    fs::path user;
    if (const char* file = std::getenv("ZV_COM_REGISTRY"); file && *file)
        user = file;
    else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        user = fs::path(data) / "zenvaro" / "com-classes.reg";
    else if (const char* home = std::getenv("HOME"); home && *home)
        user = fs::path(home) / ".local" / "share" / "zenvaro" / "com-classes.reg";
    const char* system = std::getenv("ZV_COM_SYSTEM_REGISTRY");
    return ClassRegistry(user,
                         system && *system ? fs::path(system) : fs::path("/etc/zenvaro/com-classes.reg"));
}

bool ClassRegistry::keyExists(std::string_view key) const {
    for (const fs::path* path : {&userFile_, &systemFile_})
        if (const auto file = readRegistry(*path); file && file->keyExists(key))
            return true;
    return false;
}

// A value in the user file hides one with the same key and name in the system file. A key that is
// in the user file but lacks the value still falls through to the system file.
std::optional<std::string> ClassRegistry::value(std::string_view key, std::string_view name) const {
    for (const fs::path* path : {&userFile_, &systemFile_})
        if (const auto file = readRegistry(*path))
            if (auto value = file->value(key, name))
                return value;
    return std::nullopt;
}

bool ClassRegistry::edit(const std::function<void(RegistryFile&)>& edit) const {
    if (userFile_.empty())
        return false;
    try {
        std::error_code error;
        fs::create_directories(userFile_.parent_path(), error);
        // The lock is on a separate file, so renaming the registry file does not drop it.
        // Rereading the user file under the lock keeps concurrent edits from overwriting each
        // other.
        const FileLock lock(fs::path(userFile_) += ".lock");
        if (!lock.held())
            return false;
        RegistryFile file = readRegistry(userFile_).value_or(RegistryFile());
        edit(file);
        const fs::path temporary = fs::path(userFile_) += ".new";
        {
            const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0)
                return false;
            const std::string text = file.text();
            // A short write counts as a failure; the ".new" file is then left behind and the
            // registry file stays as it was.
            const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (::close(fd) != 0 || !written)
                return false;
        }
        // The rename replaces the user file in one step, so readers see either the old text or the
        // new text.
        fs::rename(temporary, userFile_, error);
        return !error;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace zv::com
