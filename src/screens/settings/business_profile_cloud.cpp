/*
 * Keeps the business profile in step with the cloud configuration endpoint. pull fetches it and
 * writes the name, tax id, address and phone into local Settings. push reads the same four
 * settings back, builds a JSON body and posts it. Both build their request with profileRequest, so
 * they share the same URL and headers. pull reports failures by throwing; push only logs them.
 */
#include "screens/settings/business_profile_cloud.h"

#include "core/app_config.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/settings.h"
#include "models/wire_json.h"
#include "services/http_client.h"

#include <nlohmann/json.hpp>

namespace {

// Request shared by GET and POST: the worker URL plus the bearer token and tenant, each sent as
// UTF-8. push prepends a Content-Type header to this list before posting.
HttpRequest profileRequest(const QString& token, const QString& tenant)
{
    HttpRequest request;
    request.url = AppConfig::workerUri(QStringLiteral("/api/configuracion"));
    request.carriesCredentials = true;
    request.headers = {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()},
                       {QByteArrayLiteral("X-Tenant-ID"), tenant.toUtf8()}};
    return request;
}

// A text member, "" when absent or null; anything else is refused.
QString textMember(const nlohmann::json& object, const char* key)
{
    // A missing key and an explicit null both give "", so the stored setting is cleared in either
    // case.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    // Numbers, booleans, arrays and objects are all refused here. The FormatError names the key
    // that failed.
    if (!it->is_string())
        throw FormatError(QStringLiteral("el campo \"%1\" no es un texto").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

QCoro::Task<void> BusinessProfileCloud::pull(QString token, QString tenant)
{
    auto sending = HttpClient::get(profileRequest(token, tenant));
    // The request is started first and then awaited, so the coroutine suspends here until
    // HttpClient answers.
    const HttpResult reply = co_await std::move(sending);
    // No answer at all, as opposed to a non-200 status, becomes a PosError carrying the client's
    // error text.
    if (!reply.answered())
        throw PosError(reply.error);
    // Any status other than 200, such as 404 or 500, returns quietly and leaves every stored
    // setting untouched.
    if (reply.status != 200)
        co_return;
    nlohmann::json body;
    try {
        // Parses straight from the reply bytes. Parse errors from the library are turned into a
        // FormatError, so callers only see the project's own error types.
        body = nlohmann::json::parse(reply.body.constBegin(), reply.body.constEnd());
    } catch (const nlohmann::json::exception&) {
        throw FormatError(QStringLiteral("la respuesta no es JSON"));
    }
    if (!body.is_object())
        throw FormatError(QStringLiteral("la respuesta no es un objeto JSON"));
    // A reply without a name, or with a null name, leaves all four settings as they are, even if
    // the other keys are present.
    const auto name = body.find("nombre_negocio");
    if (name == body.end() || name->is_null())
        co_return;
    // The settings are written one at a time. If "rif" is, say, a number, textMember throws after
    // the name is already stored, and the keys after it are not written.
    Settings::setText(Setting::FiscalNombre, textMember(body, "nombre_negocio"));
    Settings::setText(Setting::FiscalRif, textMember(body, "rif"));
    Settings::setText(Setting::FiscalDireccion, textMember(body, "direccion"));
    Settings::setText(Setting::FiscalTelefono, textMember(body, "telefono"));
}

QByteArray BusinessProfileCloud::pushBody()
{
    // A setting that was never stored is read as an empty string before wire::text converts it.
    const auto stored = [](Setting s) { return wire::text(Settings::text(s).value_or(QString())); };
    // ordered_json keeps the insertion order, so the body lists its keys exactly as they are set
    // below.
    nlohmann::ordered_json body;
    body["nombre_negocio"] = stored(Setting::FiscalNombre);
    body["rif"] = stored(Setting::FiscalRif);
    body["direccion"] = stored(Setting::FiscalDireccion);
    body["telefono"] = stored(Setting::FiscalTelefono);
    // A fixed 1.0 is sent; this value is not read from any setting.
    body["tasa_bcv"] = 1.0;
    return QByteArray::fromStdString(wire::dump(body));
}

QCoro::Task<void> BusinessProfileCloud::push(QString token, QString tenant)
{
    HttpRequest request = profileRequest(token, tenant);
    try {
        // Building the body may throw. It is done before any network call, so on failure the error
        // is logged and nothing is sent.
        request.body = pushBody();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error de red al sincronizar configuración: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // Prepended, so Content-Type comes ahead of the Authorization and tenant headers.
    request.headers.prepend({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    auto sending = HttpClient::post(std::move(request));
    const HttpResult reply = co_await std::move(sending);
    // No answer and a non-200 status are both only logged, with different messages; push never
    // raises either one.
    if (!reply.answered())
        logLine(QStringLiteral("Error de red al sincronizar configuración: ") + reply.error);
    else if (reply.status != 200)
        logLine(QStringLiteral("Advertencia: No se pudo sincronizar la configuración con la nube."));
}
