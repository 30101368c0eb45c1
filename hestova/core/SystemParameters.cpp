#include "SystemParameters.h"

#include "TfmWait.h"

#include <cmath>

namespace hestova {

QString readSystemParameter(int code) {
    return fmWait->QueryValue("select content from sysvexo where code=?", {std::int64_t{code}});
}

bool isSwitchOn(int code) {
    return readSystemParameter(code) == "1";
}

bool isPrintSwitchOn(int code) {
    return readSystemParameter(code).trimmed().toInt() == 1;
}

bool printsWithoutPreview() {
    return readSystemParameter(kPrintWithoutPreview) != "0";
}

double parameterNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString generalNumberText(double value) {
    if (value == 0.0)
        return "0"; // also for -0
    return QString::number(value, 'g', 15);
}

} // namespace hestova
