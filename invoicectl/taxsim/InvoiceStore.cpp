/*
 * Keeps the invoices of one folder. Each issued invoice is a rendering and a JSON record named
 * after its code and number; the preview pair is replaced by each new preview; a current file
 * holds the code and number in use. The constructor takes an exclusive flock on .lock, so a second
 * store on the same folder fails while the first exists. Every write goes through writeDurably, so
 * a name appears only for content that is complete on disk.
 */
#include "taxsim/InvoiceStore.h"

#include "taxsim/InvoiceFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <tuple>
#include <unistd.h>

namespace taxsim {
namespace fs = std::filesystem;
namespace {

constexpr const char* kPreview = "preview";

// Loops until every byte is written and retries a write interrupted by a signal. Any other
// failure, or a write of zero bytes, gives false.
bool writeAll(int fd, const std::string& content) {
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The folder is synced so that the new name survives as well as the content. A folder that cannot
// be opened counts as a failure.
bool syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return synced;
}

// Writes content through a temporary file that is on disk before it takes the name; an existing
// file of that name is replaced only when replace is set.
bool writeDurably(const fs::path& path, const std::string& content, bool replace) {
    // O_TRUNC discards whatever an earlier failed attempt left under the .new name.
    const fs::path temporary = path.string() + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool complete = writeAll(fd, content) && ::fsync(fd) == 0;
    ::close(fd);
    bool named = false;
    if (complete)
        named = replace ? ::rename(temporary.c_str(), path.c_str()) == 0
                        : ::link(temporary.c_str(), path.c_str()) == 0;
    // After a link both names point at the content, and the .new one is dropped. After a rename it
    // is already gone, and on failure it is cleaned up.
    if (!replace || !named)
        ::unlink(temporary.c_str());
    return named && syncFolder(path.parent_path());
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace

InvoiceStore::InvoiceStore(fs::path folder) : folder_(std::move(folder)) {
    std::error_code error;
    fs::create_directories(folder_, error);
    lock_ = ::open((folder_ / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_ < 0)
        throw std::runtime_error("cannot keep invoices in " + folder_.string() + ": " + std::strerror(errno));
    if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock_);
        throw std::runtime_error("another TaxCom.exe keeps its invoices in " + folder_.string());
    }
}

InvoiceStore::~InvoiceStore() {
    ::close(lock_);
}

// Needs two whitespace-separated words; a missing file or fewer words give nothing.
std::optional<std::pair<std::string, std::string>> InvoiceStore::current() const {
    std::ifstream saved(folder_ / "current");
    std::string code, number;
    if (saved >> code >> number)
        return std::pair{code, number};
    return std::nullopt;
}

bool InvoiceStore::saveCurrent(const std::string& code, const std::string& number) const {
    return writeDurably(folder_ / "current", code + " " + number + "\n", true);
}

std::vector<Invoice> InvoiceStore::issued() const {
    std::vector<Invoice> invoices;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder_, error)) {
        const fs::path& path = entry.path();
        // Only .json files other than preview.json are read. A record that invoiceFromJson rejects
        // is left out without a sign.
        if (path.extension() != ".json" || path.stem() == kPreview)
            continue;
        if (auto invoice = invoiceFromJson(contentOf(path)))
            invoices.push_back(std::move(*invoice));
    }
    // Codes and numbers compare as text, so code 10 sorts before code 9.
    std::ranges::sort(invoices, [](const Invoice& a, const Invoice& b) {
        return std::tie(a.code, a.number) < std::tie(b.code, b.number);
    });
    return invoices;
}

fs::path InvoiceStore::fileOf(const std::string& code, const std::string& number,
                              const char* extension) const {
    // Codes and numbers come from the block: keep only digits and letters in the file name.
    std::string name = code + "-" + number;
    // Every character but letters, digits and '-' becomes '_': code 32/01 with number 0001 gives
    // 32_01-0001.
    std::ranges::replace_if(
        name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '-'; }, '_');
    return folder_ / (name + extension);
}

bool InvoiceStore::holds(const std::string& code, const std::string& number) const {
    // Either file counts, so a rendering without its record still stops keepIssued for that
    // invoice.
    return fs::exists(fileOf(code, number, ".json")) || fs::exists(fileOf(code, number, ".txt"));
}

bool InvoiceStore::keepIssued(const Invoice& invoice) const {
    // The record last: an invoice is issued once its record is on disk.
    const fs::path rendering = fileOf(invoice.code, invoice.number, ".txt");
    if (holds(invoice.code, invoice.number) ||
        !writeDurably(rendering, invoiceRendering(invoice, false), false))
        return false;
    if (writeDurably(fileOf(invoice.code, invoice.number, ".json"), invoiceJson(invoice), false))
        return true;
    ::unlink(rendering.c_str());
    return false;
}

bool InvoiceStore::keepPreview(const Invoice& invoice) const {
    // The record is written first; when it fails, the rendering is not attempted.
    return writeDurably(folder_ / (std::string(kPreview) + ".json"), invoiceJson(invoice), true) &&
           writeDurably(renderingOf(invoice, true), invoiceRendering(invoice, true), true);
}

fs::path InvoiceStore::renderingOf(const Invoice& invoice, bool preview) const {
    return preview ? folder_ / (std::string(kPreview) + ".txt")
                   : fileOf(invoice.code, invoice.number, ".txt");
}

} // namespace taxsim
