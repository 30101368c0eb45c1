#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace transfer {

class LogWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// log.txt in the program's folder: each line is appended in GBK with CR LF, the file opened and
// closed again for every line. Created readable by its owner only. Characters without a GBK code
// are written as '?'. Throws LogWriteError when the file cannot be written.
class TransferLog {
public:
    explicit TransferLog(std::filesystem::path folder) : file_(std::move(folder) / "log.txt") {}

    const std::filesystem::path& path() const { return file_; }
    void AppendLog(std::string_view lineUtf8) const;

private:
    std::filesystem::path file_;
};

} // namespace transfer
