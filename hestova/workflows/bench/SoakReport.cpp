/*
 * Writes and reads the report lines that terminals produce. line() joins the truck, "saved" or
 * "open", the presses and the shown boxes with tabs; parse() splits them back, and readReport
 * keeps each line whose truck is not 0.
 */
#include "SoakReport.h"

#include <QFile>
#include <QTextStream>

namespace hestova::soak {

QString TruckTold::line() const {
    QStringList fields{QString::number(truck), saved ? "saved" : "open", QString::number(presses)};
    return (fields + shown).join('\t');
}

TruckTold TruckTold::parse(const QString& line) {
    const QStringList fields = line.split('\t');
    TruckTold told;
    // A line with fewer than three fields yields truck 0, which readReport drops; a file that
    // cannot be opened yields no trucks.
    if (fields.size() < 3)
        return told;
    told.truck = fields[0].toInt();
    told.saved = fields[1] == "saved";
    told.presses = fields[2].toInt();
    told.shown = fields.mid(3);
    return told;
}

std::vector<TruckTold> readReport(const QString& path) {
    std::vector<TruckTold> trucks;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return trucks;
    QTextStream in(&file);
    while (!in.atEnd())
        if (const TruckTold told = TruckTold::parse(in.readLine()); told.truck != 0)
            trucks.push_back(told);
    return trucks;
}

} // namespace hestova::soak
