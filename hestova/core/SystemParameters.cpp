/*
 * Reads system parameters from the sysvexo table through fmWait, one query per call with no cache,
 * and interprets them as switches, integers or numbers. The parameters in kRequired also carry
 * their meaning and their place in the settings window, so parameterFault can say what is wrong
 * and where to fix it. integerParameter throws that message when the text is not an integer.
 */
#include "SystemParameters.h"

#include "TfmWait.h"

#include <cmath>
#include <stdexcept>

namespace hestova {
namespace {

// What a parameter that a window needs is for, and its field in the settings window.
struct RequiredParameter {
    int code;
    const char* meaning;
    const char* field;
};

constexpr RequiredParameter kRequired[] = {
    {kPrintInboundEntry, "质检录入保存后是否打印入库凭证，1为打印，0为不打印",
     "凭证打印 → 入库凭证打印：质检"},
    {kStandardMoisture, "标准水分，计算单价用", "计价设置 → 标准水分"},
    {kDeductionStandard, "扣量标准，计算单价用", "计价设置 → 扣量标准"},
    {kMoistureAllowance, "让水，计算实际水分用", "计价设置 → 让水"},
};

// A linear scan of the four entries; a code that is not listed gives nullptr.
const RequiredParameter* requiredParameter(int code) {
    for (const RequiredParameter& parameter : kRequired)
        if (parameter.code == code)
            return &parameter;
    return nullptr;
}

} // namespace

std::vector<int> requiredParameters() {
    std::vector<int> codes;
    for (const RequiredParameter& parameter : kRequired)
        codes.push_back(parameter.code);
    return codes;
}

QString parameterField(int code) {
    const RequiredParameter* parameter = requiredParameter(code);
    return parameter != nullptr ? parameter->field : QString();
}

std::string parameterFault(int code, const QString& value, const QString& kind) {
    const RequiredParameter* parameter = requiredParameter(code);
    QString text = QString("系统参数%1").arg(code);
    if (parameter != nullptr)
        text += QString("（%1）").arg(parameter->meaning);
    // Text that is only blanks counts as unset. For example, code 1020, value "" and kind "数字"
    // give "系统参数1020（标准水分，计算单价用）没有设置，应为数字。", followed by where to set it. A code not in kRequired
    // gets neither the meaning nor the place.
    text += value.trimmed().isEmpty() ? QString("没有设置，应为%1。").arg(kind)
                                      : QString("应为%1，现为“%2”。").arg(kind, value);
    if (parameter != nullptr)
        text += QString("请管理员在“系统信息 → 系统设置”的“%1”处设置并保存后再试。").arg(parameter->field);
    return text.toStdString();
}

int integerParameter(int code) {
    const QString text = readSystemParameter(code);
    bool ok = false;
    // Blanks are trimmed, so " 12 " gives 12, but "1.5" or "" fail and throw.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument(parameterFault(code, text, "整数"));
    return value;
}

QString readSystemParameter(int code) {
    return fmWait->QueryValue("select content from sysvexo where code=?", {std::int64_t{code}});
}

bool isSwitchOn(int code) {
    // An exact match with "1", so " 1" or "01" count as off here.
    return readSystemParameter(code) == "1";
}

bool isPrintSwitchOn(int code) {
    // Trimmed and parsed, so " 1" and "01" count as on; text that is not a number parses to 0,
    // which is off.
    return readSystemParameter(code).trimmed().toInt() == 1;
}

bool printsWithoutPreview() {
    // Any value other than exactly "0", including an empty one, means printing without preview.
    return readSystemParameter(kPrintWithoutPreview) != "0";
}

double parameterNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Text that is not a number, and any non-finite result, gives 0.
    return ok && std::isfinite(value) ? value : 0.0;
}

QString generalNumberText(double value) {
    // Without this line, -0 would print as "-0". Other values use up to 15 significant digits, so
    // 0.1+0.2 prints as "0.3".
    if (value == 0.0)
        return "0"; // also for -0
    return QString::number(value, 'g', 15);
}

} // namespace hestova
