/*
 * Field reads go through the dataset: name and kind come from its column descriptions, and the
 * value is valueAt() of the dataset's current row. Writes go through the dataset's setField().
 * setText() turns text into a value of the column's kind and throws ConversionError, a DataError,
 * when the text does not fit. The same error is thrown when a stored value cannot be read in the
 * asked kind.
 */
#include "data/dataset.h"

namespace zv::data {
namespace {

std::string kindName(ValueKind kind) {
    switch (kind) {
    case ValueKind::Integer:
        return "integer value";
    case ValueKind::Decimal:
        return "decimal value";
    case ValueKind::Float:
        return "floating point value";
    default:
        return "date and time";
    }
}

} // namespace

ConversionError::ConversionError(std::string text, ValueKind kind, std::string field)
    : DataError("'" + text + "' is not a valid " + kindName(kind)), text_(std::move(text)), kind_(kind),
      field_(std::move(field)) {}

const std::string& Field::name() const {
    return dataset_->columns_[column_].name;
}

ValueKind Field::kind() const {
    return dataset_->columns_[column_].kind;
}

const Value& Field::value() const {
    return dataset_->valueAt(dataset_->current_, column_);
}

std::int64_t Field::asInteger() const {
    if (isNull())
        return 0;
    if (auto n = value().toInteger())
        return *n;
    throw ConversionError(asText(), ValueKind::Integer, name());
}

DecimalValue Field::asDecimal() const {
    if (isNull())
        return DecimalValue();
    if (auto d = value().toDecimal())
        return *d;
    throw ConversionError(asText(), ValueKind::Decimal, name());
}

std::optional<DateTime> Field::asDateTime() const {
    if (isNull())
        return std::nullopt;
    if (auto dt = value().toDateTime())
        return dt;
    throw ConversionError(asText(), ValueKind::DateTime, name());
}

void Field::setValue(Value value) {
    dataset_->setField(column_, std::move(value));
}

void Field::setText(std::string_view text) {
    const ValueKind k = kind();
    if (k == ValueKind::Text || k == ValueKind::Null) {
        setValue(Value(text));
        return;
    }
    if (text.empty()) {
        clear();
        return;
    }
    const Value given(text);
    switch (k) {
    case ValueKind::Integer:
        if (auto n = given.toInteger())
            return setValue(Value(*n));
        throw ConversionError(std::string(text), k, name());
    case ValueKind::Decimal:
        if (auto d = given.toDecimal())
            return setValue(Value(*d));
        throw ConversionError(std::string(text), k, name());
    case ValueKind::Float:
        if (auto f = given.toFloat())
            return setValue(Value(*f));
        throw ConversionError(std::string(text), k, name());
    default:
        break;
    }
    auto dt = DateTime::parse(text);
    const bool dateOnly = text.size() == 10;
    const bool timeOnly = text.size() == 8;
    if (dt && k == ValueKind::Date && dateOnly)
        return setValue(Value::date(*dt));
    if (dt && k == ValueKind::Time && timeOnly)
        return setValue(Value::time(*dt));
    if (dt && k == ValueKind::DateTime && !timeOnly)
        return setValue(Value::dateTime(*dt));
    throw ConversionError(std::string(text), k, name());
}

} // namespace zv::data
