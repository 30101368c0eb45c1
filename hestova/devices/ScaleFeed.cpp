/*
 * Turns serial-port receive events into LED readings. Each event's bytes go through a
 * WeightReceiver, with the frame fields and cut fetched afresh each time. A weight that is found
 * is shown and timestamped, and a single-shot timer drops it when frames stop arriving. The
 * timer's allowance follows the slowest of the last eight frame intervals. Opening the port resets
 * everything and gives the first frame three seconds.
 */
#include "ScaleFeed.h"

#include "forms/dialogs.h"

#include <algorithm>

namespace hestova {
namespace {

constexpr std::size_t kPeriodsKept = 8;
constexpr qint64 kFramesMissed = 3;          // frame intervals without a weight before the line is silent
constexpr qint64 kLeastAllowanceMs = 1000;   // never less: the event loop may lag behind the line
constexpr int kFirstFrameAllowanceMs = 3000; // after opening, until the first weight

} // namespace

ScaleFeed::ScaleFeed(zv::TMSComm& comm, TNeoNumLED& led, FieldsSource fields, CutSource cut,
                     FailureHandler failure, QObject* parent)
    : QObject(parent), comm_(&comm), led_(&led), fields_(std::move(fields)), cut_(std::move(cut)),
      failure_(std::move(failure)) {
    connect(&comm, &zv::TMSComm::OnComm, this, &ScaleFeed::onComm);
    connect(&comm, &zv::TMSComm::opened, this, &ScaleFeed::reset);
    // The timer is single-shot and each weight restarts it, so it fires only after a full
    // allowance passes with no weight.
    silence_.setSingleShot(true);
    connect(&silence_, &QTimer::timeout, this, &ScaleFeed::dropWeight);
}

void ScaleFeed::reset() {
    receiver_.reset();
    errorReported_ = false;
    weight_.clear();
    periods_.clear();
    sinceWeight_.invalidate();
    silence_.start(kFirstFrameAllowanceMs);
}

std::optional<QString> ScaleFeed::freshWeight() const {
    // The timer may not have fired yet while the event loop is busy, so freshness is also checked
    // against the clock.
    if (weight_.isEmpty() || !sinceWeight_.isValid() || sinceWeight_.elapsed() > silenceAllowance())
        return std::nullopt;
    return weight_;
}

qint64 ScaleFeed::silenceAllowance() const {
    // The allowance is three times the longest recent interval, with a floor of one second.
    // Intervals of 200, 250 and 300 ms give 1000 ms; one interval of 500 ms gives 1500 ms.
    const qint64 longest = periods_.empty() ? 0 : *std::max_element(periods_.begin(), periods_.end());
    return std::max(kLeastAllowanceMs, kFramesMissed * longest);
}

void ScaleFeed::showWeight(const QString& text) {
    if (sinceWeight_.isValid()) {
        // Only two consecutive weights make an interval; past eight intervals the oldest is
        // dropped.
        periods_.push_back(sinceWeight_.elapsed());
        if (periods_.size() > kPeriodsKept)
            periods_.pop_front();
    }
    sinceWeight_.start();
    weight_ = text;
    silence_.start(static_cast<int>(silenceAllowance()));
    led_->setText(text);
    emit weightShown(text);
}

void ScaleFeed::dropWeight() {
    weight_.clear();
    sinceWeight_.invalidate(); // a silence is no frame interval
    if (led_)
        led_->setText(QString::fromLatin1(noWeightText));
}

void ScaleFeed::onComm() {
    // The QPointers become null when the port control or the LED is destroyed, which stops all
    // handling.
    if (!comm_ || !led_ || comm_->CommEvent() != zv::TMSComm::comEvReceive)
        return;
    const std::string bytes = comm_->Input();
    WeightReceiver::Outcome outcome;
    try {
        outcome = receiver_.receive(bytes, fields_(), cut_(), comm_->InputGaps());
    } catch (const std::exception& error) {
        // An unreadable configuration: reported once, not for every frame.
        if (!errorReported_) {
            errorReported_ = true;
            zv::forms::showErrorBox(led_->window(), error);
        }
        return;
    }
    switch (outcome.action) {
    case WeightReceiver::Action::ShowWeight:
        showWeight(QString::fromLatin1(outcome.weight));
        break;
    case WeightReceiver::Action::ReportBadSettings:
        if (failure_)
            failure_();
        break;
    case WeightReceiver::Action::None:
        break;
    }
}

} // namespace hestova
