#pragma once

#include "data/dataset.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <vector>

namespace hestova::reports {

// A bar chart fed from a dataset: one bar per row in row order, labelled with one field and as high
// as another, its value marked on it. It reads the rows again whenever the dataset's rows change.
class BarChart : public QWidget {
    Q_OBJECT

public:
    struct Bar {
        QString label;
        double value;
    };

    explicit BarChart(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSeriesTitle(const QString& title);
    void bind(zv::data::Dataset& dataset, const QString& labelField, const QString& valueField);

    const std::vector<Bar>& bars() const { return bars_; }
    // The whole chart drawn on a white image of the chart's size.
    QImage toImage() const;
    // Writes toImage() as a BMP file through a temporary file renamed into place; false on failure.
    bool saveBitmap(const QString& path) const;

    static constexpr QRgb kBarColor = qRgb(220, 40, 40);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();
    void paint(QPainter& painter, const QRect& area) const;

    QString title_;
    QString seriesTitle_;
    zv::data::Dataset* dataset_ = nullptr;
    QString labelField_;
    QString valueField_;
    zv::data::Subscription rowsReset_;
    std::vector<Bar> bars_;
};

} // namespace hestova::reports
