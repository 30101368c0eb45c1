#pragma once

// Tests check workbooks with openpyxl, an independent reader (python3-openpyxl).

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace zv::excel::testing {

// What openpyxl reads from the file (see tests/xlsx_dump.py): {"sheets": [{"name", "cells": {"A1":
// {"type", "value", "format", "size", "bold", "borders", "align", "fill"}}, "heights", "widths",
// "merges", "orientation", "fitToPage", "fitToWidth", "fitToHeight"}]}.
QJsonObject openpyxlDump(const QString& path);
// The sheet of that name in a dump, empty when there is none.
QJsonObject dumpedSheet(const QJsonObject& dump, const QString& name);
// Changes cells of a workbook with openpyxl and saves it: each edit is "sheet!A1=value", the value
// read as JSON where it is JSON (numbers, null, "quoted text") and as text otherwise; "-sheet" deletes
// the sheet.
void openpyxlEdit(const QString& path, const QStringList& edits);
// Writes the template workbook of tests/xlsx_make.py with openpyxl.
void openpyxlMakeTemplate(const QString& path);
// Adds to every worksheet the namespaced markup that Excel writes (tests/xlsx_excel_markup.py).
void addExcelMarkup(const QString& path);
// Writes a crafted copy of a workbook (tests/xlsx_bombs.py): the arguments give the kind and its
// figures, such as {"padded", "xl/worksheets/sheet1.xml", "1024", "4096"}.
void craftWorkbook(const QString& source, const QString& target, const QStringList& arguments);

} // namespace zv::excel::testing
