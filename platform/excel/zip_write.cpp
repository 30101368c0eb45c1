/*
 * Writes a workbook archive straight into a locked temporary file and renames it over the target.
 * Large parts can be spooled to disk already deflated, packed on a background thread. Temporary
 * and spool files come from createLocked, which holds an exclusive flock on each and notes it in a
 * record file as device, inode, proof and path. clearLeftovers later removes noted files that no
 * writer still locks and that still prove to be the same file. PartSpool hands pieces to its
 * packer thread through a one-slot handoff guarded by mutex_ and changed_. writeZip has libzip
 * read spools through readSpool as already deflated data and write through writeTarget onto the
 * temporary's descriptor.
 */
#include "internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace zv::excel {
namespace {

// Builds the save error message shown to the user.
std::string cannotSave(const QString& path, const std::string& reason) {
    return "无法保存Excel文件“" + path.toStdString() + "”：" + reason;
}

// The reason used whenever no file can be made in the folder.
const std::string kFolderNotWritable = "不能在该文件夹中写文件";

// libzip copies a spooled part through this source as it was deflated.
struct SpoolSource {
    // The spool being copied; it must outlive the source.
    const PartSpool* spool;
    // Offset of the next pread, reset to 0 on each open.
    zip_uint64_t at = 0;
    zip_error_t error;
};

// libzip source callback over a spool file. pread reads at explicit offsets, so the spool
// descriptor's own position is left alone.
zip_int64_t readSpool(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<SpoolSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Capped at INT_MAX so the result always fits the return value.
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
    // Reports the spool's own size, packed size and CRC with deflate as the method. writeZip sets
    // the same method on the entry, so libzip copies the deflated bytes rather than packing them
    // again.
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
    // libzip's last call: the state belongs to the source from its creation and is deleted here.
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    // No seek is offered, so libzip reads each spool once, front to back, after OPEN.
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Kept in the user attribute namespace.
constexpr char kMarkAttribute[] = "user.zv-excel-mark";

// What tells the file the descriptor holds from any file made later at its place with its inode: its
// birth time ("b<seconds>.<nanoseconds>") where the filesystem keeps one, else a random mark
// ("m<hex>") put in an extended attribute of it; empty when neither can be had.
QByteArray birthOf(int fd) {
    struct statx born {};
    // With an empty path and AT_EMPTY_PATH, statx describes the descriptor's own file; the result
    // is empty when the filesystem keeps no birth time.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &born) != 0 || !(born.stx_mask & STATX_BTIME))
        return {};
    return 'b' + QByteArray::number(qint64(born.stx_btime.tv_sec)) + '.' +
           QByteArray::number(born.stx_btime.tv_nsec);
}

// Empty when the attribute is absent or unreadable; a mark from proveCreated is at most 16 hex
// digits, well within the buffer.
QByteArray markOf(int fd) {
    char mark[64];
    const ssize_t length = ::fgetxattr(fd, kMarkAttribute, mark, sizeof mark);
    return length > 0 ? 'm' + QByteArray(mark, length) : QByteArray();
}

// Prefers the birth time. The mark is set with XATTR_CREATE, so an existing mark is never
// overwritten; that case, or no xattr support, yields an empty proof and the file goes unnoted.
QByteArray proveCreated(int fd) {
    if (QByteArray birth = birthOf(fd); !birth.isEmpty())
        return birth;
    const QByteArray mark = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    if (::fsetxattr(fd, kMarkAttribute, mark.constData(), mark.size(), XATTR_CREATE) != 0)
        return {};
    return 'm' + mark;
}

// The prefix picks which kind of proof to read back; an empty proof never proves.
bool provesCreated(int fd, const QByteArray& proof) {
    return !proof.isEmpty() && proof == (proof.startsWith('b') ? birthOf(fd) : markOf(fd));
}

// Notes the file the descriptor holds in `record` (where there is one) as "device inode proof path"
// (proveCreated): the files clearLeftovers() may remove. A file that cannot be proved is not noted.
void noteCreated(const QString& record, const QString& name, int fd) {
    struct stat created {};
    const QByteArray path = QFile::encodeName(QFileInfo(name).absoluteFilePath());
    // The record is line-based, so a path containing a newline cannot be noted.
    if (record.isEmpty() || path.contains('\n') || ::fstat(fd, &created) != 0)
        return;
    const QByteArray proof = proveCreated(fd);
    if (proof.isEmpty())
        return;
    const int notes =
        ::open(QFile::encodeName(record).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (notes < 0)
        return;
    ::flock(notes, LOCK_EX);
    // Example line: "64769 1234 b1700000000.5 /home/u/.book.xlsx.tmpAb12Cd".
    const QByteArray line = QByteArray::number(quint64(created.st_dev)) + ' ' +
                            QByteArray::number(quint64(created.st_ino)) + ' ' + proof + ' ' + path + '\n';
    // A line cut short names no file of its inode: the cleaner passes it by.
    [[maybe_unused]] const ssize_t written = ::write(notes, line.constData(), line.size());
    ::close(notes);
}

// A new file `stem` + six random letters, created with `mode` (less the umask), locked while its
// descriptor is open, so that clearLeftovers() knows it is in use, and noted in `record`; -1 when the
// folder takes no file.
int createLocked(const QString& stem, mode_t mode, QString& name, const QString& record) {
    // 62 letters, matching bounded(62).
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Up to 100 names are tried; EEXIST means another file has the name, while any other error
    // ends the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem;
        for (int i = 0; i < 6; ++i)
            name += QChar(letters[QRandomGenerator::global()->bounded(62)]);
        const QByteArray encoded = QFile::encodeName(name);
        // O_EXCL makes the descriptor a file this call created.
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
        // After locking, the name must still lead to the same inode; if a cleaner removed it in
        // between, this file is closed and a new name tried.
        if (::fstat(fd, &opened) == 0 && ::stat(encoded.constData(), &named) == 0 &&
            opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
            noteCreated(record, name, fd);
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// Taken: the lock is ours. HeldByWriter: another descriptor holds it. Refused: any other failure,
// or the file did not match its note.
enum class Lock { Taken, HeldByWriter, Refused };

Lock tryLock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    return errno == EWOULDBLOCK ? Lock::HeldByWriter : Lock::Refused;
}

// Removes the file at `path` if it is still the one noted (device, inode and `proof`) and no live
// writer holds it; a note without a proof (an older writer's) removes nothing. Returns whether a live
// writer holds it.
bool removeUnlessHeld(const QByteArray& path, dev_t device, ino_t inode, const QByteArray& proof) {
    // O_NOFOLLOW refuses a symbolic link at the path and O_NONBLOCK keeps a special file from
    // hanging the open; both are rejected below.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    struct stat named {};
    // Only a regular file of the effective user, on the noted device and inode, may be locked and
    // removed.
    const bool noted = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
                       opened.st_dev == device && opened.st_ino == inode;
    const Lock lock = noted ? tryLock(fd) : Lock::Refused;
    // The lstat check after locking makes sure the path was not swapped for another file since it
    // was opened.
    if (lock == Lock::Taken && provesCreated(fd, proof) && ::lstat(path.constData(), &named) == 0 &&
        named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
        ::unlink(path.constData());
    ::close(fd);
    // True only while another writer holds the lock, so only such notes are kept.
    return lock == Lock::HeldByWriter;
}

// The workbook written straight into the temporary's descriptor, so that no file but ours is made.
struct TargetFile {
    // The temporary's descriptor, owned and closed by writeZip, not by this source.
    int fd;
    zip_error_t error;
};

// libzip write source over the temporary's descriptor. BEGIN_WRITE and ROLLBACK_WRITE empty the
// file and rewind, and STAT reports an empty archive. REMOVE does nothing: the temporary is
// removed by writeZip's fail.
zip_int64_t writeTarget(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* target = static_cast<TargetFile*>(state);
    const auto failed = [&](int code) {
        zip_error_set(&target->error, code, errno);
        return zip_int64_t(-1);
    };
    switch (command) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_REMOVE:
    case ZIP_SOURCE_READ: // a new archive: nothing to read
        return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
        return ::ftruncate(target->fd, 0) == 0 && ::lseek(target->fd, 0, SEEK_SET) == 0
                   ? 0
                   : failed(ZIP_ER_WRITE);
    case ZIP_SOURCE_WRITE: {
        const ssize_t written = ::write(target->fd, data, std::min<zip_uint64_t>(length, INT_MAX));
        return written < 0 ? failed(ZIP_ER_WRITE) : written;
    }
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_SEEK_WRITE: {
        // Null when libzip passed arguments of the wrong size; the error is then set already.
        const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &target->error);
        if (!args)
            return -1;
        return ::lseek(target->fd, args->offset, args->whence) < 0 ? failed(ZIP_ER_SEEK) : 0;
    }
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_TELL_WRITE: {
        const off_t at = ::lseek(target->fd, 0, SEEK_CUR);
        return at < 0 ? failed(ZIP_ER_TELL) : at;
    }
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = 0;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&target->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&target->error);
        delete target;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE,
            ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    default:
        zip_error_set(&target->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A part held in memory becomes a buffer source. A spooled part gets a function source whose state
// it then owns; if creation fails, the state is freed here.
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

// Rewrites the record with only the notes whose files a live writer still holds, after removing
// the other noted files that still prove to be the same. The exclusive lock waits for any note
// being appended. After a save's rename, the noted temporary path no longer exists, so its note is
// dropped.
void clearLeftovers(const QString& record) {
    const int fd = ::open(QFile::encodeName(record).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ::flock(fd, LOCK_EX);
    QByteArray text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, got);
    QByteArray kept; // the files of writers still at work
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        bool deviceOk = false, inodeOk = false;
        // Fewer than three fields leaves device and inode unparsed, so the line is dropped; that
        // covers the empty piece after the final newline.
        const auto device = fields.size() >= 3 ? fields[0].toULongLong(&deviceOk) : 0;
        const auto inode = fields.size() >= 3 ? fields[1].toULongLong(&inodeOk) : 0;
        // An older writer's note has its (absolute) path where the proof stands.
        const QByteArray proof = fields.value(2).startsWith('/') ? QByteArray() : fields.value(2);
        // The path starts after device, inode and proof and their spaces, so paths with spaces
        // survive. Example: "64769 1234 b17.5 /tmp/a b" skips 5 + 4 + 2 = 11, plus 5 + 1 for the
        // proof, leaving "/tmp/a b".
        const qsizetype skipped = fields[0].size() + fields.value(1).size() + 2;
        const QByteArray path = line.mid(proof.isEmpty() ? skipped : skipped + proof.size() + 1);
        if (deviceOk && inodeOk && removeUnlessHeld(path, dev_t(device), ino_t(inode), proof))
            kept += line + '\n';
    }
    // The record is emptied, then rewritten from offset 0.
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, kept.constData(), kept.size(), 0) != kept.size())
        ::ftruncate(fd, 0); // a list cut short could name another file
    ::close(fd);
}

// The spool file is created under the name ".spool-" plus six letters in folder, mode 0600, and
// lock_ is both its lock and its write descriptor. On any failure, failed_ is set and no thread
// starts; finish reports it.
PartSpool::PartSpool(const QString& folder, const QString& record)
    : lock_(createLocked(QDir(folder).filePath(".spool-"), 0600, fileName_, record)),
      deflater_(new z_stream{}) {
    // Fast packing: level 1, raw deflate as a zip file holds it.
    failed_ = lock_ < 0 || deflateInit2(deflater_.get(), 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK;
    // An empty file name tells the destructor there is nothing to remove and tells finish that the
    // folder took no file.
    if (lock_ < 0)
        fileName_.clear();
    if (failed_) {
        deflater_.reset();
        return;
    }
    crc_ = static_cast<quint32>(crc32(0, nullptr, 0));
    // 256 KiB output buffer for deflate.
    packed_.resize(1 << 18);
    try {
        // The thread starts last, once every field it reads is set.
        packer_ = std::thread([this] { packHanded(); });
    } catch (const std::system_error&) {
        failed_ = true; // reported by finish
    }
}

// The packer is joined before the deflater is ended and the members it uses are destroyed.
PartSpool::~PartSpool() {
    endPacking();
    if (deflater_)
        deflateEnd(deflater_.get());
    if (!fileName_.isEmpty())
        QFile::remove(fileName_);
    if (lock_ >= 0)
        ::close(lock_);
}

// One-slot handoff: waits until the packer has taken the previous piece, then swaps, so the bytes
// move without a copy. If the spool has failed or has no thread, the piece is dropped, though
// size_ still counts it. The caller's string is always left empty.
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

// Runs on the packer thread. Because the wait checks holdsPiece_ first, a piece handed before
// ending_ is still packed before the thread returns. The CRC covers every piece, even after a
// failure.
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

// Does nothing when no thread was started or it is already joined.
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

// With Z_NO_FLUSH, deflate is called again while it fills the whole output buffer, since more
// output may be pending. With Z_FINISH, it is called until it stops returning Z_OK. Each output
// block is written out in full, retrying short writes; a write that returns 0 or less marks the
// spool failed.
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
    // Finishing counts as success only when deflate reached Z_STREAM_END.
    failed_ = failed_ || result == Z_STREAM_ERROR || (flush == Z_FINISH && result != Z_STREAM_END);
}

// Stops the packer, flushes the deflate stream and frees the buffers; swapping with an empty
// string releases their memory. An empty file name means the spool file could not be made, so the
// folder is blamed rather than the disk.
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
              const std::function<void(double)>& progress, const QString& record) {
    const QFileInfo target(path);
    // The temporary has the workbook's mode from its first byte.
    QString temporary;
    // The descriptor stays open and locked until Unlock closes it on return or throw, so
    // clearLeftovers keeps the temporary while the save runs.
    const int lock = createLocked(target.absoluteDir().filePath("." + target.fileName() + ".tmp"),
                                  privateFile ? 0600 : 0666, temporary, record);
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
    // Owned by the source once it exists; freed by hand only if creation fails.
    auto* state = new TargetFile{lock, {}};
    zip_error_init(&state->error);
    zip_source_t* written = zip_source_function_create(writeTarget, state, nullptr);
    if (!written) {
        zip_error_fini(&state->error);
        delete state;
        fail(kFolderNotWritable);
    }
    zip_t* archive = zip_open_from_source(written, ZIP_TRUNCATE, nullptr);
    if (!archive) {
        // The archive did not take the source, so it is freed here.
        zip_source_free(written);
        fail(kFolderNotWritable);
    }
    for (const ZipEntry& entry : entries) {
        zip_source_t* source = sourceOf(archive, entry);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        // Spooled parts are marked deflate to match what readSpool reports. Once added, a source
        // belongs to the archive, so it is freed only when adding failed.
        if (index < 0 || (entry.spool && zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 0) != 0)) {
            if (index < 0)
                zip_source_free(source);
            const std::string reason = zip_strerror(archive);
            zip_discard(archive);
            fail(reason);
        }
    }
    // Reports progress in steps of 1%; the std::function is passed as the callback's state and
    // lives until this call returns.
    if (progress)
        zip_register_progress_callback_with_state(
            archive, 0.01,
            [](zip_t*, double done, void* state) {
                (*static_cast<const std::function<void(double)>*>(state))(done);
            },
            nullptr, const_cast<std::function<void(double)>*>(&progress));
    // The parts are read, packed and written only here.
    if (zip_close(archive) != 0) {
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        fail(reason);
    }
    // Renamed while still locked; the descriptor is closed afterwards by Unlock.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        fail("文件可能正在被其他程序使用");
}

} // namespace zv::excel
