// The receive rule of the weighing windows, wired between a window's serial-port control and its
// LED display.
#pragma once

#include "NeoNumLED.h"
#include "WeightReceiver.h"
#include "devices/ms_comm.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>

namespace hestova {

// What the LED shows while no weight arrives from the indicator.
inline constexpr char noWeightText[] = "------";

// Shows each weight the indicator sends on the LED and keeps it while frames keep coming: when the
// line falls silent for a few frame intervals (its port gone, the indicator stopped), the weight is
// dropped and the LED shows noWeightText.
class ScaleFeed : public QObject {
    Q_OBJECT

public:
    using FieldsSource = std::function<FrameFields()>; // the service object's frame fields
    using CutSource = std::function<FrameCut()>;       // where the weight sits, asked at every event
    using FailureHandler = std::function<void()>;      // shows "失败2！"

    ScaleFeed(zv::TMSComm& comm, TNeoNumLED& led, FieldsSource fields, CutSource cut, FailureHandler failure,
              QObject* parent = nullptr);

    // Forgets partial frames, reported failures and the weight; done each time the port opens.
    void reset();

    // The weight last shown, while it is recent; nullopt when none arrived lately.
    std::optional<QString> freshWeight() const;

signals:
    void weightShown(const QString& text);

private:
    void onComm();
    void showWeight(const QString& text);
    void dropWeight();
    // How long after a weight the line counts as silent.
    qint64 silenceAllowance() const;

    QPointer<zv::TMSComm> comm_;
    QPointer<TNeoNumLED> led_;
    FieldsSource fields_;
    CutSource cut_;
    FailureHandler failure_;
    WeightReceiver receiver_;
    bool errorReported_ = false;
    QString weight_;             // the weight last shown; empty when none is recent
    QElapsedTimer sinceWeight_;  // since weight_ arrived
    std::deque<qint64> periods_; // the latest times between two weights, in ms
    QTimer silence_;
};

} // namespace hestova
