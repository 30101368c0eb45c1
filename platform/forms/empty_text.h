#pragma once

#include <QString>

class QAbstractItemView;

namespace zv::forms {

// A text the view shows while its model has no rows ("" shows none).
void setEmptyText(QAbstractItemView* view, const QString& text);
QString emptyText(const QAbstractItemView* view);

} // namespace zv::forms
