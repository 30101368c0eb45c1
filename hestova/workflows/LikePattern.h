#pragma once

#include <QString>

namespace hestova::workflows {

// Text placed in a LIKE pattern so that it matches literally (its %, _ and \ escaped).
inline QString likeLiteral(const QString& text) {
    QString escaped;
    for (const QChar c : text) {
        if (c == '\\' || c == '%' || c == '_')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace hestova::workflows
