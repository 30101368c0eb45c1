#pragma once

#include "TableListWindow.h"

class QPushButton;

// 数据备份: the checked tables into one new workbook, a sheet each.
class TfmDataExport : public hestova::exchange::TableListWindow {
    Q_OBJECT

public:
    explicit TfmDataExport(QWidget* owner = nullptr);

    QPushButton* bbnExport;

public slots:
    void bbnExportClick();
};
