// The one place where database, conversion and program errors become texts for the user.
#include "forms/error_text.h"

#include "data/dataset.h"
#include "ini/ini_file.h"
#include "odbc/error.h"
#include "text/gbk.h"

#include <QRegularExpression>

namespace zv::forms {
namespace {

// MariaDB's error numbers that a user can cause and understand.
enum ServerError : int {
    kSignal = 1644,          // raised by a trigger with its own message
    kDuplicateKey = 1062,    // Duplicate entry 'x' for key 'k'
    kNoDefault = 1364,       // Field 'c' doesn't have a default value
    kNotNull = 1048,         // Column 'c' cannot be null
    kReferenced = 1451,      // Cannot delete or update a parent row
    kNoReferencedRow = 1452, // Cannot add or update a child row
    kTooLong = 1406,         // Data too long for column 'c'
    kOutOfRange = 1264,      // Out of range value for column 'c'
    kIncorrectValue = 1366,  // Incorrect decimal value: 'x' for column `db`.`t`.`c`
    kTruncated = 1265,       // Data truncated for column 'c'
    kLockWaitTimeout = 1205,
    kDeadlock = 1213,
    kStatementTimeout = 1969, // a save's statement cut at the end of its time
    kKilled = 1927,           // the server ended the connection (KILL)
};

// The server's text without the driver's "[ma-3.1.15][10.11.19-MariaDB]" prefixes.
QString serverText(const odbc::Error& error) {
    static const QRegularExpression prefixes(QStringLiteral("^(\\[[^\\]]*\\])+"));
    return QString::fromUtf8(error.what()).remove(prefixes).trimmed();
}

// The first quoted name in the text after `marker`: 'name' or `db`.`table`.`name` (the last part).
QString quotedName(const QString& text, const QString& marker) {
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return {};
    static const QRegularExpression quoted(QStringLiteral("^\\s*((?:[`'][^`']*[`']\\.?)+)"));
    const auto match = quoted.match(text.mid(at + marker.size()));
    if (!match.hasMatch())
        return {};
    QStringList parts =
        match.captured(1).split(QRegularExpression(QStringLiteral("[`']\\.?[`']?")), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.back();
}

QString withDetail(const QString& text, const QString& detail) {
    return detail.isEmpty() ? text : text + QLatin1Char('\n') + detail;
}

// The driver's own errors ("Write error: Broken pipe (32)", "Connection not open"): its text tells
// the user nothing; the server's errors carry its text.
bool fromTheDriver(const odbc::Error& error) {
    const int native = error.nativeError();
    return native == 0 || (native >= 2000 && native < 3000) || (native >= 5000 && native < 6000);
}

QString databaseErrorText(const odbc::Error& error) {
    if (error.connectionLost())
        return error.nativeError() == kKilled ? QStringLiteral("数据库服务器终止了本次连接，请稍后重试。")
                                              : lostConnectionText();
    const QString server = fromTheDriver(error) ? QString() : serverText(error);
    switch (error.nativeError()) {
    case kSignal:
        return server;
    case kDuplicateKey: {
        static const QRegularExpression entry(QStringLiteral("Duplicate entry '(.*)' for key"));
        const auto match = entry.match(server);
        return match.hasMatch() ? QStringLiteral("“%1”已经存在，不能重复！").arg(match.captured(1))
                                : QStringLiteral("该记录已经存在，不能重复！");
    }
    case kNoDefault:
        return QStringLiteral("请填写“%1”！").arg(quotedName(server, QStringLiteral("Field")));
    case kNotNull:
        return QStringLiteral("请填写“%1”！").arg(quotedName(server, QStringLiteral("Column")));
    case kReferenced:
        return QStringLiteral("该记录正被其他数据使用，不能删除或修改！");
    case kNoReferencedRow:
        return QStringLiteral("所选的数据已不存在，不能保存！");
    case kTooLong:
        return QStringLiteral("“%1”的内容太长！").arg(quotedName(server, QStringLiteral("column")));
    case kOutOfRange:
        return outOfRangeText(quotedName(server, QStringLiteral("column")));
    case kIncorrectValue:
    case kTruncated:
        return QStringLiteral("“%1”的值不正确！").arg(quotedName(server, QStringLiteral("column")));
    case kLockWaitTimeout:
    case kDeadlock:
        return QStringLiteral("其他终端正在保存同一数据，请稍后再试。");
    case kStatementTimeout:
        return QStringLiteral("数据库在限定的时间内没有完成，本次没有保存，请稍后再试。");
    default:
        return withDetail(QStringLiteral("数据库操作失败。"), server);
    }
}

QString conversionText(const data::ConversionError& error) {
    const QString field = QString::fromStdString(error.field());
    switch (error.kind()) {
    case data::ValueKind::Integer:
        return QStringLiteral("“%1”必须是整数！").arg(field);
    case data::ValueKind::Decimal:
    case data::ValueKind::Float:
        return QStringLiteral("“%1”必须是数字！").arg(field);
    default:
        return QStringLiteral("“%1”必须是日期或时间！").arg(field);
    }
}

// Texts the program wrote for its users are Chinese; anything else is a program's own detail.
bool isUserText(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

} // namespace

QString outOfRangeText(const QString& column) {
    return QStringLiteral("“%1”的数值超出范围！").arg(column);
}

QString lostConnectionText() {
    return QStringLiteral("与数据库的连接已中断，请检查网络和数据库服务器后重试。");
}

QString errorText(const std::exception& error) {
    if (const auto* database = dynamic_cast<const odbc::Error*>(&error))
        return databaseErrorText(*database);
    if (const auto* conversion = dynamic_cast<const data::ConversionError*>(&error))
        return conversionText(*conversion);
    if (dynamic_cast<const IniError*>(&error) != nullptr)
        return withDetail(QStringLiteral("无法读写配置文件。"), QString::fromUtf8(error.what()));
    if (dynamic_cast<const EncodingError*>(&error) != nullptr)
        return QStringLiteral("输入中含有系统字符集（GBK）中没有的字符，请修改后重试。");
    const QString text = QString::fromUtf8(error.what());
    if (isUserText(text))
        return text;
    return withDetail(QStringLiteral("操作未能完成。"), text);
}

} // namespace zv::forms
