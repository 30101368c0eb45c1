// The receive rule of the weighing windows, wired between a window's serial-port control and its
// LED display.
#pragma once

#include "NeoNumLED.h"
#include "WeightReceiver.h"
#include "devices/ms_comm.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace hestova {

class ScaleFeed : public QObject {
    Q_OBJECT

public:
    using FieldsSource = std::function<FrameFields()>; // the service object's frame fields
    using CutSource = std::function<FrameCut()>;       // where the weight sits, asked at every event
    using FailureHandler = std::function<void()>;      // shows "失败2！"

    ScaleFeed(zv::TMSComm& comm, TNeoNumLED& led, FieldsSource fields, CutSource cut, FailureHandler failure,
              QObject* parent = nullptr);

    // Forgets partial frames and reported failures; done each time the port opens.
    void reset() {
        receiver_.reset();
        errorReported_ = false;
    }

signals:
    void weightShown(const QString& text);

private:
    void onComm();

    QPointer<zv::TMSComm> comm_;
    QPointer<TNeoNumLED> led_;
    FieldsSource fields_;
    CutSource cut_;
    FailureHandler failure_;
    WeightReceiver receiver_;
    bool errorReported_ = false;
};

} // namespace hestova
