/*
 * Burns a time line and a caption into a JPEG snapshot in place. The file is decoded, painted on
 * in white with stampFont, and encoded back over the same path.
 */
#include "PhotoStamp.h"

#include "devices/jpeg_codec.h"

#include <QPainter>

namespace hestova {

QFont stampFont() {
    QFont font;
    // "宋体 " names SimSun; Song-style faces first, then the CJK fonts the system installs.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(24); // 18 points at 96 dots per inch
    return font;
}

void stampPhoto(const std::filesystem::path& path, const QString& caption, const QString& timeText) {
    std::error_code error;
    // The error_code overload means a path that cannot be checked does not throw; it is treated
    // like a missing file.
    if (!std::filesystem::exists(path, error))
        return;
    // Converting to 32-bit RGB gives QPainter a format it can draw on, whatever the JPEG decodes
    // to.
    QImage picture = zv::readJpegFile(path).convertToFormat(QImage::Format_RGB32);
    {
        // The painter ends with this scope before the image is written, so the text is in the
        // saved pixels.
        QPainter painter(&picture);
        painter.setFont(stampFont());
        painter.setPen(Qt::white);
        painter.setBrush(Qt::NoBrush);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
        painter.drawText(QRect(10, 10, picture.width(), picture.height()), flags, timeText);
        painter.drawText(QRect(10, picture.height() - 30, picture.width(), picture.height()), flags, caption);
    }
    zv::writeJpegFile(picture, path);
}

} // namespace hestova
