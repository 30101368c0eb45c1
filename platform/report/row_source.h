// The rows a report prints: column names and the text of every value.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace zv::report {

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    // Index of a column by name (letter case ignored), -1 when there is none.
    virtual int columnIndex(const QString& name) const = 0;
    virtual QString text(int row, int column) const = 0;
};

// Rows held in memory.
class RowTable : public RowSource {
public:
    RowTable(QStringList columns, std::vector<QStringList> rows);

    int rowCount() const override { return static_cast<int>(rows_.size()); }
    int columnIndex(const QString& name) const override;
    QString text(int row, int column) const override;

private:
    QStringList columns_;
    std::vector<QStringList> rows_;
};

} // namespace zv::report
