#pragma once

#include "core/timestamp.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Shared pieces of the records' JSON forms.
namespace wire {

std::string text(const QString& value);
nlohmann::ordered_json optionalText(const std::optional<QString>& value);
// Throws EncodingError naming the record and the field when the value is not finite.
nlohmann::ordered_json number(double value, const char* field, const QString& recordId);
nlohmann::ordered_json date(const Timestamp& value);
nlohmann::ordered_json optionalDate(const std::optional<Timestamp>& value);

// The one number writer of the wire: the shortest digits that read back as the same double
// (std::to_chars), laid out as JavaScript writes a number (plain digits while the integer part
// has at most 21 digits and the value is at least 1e-6, else "1e+21" / "1.5e-7"), with ".0" on a
// whole number written in plain digits ("12.0", "-0.0"). Throws EncodingError on NaN or infinity.
void appendNumber(std::string& out, double value);
std::string numberText(double value);

// Compact JSON text of a value, as nlohmann's dump() writes it (keys in order, raw UTF-8, the
// library's escapes), except that every double goes through appendNumber. `invalidUtf8` is the
// library's handler for text that is not UTF-8 (strict: throws nlohmann's type_error 316).
std::string dump(const nlohmann::ordered_json& value,
                 nlohmann::json::error_handler_t invalidUtf8 = nlohmann::json::error_handler_t::strict);

}  // namespace wire
