#pragma once

#include "RibbonActions.h"

#include <QHash>
#include <QTabWidget>

class QAction;

namespace hestova {

// The main window's ribbon: one tab per ribbon tab, one bar (a captioned tool bar) per group,
// one action per row of the action table. Actions and bars are found by name without regard to
// letter case.
class Ribbon : public QTabWidget {
    Q_OBJECT

public:
    explicit Ribbon(QWidget* parent = nullptr);

    // By action name, or by "act" + module name for the modules of another action.
    QAction* action(const QString& name) const;
    QWidget* bar(const QString& name) const;

signals:
    void triggered(const hestova::RibbonAction& action);

private:
    QWidget* addBar(QWidget* tab, const RibbonAction& first);

    QHash<QString, QAction*> actionsByName_;
    QHash<QString, QWidget*> barsByName_;
};

} // namespace hestova
