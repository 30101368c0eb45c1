#include "HelpActions.h"

#include "TfmWait.h"

#include <QAction>
#include <QWidget>

namespace hestova {

void addHelpActions(QWidget* window, const QString& area, const QString& topic) {
    auto topicOf = [window, topic] {
        return topic.isEmpty() ? window->windowTitle() : topic;
    };
    auto* help = new QAction(window);
    help->setObjectName("CHMHelp");
    help->setShortcut(Qt::Key_F1);
    QObject::connect(help, &QAction::triggered, window,
                     [area, topicOf] { fmWait->ShowChmHelp("/" + area + "/" + topicOf()); });
    auto* video = new QAction(window);
    video->setObjectName("VideoHelp");
    video->setShortcut(Qt::Key_F2);
    QObject::connect(video, &QAction::triggered, window, [topicOf] { fmWait->ShowVideoHelp(topicOf()); });
    window->addActions({help, video});
}

} // namespace hestova
