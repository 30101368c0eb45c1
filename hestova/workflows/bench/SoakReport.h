// What a terminal was told per truck, one line each: the truck, whether the window closed as saved, the
// presses of 确认并打印, and every box shown meanwhile, tab-separated.
#pragma once

#include <QStringList>
#include <vector>

namespace hestova::soak {

struct TruckTold {
    int truck = 0;
    bool saved = false; // the window closed as saved
    int presses = 0;
    QStringList shown;

    QString line() const;
    // Truck 0 for a line that is not a truck's.
    static TruckTold parse(const QString& line);
};

std::vector<TruckTold> readReport(const QString& path);

} // namespace hestova::soak
