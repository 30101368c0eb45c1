#include "crafted_zip.h"

#include <QFile>
#include <QtEndian>
#include <stdexcept>

namespace zv::excel::testing {
namespace {

// Sets the unpacked size in the headers with this signature that name the part; a header keeps the
// size at `sizeOffset`, the name's 16-bit length at `nameLengthOffset` and the name at `nameOffset`.
int patchHeaders(QByteArray& zip, const QByteArray& signature, int sizeOffset, int nameLengthOffset,
                 int nameOffset, const QByteArray& name, quint32 statedSize) {
    int patched = 0;
    for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
        const auto* header = reinterpret_cast<const uchar*>(zip.constData() + at);
        const quint16 nameLength = qFromLittleEndian<quint16>(header + nameLengthOffset);
        if (zip.mid(at + nameOffset, nameLength) != name)
            continue;
        qToLittleEndian<quint32>(statedSize, reinterpret_cast<uchar*>(zip.data() + at + sizeOffset));
        ++patched;
    }
    return patched;
}

} // namespace

void writeZipStating(const QString& path, const std::vector<ZipEntry>& entries, const QString& name,
                     quint32 statedSize) {
    writeZip(path, entries, false);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot reopen " + path.toStdString());
    QByteArray zip = file.readAll();
    const QByteArray utf8 = name.toUtf8();
    const int local = patchHeaders(zip, QByteArray("PK\x03\x04", 4), 22, 26, 30, utf8, statedSize);
    const int central = patchHeaders(zip, QByteArray("PK\x01\x02", 4), 24, 28, 46, utf8, statedSize);
    if (local != 1 || central != 1)
        throw std::runtime_error("no single part " + name.toStdString() + " in " + path.toStdString());
    file.seek(0);
    file.write(zip);
}

} // namespace zv::excel::testing
