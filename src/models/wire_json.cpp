/*
 * Builds the JSON values of records' fields and writes JSON text. dump gives write a library
 * serializer that appends to the same string. write walks objects and arrays itself so that every
 * double reaches appendNumber, and it leaves keys, strings, integers, booleans and null to the
 * library's own escapes and formats.
 */
#include "models/wire_json.h"

#include "core/errors.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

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

void appendNumber(std::string& out, double value)
{
    if (!std::isfinite(value))
        throw EncodingError(QStringLiteral("No se puede codificar un número que no es finito"));
    // Shortest round-trip digits in scientific form: d[.ddd]e±x.
    char sci[32];
    // Scientific form gives at most 17 significant digits, so digits[20] always has room. For
    // example, 1234.5 becomes "1.2345e+03".
    const auto [end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    if (ec != std::errc())
        throw EncodingError(QStringLiteral("No se pudo escribir un número"));
    const char* p = sci;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[20];
    int k = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits[k++] = *p;
    // std::to_chars always writes "e", a sign and at least two digits; the buffer is not terminated.
    int exponent = 0;
    // p stands on the 'e'; p + 2 skips it and the sign, and the sign is then applied from p[1].
    // For "1.2345e+03" this gives digits 12345, k = 5 and exponent 3.
    std::from_chars(p + 2, end, exponent);
    if (p[1] == '-')
        exponent = -exponent;
    const int n = exponent + 1;              // position of the decimal point after the first digit
    // Traces: 1200 ("1.2e+03", k 2, n 4) gives "1200.0"; 1234.5 (k 5, n 4) gives "1234.5"; 0.00015
    // ("1.5e-04", n -3) gives "0.00015". 1e21 (n 22) and 1.5e-7 (n -6) take the exponent branch.
    // Zero arrives as "0e+00", so n is 1 and it is written "0.0".
    if (k <= n && n <= 21) {
        // A whole number: all its digits, then ".0".
        out.append(digits, size_t(k));
        out.append(size_t(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out.append(digits, size_t(n));
        out += '.';
        out.append(digits + n, size_t(k - n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(size_t(-n), '0');
        out.append(digits, size_t(k));
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits + 1, size_t(k - 1));
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        out += std::to_string(std::abs(exponent));
    }
}

std::string numberText(double value)
{
    std::string out;
    appendNumber(out, value);
    return out;
}

namespace {

using Serializer = nlohmann::detail::serializer<nlohmann::ordered_json>;

// Containers and doubles are written here; every other value by the library's own serializer,
// which appends to the same string.
void write(Serializer& library, std::string& out, const nlohmann::ordered_json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            // Keys go through the library so they get its escapes and its handling of invalid
            // UTF-8.
            library.dump(nlohmann::ordered_json(it.key()), false, false, 0);
            out += ':';
            write(library, out, it.value());
        }
        out += '}';
        break;
    }
    case nlohmann::json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ',';
            first = false;
            write(library, out, element);
        }
        out += ']';
        break;
    }
    case nlohmann::json::value_t::number_float:
        appendNumber(out, value.get<double>());
        break;
    default:
        library.dump(value, false, false, 0);
    }
}

}  // namespace

std::string dump(const nlohmann::ordered_json& value, nlohmann::json::error_handler_t invalidUtf8)
{
    std::string out;
    // The serializer and write append to the same out string, so their pieces interleave in order.
    // The indent character is never used, because every dump call here turns pretty printing off.
    Serializer library(nlohmann::detail::output_adapter<char>(out), ' ', invalidUtf8);
    write(library, out, value);
    return out;
}

}  // namespace wire
