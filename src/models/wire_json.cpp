#include "models/wire_json.h"

#include "core/errors.h"

#include <cmath>

namespace wire {

std::string text(const QString& value) { return value.toStdString(); }

nlohmann::ordered_json optionalText(const std::optional<QString>& value)
{
    return value ? nlohmann::ordered_json(text(*value)) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json number(double value, const char* field, const QString& recordId)
{
    if (!std::isfinite(value))
        throw EncodingError(QStringLiteral("No se puede codificar %1 de %2: el valor no es un número finito")
                                .arg(QString::fromLatin1(field), recordId));
    return value;
}

nlohmann::ordered_json date(const Timestamp& value) { return text(value.toWireText()); }

nlohmann::ordered_json optionalDate(const std::optional<Timestamp>& value)
{
    return value ? date(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace wire
