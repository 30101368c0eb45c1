/*
 * Draws every test-pattern frame on demand. Seven colour bars drift right across the top two
 * thirds, and an orange box slides along the dark lower band above the current date and time (to
 * the millisecond) and the channel label. Motion comes from clock_, which the constructor starts,
 * so frames change with elapsed time, not with the number of calls.
 */
#include "devices/test_pattern_source.h"

#include <QDateTime>
#include <QFont>
#include <QPainter>

namespace zv {

TestPatternSource::TestPatternSource(int channel) : channel_(channel) {
    clock_.start();
}

QImage TestPatternSource::render() const {
    static const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    constexpr int barCount = static_cast<int>(std::size(bars));
    const qint64 ms = clock_.elapsed();

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const int barWidth = (width + barCount - 1) / barCount;
    // The offset moves one pixel every 20 ms and wraps after a full cycle of bars (7 × 92 = 644
    // pixels). Drawing bars -1 to barCount covers the gaps at both edges.
    const int shift = static_cast<int>(ms / 20 % (barWidth * barCount)); // the bars drift to the right
    for (int i = -1; i <= barCount; ++i) {
        // The colour index steps back by one each time a whole bar width has drifted; the double
        // modulo keeps it non-negative.
        const int colour = ((i - shift / barWidth) % barCount + barCount) % barCount;
        painter.fillRect(i * barWidth + shift % barWidth, 0, barWidth, height * 2 / 3, bars[colour]);
    }
    painter.fillRect(0, height * 2 / 3, width, height / 3, QColor(20, 20, 40));
    // The box moves one pixel every 10 ms over 0..579, so all 60 pixels of it stay inside the
    // 640-pixel width.
    const int box = static_cast<int>(ms / 10 % (width - 60));
    painter.fillRect(box, height * 2 / 3 + 10, 60, 30, QColor(240, 120, 0));

    QFont font;
    font.setPixelSize(36);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, height * 2 / 3 + 50, width, 50), Qt::AlignCenter,
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
    painter.drawText(QRect(0, height * 2 / 3 + 100, width, 50), Qt::AlignCenter,
                     QStringLiteral("CH%1 TEST").arg(channel_ + 1));
    return image;
}

} // namespace zv
