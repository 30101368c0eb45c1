#include "SoakTerminal.h"

#include "HestovaEnvironment.h"
#include "SoakClerk.h"
#include "SoakReport.h"
#include "TfmLuRu.h"
#include "TfmMain.h"
#include "odbc/data_source.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <iostream>

namespace hestova::soak {
namespace {

using hestova::testing::HestovaEnvironment;
using hestova::workflows::TfmEntryWindow;

constexpr int kMostPresses = 200;

// The clerk presses again when the box asks for it ("再次点击保存", "重试", "稍后再试") or when the press
// showed nothing and left the window open.
bool asksToPressAgain(const QStringList& shown) {
    if (shown.isEmpty())
        return true;
    const QString& last = shown.back();
    return last.contains("再次点击保存") || last.contains("重试") || last.contains("再试");
}

// A box that asks to wait for the server: the clerk looks at the network first.
int pauseBefore(const QStringList& shown) {
    if (shown.isEmpty() || shown.back().contains("恢复") || shown.back().contains("检查网络"))
        return 500;
    return 100;
}

void type(TfmEntryWindow& window, const char* control, const QString& text) {
    QLineEdit* line = window.list(control) ? window.list(control)->lineEdit() : window.edit(control);
    line->setText(text);
    emit line->textEdited(text);
}

// Runs `step` until it succeeds, as a clerk tries again while the server cannot be reached (a killed
// one may take minutes to recover its data on a loaded machine).
template <class Step>
bool untilDone(Step&& step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            if (step())
                return true;
        } catch (const std::exception&) {
        }
        QThread::msleep(200);
    }
    return false;
}

TruckTold enterTruck(HestovaEnvironment& env, SoakClerk& clerk, int truck) {
    TruckTold told;
    told.truck = truck;
    std::unique_ptr<TfmEntryWindow> window;
    // A window that cannot reach the server as it opens says so and closes: the clerk opens it again.
    untilDone([&] {
        window = std::make_unique<hestova::workflows::TfmLuRu>(env.main.get(), 2);
        window->show();
        QCoreApplication::processEvents();
        return window->isVisible();
    });
    type(*window, "edtXM", "张三");
    type(*window, "edtCPHM", plateOf(truck));
    told.shown = clerk.takeShown();
    while (told.presses < kMostPresses) {
        ++told.presses;
        window->bbnOK->click();
        const QStringList shown = clerk.takeShown();
        told.shown += shown;
        told.saved = window->result() == QDialog::Accepted;
        if (told.saved || !asksToPressAgain(shown))
            break;
        QThread::msleep(pauseBefore(shown));
    }
    if (!told.saved) {
        window->bbnCancel->click();
        told.shown += clerk.takeShown();
    }
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return told;
}

} // namespace

QString plateOf(int truck) {
    return "鲁A" + QString::number(truck);
}

QString clerkOf(int terminal) {
    return "clerk" + QString::number(terminal);
}

int runTerminal(const SoakOptions& options) {
    HestovaEnvironment env{HestovaEnvironment::JoinedDatabase{}};
    SoakClerk clerk;
    env.writeIni("录入", "水分", "16.5");
    env.writeIni("录入", "车马标志", "大货车");
    env.writeIni("登录", "server", "127.0.0.1");
    zv::odbc::writeUserDataSource("food", {{"PORT", std::to_string(options.proxyPort)}});
    const bool ready =
        untilDone([&] { return env.login(clerkOf(options.terminal), "pw"); }) && untilDone([&] {
            env.main->Branch = "一分厂";
            env.main->TerminalMac = QString("00:1A:2B:3C:4D:%1").arg(options.terminal, 2, 16, QChar('0'));
            env.main->LoadPriceMode();
            return true;
        });
    if (!ready) {
        std::cerr << "terminal " << options.terminal << " could not log in\n";
        return 2;
    }
    clerk.takeShown();

    QFile report(QString::fromStdString(options.report));
    if (!report.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        std::cerr << "cannot write " << options.report << "\n";
        return 2;
    }
    for (int truck = options.terminal; truck <= options.trucks; truck += options.terminals)
        report.write((enterTruck(env, clerk, truck).line() + '\n').toUtf8());
    return 0;
}

} // namespace hestova::soak
