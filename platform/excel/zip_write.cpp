#include "internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace zv::excel {
namespace {

std::string cannotSave(const QString& path, const std::string& reason) {
    return "无法保存Excel文件“" + path.toStdString() + "”：" + reason;
}

const std::string kFolderNotWritable = "不能在该文件夹中写文件";

// libzip copies a spooled part through this source as it was deflated.
struct SpoolSource {
    const PartSpool* spool;
    zip_uint64_t at = 0;
    zip_error_t error;
};

zip_int64_t readSpool(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<SpoolSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const ssize_t read = ::pread(source->spool->descriptor(), data,
                                     std::min<zip_uint64_t>(length, INT_MAX), static_cast<off_t>(source->at));
        if (read < 0) {
            zip_error_set(&source->error, ZIP_ER_READ, errno);
            return -1;
        }
        source->at += static_cast<zip_uint64_t>(read);
        return read;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = static_cast<zip_uint64_t>(source->spool->size());
        stat->comp_size = static_cast<zip_uint64_t>(source->spool->packedSize());
        stat->crc = source->spool->crc();
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->encryption_method = ZIP_EM_NONE;
        stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                       ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A new file `stem` + six random letters, created with `mode` (less the umask) and locked while its
// descriptor is open, so that clearLeftovers() knows it is in use; -1 when the folder takes no file.
int createLocked(const QString& stem, mode_t mode, QString& name) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem;
        for (int i = 0; i < 6; ++i)
            name += QChar(letters[QRandomGenerator::global()->bounded(62)]);
        const QByteArray encoded = QFile::encodeName(name);
        const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // A folder that takes no locks (some network shares) keeps its leftovers: the cleaner cannot
        // lock them either. A cleaner may have taken the file between its creation and the lock.
        ::flock(fd, LOCK_EX);
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::stat(encoded.constData(), &named) == 0 &&
            opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    return -1;
}

enum class Lock { Taken, HeldByWriter, Refused };

Lock tryLock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    return errno == EWOULDBLOCK ? Lock::HeldByWriter : Lock::Refused;
}

// Removes the file at `path` if it is ours and no live writer holds it. Returns whether it is ours and
// a live writer holds it.
bool removeUnlessHeld(const QByteArray& path, const QByteArray& holder) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    struct stat named {};
    const bool ours = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid();
    Lock lock = ours ? tryLock(fd) : Lock::Refused;
    // libzip's temporary beside one of ours is in use while ours is.
    if (lock == Lock::Taken && !holder.isEmpty()) {
        const int held = ::open(holder.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (held >= 0) {
            lock = tryLock(held);
            ::close(held);
        }
    }
    if (lock == Lock::Taken && ::lstat(path.constData(), &named) == 0 && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev)
        ::unlink(path.constData());
    ::close(fd);
    return lock == Lock::HeldByWriter;
}

// The files of writers in `dir` by name, each with the file it is the temporary of ("" for none):
// .spool-XXXXXX, .name.xlsx.tmpXXXXXX and libzip's .name.xlsx.tmpXXXXXX.XXXXXX; before them
// .name.xlsx.tmp and .name.xlsx.tmp.XXXXXX.
std::vector<std::pair<QString, QString>> leftoversIn(const QDir& dir) {
    static const QRegularExpression ours(
        R"(^(\.spool-[A-Za-z0-9]{6}|(\..+\.xlsx\.tmp([A-Za-z0-9]{6})?)(\.[A-Za-z0-9]{6})?)$)");
    std::vector<std::pair<QString, QString>> found;
    for (const QString& name :
         dir.entryList({".spool-*", ".*.xlsx.tmp*"}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = ours.match(name);
        if (match.hasMatch())
            found.emplace_back(name, match.captured(4).isEmpty() ? QString() : match.captured(2));
    }
    return found;
}

zip_source_t* sourceOf(zip_t* archive, const ZipEntry& entry) {
    if (!entry.spool)
        return zip_source_buffer(archive, entry.data.constData(),
                                 static_cast<zip_uint64_t>(entry.data.size()), 0);
    auto* state = new SpoolSource{entry.spool, 0, {}};
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(archive, readSpool, state);
    if (!source) {
        zip_error_fini(&state->error);
        delete state;
    }
    return source;
}

} // namespace

void clearLeftovers(const QString& folder, const QString& record) {
    const int fd = record.isEmpty()
                       ? -1
                       : ::open(QFile::encodeName(record).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        clearLeftovers(folder);
        return;
    }
    ::flock(fd, LOCK_EX);
    QByteArray text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, got);
    QStringList noted = QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    if (!noted.contains(folder))
        noted.append(folder);
    QStringList kept; // the folders where a writer is still at work, and this one
    for (const QString& other : noted)
        if (clearLeftovers(other) > 0 || other == folder)
            kept.append(other);
    const QByteArray lines = kept.join('\n').toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, lines.constData(), lines.size(), 0) != lines.size())
        ::ftruncate(fd, 0); // a list cut short could name half a folder
    ::close(fd);
}

int clearLeftovers(const QString& folder) {
    const QDir dir(folder);
    int held = 0;
    for (const auto& [name, holder] : leftoversIn(dir))
        held += removeUnlessHeld(QFile::encodeName(dir.filePath(name)),
                                 holder.isEmpty() ? QByteArray() : QFile::encodeName(dir.filePath(holder)));
    return held;
}

PartSpool::PartSpool(const QString& folder)
    : lock_(createLocked(QDir(folder).filePath(".spool-"), 0600, fileName_)), deflater_(new z_stream{}) {
    // Fast packing: level 1, raw deflate as a zip file holds it.
    failed_ = lock_ < 0 || deflateInit2(deflater_.get(), 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK;
    if (lock_ < 0)
        fileName_.clear();
    if (failed_) {
        deflater_.reset();
        return;
    }
    crc_ = static_cast<quint32>(crc32(0, nullptr, 0));
    packed_.resize(1 << 18);
    try {
        packer_ = std::thread([this] { packHanded(); });
    } catch (const std::system_error&) {
        failed_ = true; // reported by finish
    }
}

PartSpool::~PartSpool() {
    endPacking();
    if (deflater_)
        deflateEnd(deflater_.get());
    if (!fileName_.isEmpty())
        QFile::remove(fileName_);
    if (lock_ >= 0)
        ::close(lock_);
}

void PartSpool::write(std::string& bytes) {
    size_ += static_cast<qint64>(bytes.size());
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !holdsPiece_; });
        if (!failed_ && packer_.joinable()) {
            std::swap(bytes, handed_); // handed_ was left empty by the packer
            holdsPiece_ = true;
        }
    }
    changed_.notify_all();
    bytes.clear();
}

void PartSpool::packHanded() {
    std::string piece;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return holdsPiece_ || ending_; });
            if (!holdsPiece_)
                return;
            std::swap(piece, handed_);
            holdsPiece_ = false;
        }
        changed_.notify_all();
        crc_ = static_cast<quint32>(
            crc32_z(crc_, reinterpret_cast<const Bytef*>(piece.data()), static_cast<z_size_t>(piece.size())));
        if (!failed_)
            pack(piece.data(), piece.size(), Z_NO_FLUSH);
        piece.clear();
    }
}

void PartSpool::endPacking() {
    if (!packer_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    packer_.join();
}

void PartSpool::pack(const char* data, std::size_t size, int flush) {
    z_stream& z = *deflater_;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(packed_.data());
        z.avail_out = static_cast<uInt>(packed_.size());
        result = deflate(&z, flush);
        const auto bytes = static_cast<qint64>(packed_.size()) - z.avail_out;
        for (qint64 done = 0; done < bytes && !failed_;) {
            const ssize_t written = ::write(lock_, packed_.data() + done, static_cast<size_t>(bytes - done));
            failed_ = written <= 0;
            done += written;
        }
        packedSize_ += bytes;
    } while (!failed_ && (flush == Z_FINISH ? result == Z_OK : z.avail_out == 0));
    failed_ = failed_ || result == Z_STREAM_ERROR || (flush == Z_FINISH && result != Z_STREAM_END);
}

void PartSpool::finish(const QString& path) {
    endPacking();
    if (!failed_)
        pack(nullptr, 0, Z_FINISH);
    if (deflater_)
        deflateEnd(deflater_.get());
    deflater_.reset();
    std::string().swap(handed_);
    std::string().swap(packed_);
    // A spool that failed stays unfinished: a second save fails again rather than pack half a part.
    if (failed_)
        throw Error(cannotSave(path, fileName_.isEmpty() ? kFolderNotWritable : "磁盘空间不足或无法写入"));
    finished_ = true;
}

void writeZip(const QString& path, const std::vector<ZipEntry>& entries, bool privateFile,
              const std::function<void(double)>& progress) {
    const QFileInfo target(path);
    // The temporary has the workbook's mode from its first byte: libzip writes its own temporary
    // with the mode of the file it replaces.
    QString temporary;
    const int lock = createLocked(target.absoluteDir().filePath("." + target.fileName() + ".tmp"),
                                  privateFile ? 0600 : 0666, temporary);
    if (lock < 0)
        throw Error(cannotSave(path, kFolderNotWritable));
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    auto fail = [&](const std::string& reason) {
        QFile::remove(temporary);
        throw Error(cannotSave(path, reason));
    };
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(temporary).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        fail(kFolderNotWritable);
    for (const ZipEntry& entry : entries) {
        zip_source_t* source = sourceOf(archive, entry);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 || (entry.spool && zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 0) != 0)) {
            if (index < 0)
                zip_source_free(source);
            const std::string reason = zip_strerror(archive);
            zip_discard(archive);
            fail(reason);
        }
    }
    if (progress)
        zip_register_progress_callback_with_state(
            archive, 0.01,
            [](zip_t*, double done, void* state) {
                (*static_cast<const std::function<void(double)>*>(state))(done);
            },
            nullptr, const_cast<std::function<void(double)>*>(&progress));
    if (zip_close(archive) != 0) {
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        fail(reason);
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        fail("文件可能正在被其他程序使用");
}

} // namespace zv::excel
