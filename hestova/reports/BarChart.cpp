/*
 * Draws a bar chart from a bound dataset, either on the widget or on an offscreen image. bind
 * stores the dataset and the two field names, and connects reload to the dataset's rowsReset.
 * reload rebuilds bars_ from every row and asks for a repaint. paint, shared by paintEvent and
 * toImage, lays out the following in order: a bold title, a legend swatch at the right, a value
 * axis rounded out to whole steps with grid lines and tick texts, and the bars with their values
 * above and labels below. Value and label texts are thinned out when they would overlap.
 */
#include "BarChart.h"

#include "text/format_float.h"

#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace hestova::reports {
namespace {

constexpr int kMargin = 10;

// Rounds to a whole number and groups thousands: 1234.6 gives "1,235".
QString weightText(double value) {
    return QString::fromStdString(zv::formatFloat("#,##0", zv::Decimal::fromInt(std::llround(value))));
}

// Whole-number axis steps of 1, 2 or 5 times a power of ten, about five of them over the range.
double axisStep(double range) {
    // Example: a range of 730 gives raw 146 and magnitude 100. Factor 1 gives 100, which is below
    // 146, so factor 2 gives the step 200. The floor of 1.0 means an empty or all-zero chart gets
    // a step of 1.
    const double raw = std::max(range / 5, 1.0);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * magnitude >= raw)
            return factor * magnitude;
    // Reached when raw lies above five times its magnitude: raw 700 gives a step of 1000.
    return 10 * magnitude;
}

// Every `step`-th item fits when each needs `width` pixels of a slot `slot` wide.
int everyNth(int width, double slot) {
    // Example: text 50 px wide in 20 px slots gives ceil(2.5) = 3, so every third item is drawn.
    // Slots narrower than one pixel count as one.
    return std::max(1, static_cast<int>(std::ceil(width / std::max(slot, 1.0))));
}

} // namespace

BarChart::BarChart(QWidget* parent) : QWidget(parent) {
    setMinimumSize(300, 200);
}

void BarChart::setTitle(const QString& title) {
    title_ = title;
    update();
}

void BarChart::setSeriesTitle(const QString& title) {
    seriesTitle_ = title;
    update();
}

void BarChart::bind(zv::data::Dataset& dataset, const QString& labelField, const QString& valueField) {
    dataset_ = &dataset;
    labelField_ = labelField;
    valueField_ = valueField;
    // The connection handle is kept in rowsReset_. Each rowsReset of the dataset makes the chart
    // read all of its rows again.
    rowsReset_ = dataset.rowsReset.connect([this] { reload(); });
    reload();
}

void BarChart::reload() {
    bars_.clear();
    // An unbound or inactive dataset gives no bars. A missing label or value field stops the loop
    // before its first row, which also gives no bars.
    if (dataset_ && dataset_->active()) {
        const auto label = dataset_->fieldIndex(labelField_.toStdString());
        const auto value = dataset_->fieldIndex(valueField_.toStdString());
        for (int row = 0; label && value && row < dataset_->recordCount(); ++row) {
            // A value that does not convert to a decimal becomes a 0 bar; a decimal reaches double
            // through its string.
            const auto number = dataset_->valueAt(row, *value).toDecimal();
            bars_.push_back({QString::fromStdString(dataset_->valueAt(row, *label).toText()),
                             number ? QString::fromStdString(number->toString()).toDouble() : 0.0});
        }
    }
    update();
}

QImage BarChart::toImage() const {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, image.rect());
    return image;
}

bool BarChart::saveBitmap(const QString& path) const {
    QSaveFile file(path);
    // Each step runs only if the previous one succeeded, so commit, and with it the rename over
    // the target, happens only after a complete BMP was written.
    return file.open(QIODevice::WriteOnly) && toImage().save(&file, "BMP") && file.commit();
}

void BarChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    paint(painter, rect());
}

void BarChart::paint(QPainter& painter, const QRect& area) const {
    painter.setPen(Qt::black);
    QFont titleFont = font();
    titleFont.setBold(true);
    painter.setFont(titleFont);
    const int titleHeight = QFontMetrics(titleFont).height();
    painter.drawText(QRect(area.left(), area.top() + kMargin, area.width(), titleHeight), Qt::AlignCenter,
                     title_);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.height();

    // The legend at the right.
    const int legendWidth = 12 + 6 + metrics.horizontalAdvance(seriesTitle_) + kMargin;
    const int legendTop = area.top() + kMargin + titleHeight + kMargin;
    const QRect swatch(area.right() - legendWidth, legendTop + (lineHeight - 12) / 2, 12, 12);
    painter.fillRect(swatch, QColor(kBarColor));
    painter.drawRect(swatch);
    painter.drawText(swatch.right() + 6, legendTop, legendWidth, lineHeight, Qt::AlignLeft | Qt::AlignVCenter,
                     seriesTitle_);

    // The value axis from the lowest to the highest value, zero included.
    double low = 0;
    double high = 0;
    for (const Bar& bar : bars_) {
        low = std::min(low, bar.value);
        high = std::max(high, bar.value);
    }
    const double step = axisStep(high - low);
    // Both ends are rounded outwards to multiples of the step. Values from −70 to 830 give step
    // 200, low −200 and high 1000. The max keeps high above low when all values are zero, so yOf
    // never divides by zero.
    low = std::floor(low / step) * step;
    high = std::max(std::ceil(high / step) * step, low + step);
    int tickWidth = 0;
    for (double tick = low; tick <= high; tick += step)
        tickWidth = std::max(tickWidth, metrics.horizontalAdvance(weightText(tick)));

    // The plot area starts right of the tick texts, ends left of the legend and leaves a line at
    // the bottom for the bar labels.
    const QRect plot(QPoint(area.left() + kMargin + tickWidth + 6, legendTop + lineHeight),
                     QPoint(area.right() - legendWidth - kMargin, area.bottom() - kMargin - lineHeight - 4));
    // With too little room, only the title and legend are drawn.
    if (plot.width() < 2 || plot.height() < 2)
        return;
    const auto yOf = [&](double value) {
        // Maps low to the plot's bottom edge and high to its top edge, linearly in between.
        return plot.bottom() - static_cast<int>(std::lround((value - low) / (high - low) * plot.height()));
    };

    painter.setPen(QColor(220, 220, 220));
    for (double tick = low; tick <= high; tick += step)
        painter.drawLine(plot.left(), yOf(tick), plot.right(), yOf(tick));
    painter.setPen(Qt::black);
    for (double tick = low; tick <= high; tick += step)
        painter.drawText(QRect(area.left() + kMargin, yOf(tick) - lineHeight / 2, tickWidth, lineHeight),
                         Qt::AlignRight | Qt::AlignVCenter, weightText(tick));
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    // The zero line, which lies inside the axis because low ≤ 0 ≤ high.
    painter.drawLine(plot.left(), yOf(0), plot.right(), yOf(0));
    if (bars_.empty())
        return;

    // Each bar gets an equal slot and is drawn at 60% of its width, but at least 1 px.
    const double slot = static_cast<double>(plot.width()) / bars_.size();
    const int barWidth = std::max(1, static_cast<int>(slot * 0.6));
    int labelWidth = 0;
    int markWidth = 0;
    for (const Bar& bar : bars_) {
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(bar.label));
        markWidth = std::max(markWidth, metrics.horizontalAdvance(weightText(bar.value)));
    }
    const int labelEvery = everyNth(labelWidth + 6, slot);
    const int markEvery = everyNth(markWidth + 4, slot);
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        const int centre = plot.left() + static_cast<int>((i + 0.5) * slot);
        // Positive bars run from the zero line up and negative bars down from it, so top is never
        // below bottom.
        const int top = yOf(std::max(bars_[i].value, 0.0));
        const int bottom = yOf(std::min(bars_[i].value, 0.0));
        painter.fillRect(centre - barWidth / 2, top, barWidth, bottom - top, QColor(kBarColor));
        // The value text sits above the bar's top; for a negative bar, that is the zero line.
        if (i % markEvery == 0)
            painter.drawText(QRect(centre - markWidth, top - lineHeight - 2, 2 * markWidth, lineHeight),
                             Qt::AlignCenter, weightText(bars_[i].value));
        if (i % labelEvery == 0)
            painter.drawText(QRect(centre - labelWidth, plot.bottom() + 4, 2 * labelWidth, lineHeight),
                             Qt::AlignCenter, bars_[i].label);
    }
}

} // namespace hestova::reports
