// The weighbridge services of the service object: scale port, frame cut, receive rule, stamping.
#include "PhotoStamp.h"
#include "ScaleFeed.h"
#include "ScalePort.h"
#include "TextForms.h"
#include "TfmWait.h"
#include "forms/dialogs.h"

#include <QDateTime>
#include <QLineEdit>

void TfmWait::OpenScalePort(zv::TMSComm* comm, QLineEdit* weightField) {
    const QString weighbridge = QueryValue("select content from sysvexo where code=1003");
    // The frame fields go in and come back out: openScalePort may change them, and they are copied
    // back so that feeds made by ConnectScale see the new values.
    hestova::FrameFields fields{FrameStart, FrameLength, FrameReversed};
    hestova::openScalePort(*comm, *weightField, weighbridge.toStdString(), QzIni(), fields,
                           [&](const QString& text) { zv::forms::showMessage(weightField->window(), text); });
    FrameStart = fields.start;
    FrameLength = fields.length;
    FrameReversed = fields.reversed;
}

std::string TfmWait::ExtractWeight(std::string_view frame) const {
    return hestova::extractWeight(frame, hestova::currentFrameCut(QzIni()));
}

hestova::ScaleFeed* TfmWait::ConnectScale(zv::TMSComm* comm, hestova::TNeoNumLED* led, QWidget* window) {
    // Returns a newly allocated feed whose callbacks read FrameStart, FrameLength, FrameReversed
    // and the ini cut on each call, so later port changes reach it; this object must outlive the
    // feed.
    return new hestova::ScaleFeed(
        *comm, *led,
        [this] {
            return hestova::FrameFields{FrameStart, FrameLength, FrameReversed};
        },
        [this] { return hestova::currentFrameCut(QzIni()); },
        [window] { zv::forms::showMessage(window, QStringLiteral("失败2！")); }, window);
}

void TfmWait::StampPhoto(const QString& path, const QString& caption) {
    // H gives the hour without a leading zero, as in 9:05:07 after the short date.
    const QString now = QDateTime::currentDateTime().toString(hestova::shortDateFormat() + " H:mm:ss");
    hestova::stampPhoto(path.toStdString(), caption, now);
}
