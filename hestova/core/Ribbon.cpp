/*
 * Builds the main window's ribbon from the static tables: a tab per tab name, then for each action
 * row its bar (made on first use, on the row's tab) and a QAction in that bar's tool bar. Bars and
 * actions are keyed by lower-cased name, so lookups ignore case, and triggering an action emits
 * its row.
 */
#include "Ribbon.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace hestova {
namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

Ribbon::Ribbon(QWidget* parent) : QTabWidget(parent) {
    setObjectName("dxRibbon1");
    QHash<QString, QWidget*> tabs;
    for (std::string_view name : ribbonTabs()) {
        auto* tab = new QWidget;
        auto* layout = new QHBoxLayout(tab);
        layout->setContentsMargins(4, 4, 4, 4);
        // The stretch stays last: addBar inserts each bar at count() - 1, just before it, so bars
        // sit at the left in table order.
        layout->addStretch();
        tabs.insert(qs(name), tab);
        addTab(tab, qs(name));
    }
    for (const RibbonAction& spec : ribbonActions()) {
        QWidget* group = bar(qs(spec.bar));
        // Only the first row naming a bar creates it, on that row's tab; later rows join that bar
        // whatever tab they name.
        if (!group)
            group = addBar(tabs.value(qs(spec.tab)), spec);
        auto* act = new QAction(qs(spec.shownCaption()), this);
        act->setObjectName(qs(spec.name));
        act->setToolTip(qs(spec.caption));
        act->setVisible(!spec.has(Hidden));
        act->setEnabled(!spec.has(NoHandler));
        connect(act, &QAction::triggered, this, [this, &spec] { emit triggered(spec); });
        group->findChild<QToolBar*>()->addAction(act);
        actionsByName_.insert(qs(spec.name).toLower(), act);
    }
    for (const ModuleAlias& alias : moduleAliases())
        actionsByName_.insert(("act" + qs(alias.module)).toLower(), action(qs(alias.action)));
}

QWidget* Ribbon::addBar(QWidget* tab, const RibbonAction& first) {
    auto* group = new QFrame(tab);
    group->setFrameShape(QFrame::StyledPanel);
    group->setObjectName(qs(first.bar));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* buttons = new QToolBar(group);
    buttons->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(buttons);
    auto* caption = new QLabel(qs(first.group), group);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    group->setVisible(!isHiddenGroup(first.bar));
    auto* tabLayout = static_cast<QHBoxLayout*>(tab->layout());
    tabLayout->insertWidget(tabLayout->count() - 1, group);
    barsByName_.insert(qs(first.bar).toLower(), group);
    return group;
}

QAction* Ribbon::action(const QString& name) const {
    return actionsByName_.value(name.toLower());
}

QWidget* Ribbon::bar(const QString& name) const {
    return barsByName_.value(name.toLower());
}

} // namespace hestova
