#pragma once

#include <QString>

// The tax-id line of the top bar and the printed documents: "RIF: J-123" for a company id
// (J, G or C after trimming and upper-casing), empty for a personal one (V, E, ...).
inline QString formatMerchantId(const QString& id)
{
    const QString upper = id.trimmed().toUpper();
    if (upper.startsWith(QLatin1Char('J')) || upper.startsWith(QLatin1Char('G')) || upper.startsWith(QLatin1Char('C')))
        return QStringLiteral("RIF: ") + upper;
    return QString();
}
