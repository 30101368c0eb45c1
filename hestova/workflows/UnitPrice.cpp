/*
 * Moisture-corrected price arithmetic done in zv::Decimal rather than floating point, and the
 * conversions between such numbers and their text.
 */
#include "UnitPrice.h"

#include <stdexcept>

namespace hestova::workflows {

zv::Decimal moistureShare(const zv::Decimal& moisture, const zv::Decimal& standardMoisture,
                          const zv::Decimal& rate) {
    // Example: moisture 16, standard 14 and rate 1.5 give 100 - 2 * 1.5 = 97.
    return zv::Decimal::fromInt(100) - (moisture - standardMoisture) * rate;
}

zv::Decimal correctedStandardPrice(const zv::Decimal& standardPrice, const zv::Decimal& moisture,
                                   const zv::Decimal& standardMoisture, const zv::Decimal& rate,
                                   const QString& precision) {
    const zv::Decimal hundred = zv::Decimal::fromInt(100);
    const zv::Decimal product = moistureShare(moisture, standardMoisture, rate) * standardPrice;
    // Dividing by 100 needs two more places to stay exact.
    const zv::Decimal price = product.divide(hundred, product.scale() + 2, zv::RoundingMode::HalfEven);
    // Example: 1945 stays 1945 normally but becomes 1940 with precision "4", because the half goes
    // to the even tens digit.
    return price.round(precision == "4" ? -1 : 0, zv::RoundingMode::HalfEven);
}

QString decimalText(const zv::Decimal& value) {
    QString text = QString::fromStdString(value.toString());
    // Zeros are stripped only after a decimal point, so 1400 keeps its zeros.
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    // A negative zero such as -0.0 strips to -0, which is shown as 0.
    return text == "-0" ? QStringLiteral("0") : text;
}

zv::Decimal toDecimal(const QString& text) {
    if (const auto value = zv::Decimal::parse(text.toStdString()))
        return *value;
    throw std::invalid_argument("“" + text.toStdString() + "”不是有效的数字。");
}

zv::Decimal toDecimalDef(const QString& text) {
    // Empty or unparsable text yields a default Decimal instead of throwing.
    return zv::Decimal::parse(text.toStdString()).value_or(zv::Decimal());
}

} // namespace hestova::workflows
