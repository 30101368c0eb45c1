#include "HelpActions.h"

#include "TfmWait.h"

#include <QAction>
#include <QWidget>

namespace hestova {

void addHelpActions(QWidget* window, const QString& area) {
    auto* help = new QAction(window);
    help->setObjectName("CHMHelp");
    help->setShortcut(Qt::Key_F1);
    QObject::connect(help, &QAction::triggered, window,
                     [window, area] { fmWait->ShowChmHelp("/" + area + "/" + window->windowTitle()); });
    auto* video = new QAction(window);
    video->setObjectName("VideoHelp");
    video->setShortcut(Qt::Key_F2);
    QObject::connect(video, &QAction::triggered, window,
                     [window] { fmWait->ShowVideoHelp(window->windowTitle()); });
    window->addActions({help, video});
}

} // namespace hestova
