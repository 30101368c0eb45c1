/*
 * Attaches keyboard help to a window: F1 opens a topic under an area path and F2 opens video help.
 * Each falls back to the window's title when no topic is given.
 */
#include "HelpActions.h"

#include "TfmWait.h"

#include <QAction>
#include <QWidget>

namespace hestova {

namespace {

QString topicOf(const QWidget* window, const QString& topic) {
    return topic.isEmpty() ? window->windowTitle() : topic;
}

} // namespace

void addChmHelpAction(QWidget* window, const QString& area, const QString& topic) {
    auto* help = new QAction(window);
    help->setObjectName("CHMHelp");
    help->setShortcut(Qt::Key_F1);
    // The topic is resolved when the key is pressed, so a caption set after the action was added
    // is still used.
    QObject::connect(help, &QAction::triggered, window, [window, area, topic] {
        fmWait->ShowChmHelp("/" + area + "/" + topicOf(window, topic));
    });
    window->addAction(help);
}

void addHelpActions(QWidget* window, const QString& area, const QString& topic) {
    addChmHelpAction(window, area, topic);
    auto* video = new QAction(window);
    video->setObjectName("VideoHelp");
    video->setShortcut(Qt::Key_F2);
    QObject::connect(video, &QAction::triggered, window,
                     [window, topic] { fmWait->ShowVideoHelp(topicOf(window, topic)); });
    window->addAction(video);
}

} // namespace hestova
