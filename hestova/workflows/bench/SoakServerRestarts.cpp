#include "SoakServerRestarts.h"

#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace hestova::soak {
namespace {

// Long enough for a killed server to recover its data on a loaded machine.
constexpr auto kLongestStart = std::chrono::minutes(10);

} // namespace

SoakServerRestarts::SoakServerRestarts(zv::odbc::testing::PrivateServer& server, zv::odbc::Connection& admin,
                                       int stops, int kills, int trucks, unsigned seed)
    : server_(server), admin_(admin) {
    std::seed_seq seeds{seed, 2u};
    std::mt19937 random(seeds);
    // One point in each of equal stretches of the run's middle, stops and kills in a shuffled order.
    std::vector<bool> killing(static_cast<std::size_t>(stops), false);
    killing.resize(static_cast<std::size_t>(stops + kills), true);
    std::shuffle(killing.begin(), killing.end(), random);
    const double first = trucks / 10.0;
    const double stretch = trucks * 0.8 / std::max<std::size_t>(1, killing.size());
    for (std::size_t i = 0; i < killing.size(); ++i) {
        std::uniform_real_distribution<double> within(first + i * stretch, first + (i + 1) * stretch);
        points_.push_back({std::max(1, static_cast<int>(within(random))), killing[i]});
    }
}

void SoakServerRestarts::progress(int entered) {
    for (; next_ < points_.size() && points_[next_].entered <= entered; ++next_) {
        std::fprintf(stderr, "\n  %s the database server at %d trucks entered\n",
                     points_[next_].kill ? "killing" : "stopping", entered);
        if (points_[next_].kill)
            kill();
        else
            server_.stop();
        startAgain();
        ++(points_[next_].kill ? kills_ : stops_);
    }
}

// kill -9, and waits until it has gone.
void SoakServerRestarts::kill() {
    const QString script = QStringLiteral(R"(. "$1/scripts/db-pid"
pid=$(server_of "$2") || exit 1
kill -KILL "$pid"
while running "$pid"; do sleep 0.1; done)");
    const QStringList arguments{"-c", script, "soak", QString::fromLocal8Bit(std::getenv("ZV_SOURCE_DIR")),
                                QString::fromStdString(server_.folder().string())};
    if (QProcess::execute("bash", arguments) != 0)
        throw std::runtime_error("cannot kill the database server");
}

// db-start waits for the server for a while only; a killed one may take longer to recover its data.
// Back when the admin's connection, to the port the proxy forwards to, is answered.
void SoakServerRestarts::startAgain() {
    try {
        server_.start();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "  %s; waiting on\n", error.what());
    }
    const auto deadline = std::chrono::steady_clock::now() + kLongestStart;
    for (;;) {
        try {
            admin_.exec("select 1");
            return;
        } catch (const std::exception&) {
            if (std::chrono::steady_clock::now() > deadline)
                throw;
        }
        QThread::msleep(200);
    }
}

} // namespace hestova::soak
