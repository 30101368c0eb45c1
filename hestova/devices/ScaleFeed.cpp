#include "ScaleFeed.h"

#include "forms/dialogs.h"

namespace hestova {

ScaleFeed::ScaleFeed(zv::TMSComm& comm, TNeoNumLED& led, FieldsSource fields, CutSource cut,
                     FailureHandler failure, QObject* parent)
    : QObject(parent), comm_(&comm), led_(&led), fields_(std::move(fields)), cut_(std::move(cut)),
      failure_(std::move(failure)) {
    connect(&comm, &zv::TMSComm::OnComm, this, &ScaleFeed::onComm);
    connect(&comm, &zv::TMSComm::opened, this, &ScaleFeed::reset);
}

void ScaleFeed::onComm() {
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
    case WeightReceiver::Action::ShowWeight: {
        const QString text = QString::fromLatin1(outcome.weight);
        led_->setText(text);
        emit weightShown(text);
        break;
    }
    case WeightReceiver::Action::ReportBadSettings:
        if (failure_)
            failure_();
        break;
    case WeightReceiver::Action::None:
        break;
    }
}

} // namespace hestova
