/*
 * Turns a template into finished pages. Each template page starts a new output page, and its bands
 * go one below another: a title band once, a data band once per row, and a summary band once.
 * Placing copies each object, shifts it from band to paper coordinates and, for text, replaces
 * field references with the row's values. A y cursor holds the next free position, and a band that
 * does not fit starts another output page of the same size.
 */
#include "report/prepared_report.h"

#include "decimal/decimal.h"
#include "text/format_float.h"

#include <QRegularExpression>

namespace zv::report {
namespace {

// Texts without a format, and values that Decimal cannot parse, come back unchanged.
QString formatValue(const QString& value, const QString& format) {
    if (format.isEmpty())
        return value;
    const auto number = Decimal::parse(value.toStdString());
    if (!number)
        return value;
    return QString::fromStdString(formatFloat(format.toStdString(), *number));
}

class Layout {
public:
    Layout(const QString& datasetName, const RowSource* rows) : datasetName_(datasetName), rows_(rows) {}

    PreparedReport run(const ReportTemplate& report) {
        for (const PageTemplate& page : report.pages)
            layOutPage(page);
        return std::move(result_);
    }

private:
    void layOutPage(const PageTemplate& page) {
        page_ = &page;
        newPage();
        const int rowCount = rows_ ? rows_->rowCount() : 0;
        for (const Band& band : page.bands) {
            switch (band.kind) {
            case BandKind::Title:
                // A title with no rows gets row -1, so its field references come out as empty
                // text.
                place(band, rowCount > 0 ? 0 : -1);
                break;
            case BandKind::Data:
                for (int row = 0; row < rowCount; ++row)
                    place(band, row);
                break;
            case BandKind::Summary:
                // Summary fields show the last row's values; with no rows, rowCount - 1 is -1 and
                // they come out empty.
                place(band, rowCount - 1);
                break;
            }
        }
    }

    void newPage() {
        result_.pages.push_back({page_->size, {}});
        y_ = page_->margins.top();
    }

    // Puts the band below the previous one, on a new page when it does not fit (a band taller
    // than a whole page is cut at the page's bottom margin).
    void place(const Band& band, int row) {
        const double bottom = page_->size.height() - page_->margins.bottom();
        // The second condition prevents endless breaks: a band that is too tall for a fresh page
        // is placed on the current page anyway.
        if (y_ + band.height > bottom && y_ > page_->margins.top())
            newPage();
        const QPointF origin(page_->margins.left(), y_);
        auto& objects = result_.pages.back().objects;
        for (const ReportObject& object : band.objects)
            objects.push_back(std::visit([&](const auto& o) { return placed(o, origin, row); }, object));
        y_ += band.height;
    }

    ReportObject placed(TextObject text, QPointF origin, int row) {
        text.rect.translate(origin);
        text.text = resolveFields(text.text, text.format, datasetName_, rows_, row, result_.unresolved);
        return text;
    }

    ReportObject placed(LineObject line, QPointF origin, int) {
        line.from += origin;
        line.to += origin;
        return line;
    }

    ReportObject placed(PictureObject picture, QPointF origin, int) {
        picture.rect.translate(origin);
        return picture;
    }

    QString datasetName_;
    const RowSource* rows_;
    const PageTemplate* page_ = nullptr;
    double y_ = 0;
    PreparedReport result_;
};

} // namespace

QString resolveFields(const QString& text, const QString& format, const QString& datasetName,
                      const RowSource* rows, int row, QStringList& unresolved) {
    // Matches [dataset.column]. The column is either quoted (capture 2, kept as it is, may contain
    // dots) or bare (capture 3, trimmed); capture 1 is the dataset, e.g. [Orders.Total] or
    // [Orders."Unit price"].
    static const QRegularExpression reference(
        QString::fromLatin1(R"re(\[([^\[\]."]+)\.(?:"([^"]+)"|([^\[\]".]+))\])re"));
    QString result;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Text between matches is copied unchanged, and `from` marks the end of the last match.
        result += QStringView(text).mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        const QString dataset = match.captured(1).trimmed();
        const QString column = match.hasCaptured(2) ? match.captured(2) : match.captured(3).trimmed();
        // A missing row source, another dataset or an unknown column counts as unresolved. Each
        // reference text is listed only once, however often it occurs.
        const int index =
            rows && dataset.compare(datasetName, Qt::CaseInsensitive) == 0 ? rows->columnIndex(column) : -1;
        if (index < 0) {
            if (!unresolved.contains(match.captured(0)))
                unresolved.append(match.captured(0));
            continue;
        }
        // A resolved reference with row -1 yields empty text but is not listed as unresolved.
        if (row >= 0)
            result += formatValue(rows->text(row, index), format);
    }
    result += QStringView(text).mid(from);
    return result;
}

PreparedReport layOut(const ReportTemplate& report, const QString& datasetName, const RowSource* rows) {
    return Layout(datasetName, rows).run(report);
}

} // namespace zv::report
