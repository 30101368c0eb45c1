/*
 * Reads and writes ini values in a file on disk through IniDocument. Each read loads and parses
 * the whole file and returns the default when the file or key is missing. Each write reads the
 * current bytes and applies every edit to one document. It then writes the result to a new
 * temporary file beside the target, syncs it, and renames it over the target, so the target holds
 * either its old bytes or its new ones. Failures become an IniError whose message names the file
 * and a reason.
 */
#include "ini/ini_file.h"

#include "ini/ini_document.h"
#include "text/gbk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {
namespace {

// Why a file could not be read or written, for the user.
std::string reasonText(int error) {
    // Common errno values get a short message; any other value gives its number and strerror text.
    switch (error) {
    case EACCES:
    case EPERM:
        return "没有访问权限";
    case EISDIR:
        return "它不是文件";
    case ENOENT:
    case ENOTDIR:
        return "所在的文件夹不存在";
    case ENOSPC:
    case EDQUOT:
        return "磁盘空间已满";
    case EROFS:
        return "磁盘只读";
    default:
        return "系统错误" + std::to_string(error) + "（" + std::strerror(error) + "）";
    }
}

[[noreturn]] void failWith(const std::filesystem::path& path, bool writing, int error) {
    throw IniError(std::string(writing ? "无法写入" : "无法读取") + "配置文件“" + path.string() + "”：" +
                   reasonText(error) + "。");
}

// The file's bytes, or nullopt when it does not exist.
std::optional<std::string> readBytes(const std::filesystem::path& path) {
    // A missing file is not an error: the reader returns the default and the writer starts from
    // empty text.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        failWith(path, false, errno);
    }
    struct stat status {};
    // A file that is not a regular one, such as a directory, is reported with EISDIR's message. If
    // fstat itself fails, reading goes on.
    if (::fstat(fd, &status) == 0 && !S_ISREG(status.st_mode)) {
        ::close(fd);
        failWith(path, false, EISDIR);
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno is saved before close, which may change it.
            const int error = errno;
            ::close(fd);
            failWith(path, false, error);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

IniDocument parse(const std::filesystem::path& path, const std::string& bytes) {
    try {
        return IniDocument(bytes);
    } catch (const EncodingError& error) {
        const auto line =
            1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(error.offset()), '\n');
        throw IniError("无法读取配置文件“" + path.string() + "”：第" + std::to_string(line) +
                       "行不是GBK编码的文本（文件须以GBK保存，而不是UTF-8）。");
    }
}

class TempFile {
public:
    // The suffix is random, and O_EXCL never opens an existing file. A name clash, EEXIST, tries
    // another suffix up to 100 times, while any other error fails at once. The file is created
    // with the given mode, so it never starts wider than that.
    TempFile(const std::filesystem::path& target, mode_t mode) {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            path_ = target;
            path_ += ".tmp" + std::to_string(random());
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd_ < 0 && errno != EEXIST)
                failWith(target, true, errno);
        }
        if (fd_ < 0)
            failWith(target, true, EEXIST);
    }
    // Unless replace() completed the rename, the temporary file is removed, including when an
    // exception unwinds.
    ~TempFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!committed_)
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void write(const std::filesystem::path& target, std::string_view bytes) {
        while (!bytes.empty()) {
            // write may write only part of the bytes, so the loop goes on with the rest.
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failWith(target, true, errno);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // fchmod applies the full mode, including the special bits, which open's creation mode does
    // not carry and the umask does not limit.
    void keepMode(const std::filesystem::path& target, mode_t mode) {
        if (::fchmod(fd_, mode) != 0)
            failWith(target, true, errno);
    }
    void replace(const std::filesystem::path& target) {
        // The data reaches the disk before the rename makes it visible under the target name.
        if (::fsync(fd_) != 0)
            failWith(target, true, errno);
        const int result = ::close(fd_);
        // fd_ is cleared before the result is checked, so the destructor never closes it a second
        // time.
        fd_ = -1;
        if (result != 0)
            failWith(target, true, errno);
        if (::rename(path_.c_str(), target.c_str()) != 0)
            failWith(target, true, errno);
        committed_ = true;
        syncFolder(target.parent_path());
    }

private:
    // The rename is on disk too; it has happened already, so a failure here is not the write's.
    static void syncFolder(const std::filesystem::path& folder) {
        // A bare file name has an empty parent, which means the current directory.
        const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        ::fsync(fd);
        ::close(fd);
    }

    std::filesystem::path path_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace

IniFile::IniFile(std::filesystem::path path, std::filesystem::perms createPermissions)
    : path_(std::move(path)), createPermissions_(createPermissions) {}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    auto bytes = readBytes(path_);
    if (!bytes)
        return std::string(defaultValue);
    return parse(path_, *bytes).value(section, key).value_or(std::string(defaultValue));
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    writeStrings(section, {{std::string(key), std::string(value)}});
}

void IniFile::writeStrings(std::string_view section,
                           const std::vector<std::pair<std::string, std::string>>& keysAndValues) {
    // Write through a symbolic link to the file it names.
    std::error_code error;
    // canonical fails when the path does not exist, and then the path is used as given.
    std::filesystem::path target = std::filesystem::canonical(path_, error);
    if (error)
        target = path_;

    auto bytes = readBytes(target);
    // A missing file parses as empty text, so setValue adds the sections it needs.
    IniDocument document = parse(target, bytes.value_or(std::string()));
    for (const auto& [key, value] : keysAndValues)
        document.setValue(section, key, value);

    // The new file has the mode it keeps from its creation on, so that no one may open a private file's
    // replacement while it is being written.
    struct stat existing {};
    // The existing mode is used only when the file was read. Its permission bits (0777) go to
    // open, and keepMode then restores all of them, including 07777's special bits.
    const bool exists = bytes && ::stat(target.c_str(), &existing) == 0;
    // A new file takes createPermissions_.
    TempFile temp(target, exists ? existing.st_mode & 0777 : static_cast<mode_t>(createPermissions_));
    if (exists)
        temp.keepMode(target, existing.st_mode & 07777);
    temp.write(target, document.text());
    temp.replace(target);
}

} // namespace zv
