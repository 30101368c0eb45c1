/*
 * Appends lines to log.txt in GBK: gbkLine converts the text, putting '?' for each character GBK
 * lacks, and AppendLog opens, writes and closes the file once per line, throwing LogWriteError on
 * any failure.
 */
#include "transfer_log.h"

#include "text/gbk.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace transfer {

namespace {

// The GBK bytes of the line; characters that GBK lacks become '?' instead of losing the line.
std::string gbkLine(std::string_view utf8) {
    std::string out;
    std::size_t start = 0;
    while (start < utf8.size()) {
        try {
            out += zv::utf8ToGbk(utf8.substr(start));
            break;
        } catch (const zv::EncodingError& error) {
            // The error offset counts from the current substring; the text before it converts and
            // the bad character becomes one '?'.
            const std::size_t bad = start + error.offset();
            out += zv::utf8ToGbk(utf8.substr(start, bad - start));
            out += '?';
            std::size_t next = bad + 1;
            // Continuation bytes (10xxxxxx) after the bad lead byte are skipped, so a three-byte
            // character yields one '?', e.g. "aXb" becomes "a?b".
            while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
                ++next;
            start = next;
        }
    }
    return out;
}

} // namespace

void TransferLog::AppendLog(std::string_view lineUtf8) const {
    const std::string bytes = gbkLine(lineUtf8) + "\r\n";
    const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw LogWriteError("无法写入日志文件 " + file_.string() + "。");
    std::size_t written = 0;
    // write may take only part of the buffer; the loop resumes after what went out and retries on
    // EINTR.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure too, so the loop cannot spin without progress.
        if (n <= 0) {
            ::close(fd);
            throw LogWriteError("无法写入日志文件 " + file_.string() + "。");
        }
        written += static_cast<std::size_t>(n);
    }
    // A close error is reported as well, since the data may not have reached the file.
    if (::close(fd) != 0)
        throw LogWriteError("无法写入日志文件 " + file_.string() + "。");
}

} // namespace transfer
