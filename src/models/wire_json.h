#pragma once

#include "core/timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Shared pieces of the records' JSON forms.
namespace wire {

std::string text(const QString& value);
nlohmann::ordered_json optionalText(const std::optional<QString>& value);
// Throws EncodingError naming the record and the field when the value is not finite.
nlohmann::ordered_json number(double value, const char* field, const QString& recordId);
nlohmann::ordered_json date(const Timestamp& value);
nlohmann::ordered_json optionalDate(const std::optional<Timestamp>& value);

}  // namespace wire
