/*
 * Keeps the official rate current for the screens. getSavedTasa reads the stored rate and
 * publishes it on tasaNotifier; isFetchNeeded weighs two stored stamps, the last success and the
 * last attempt, against the latest expected weekday publication; fetchAndSaveTasa stamps the
 * attempt, asks the rate service and, for a finite positive "promedio", stores the rate, stamps
 * the success and publishes it. Every failed path returns the saved rate with a reason and does
 * not throw. startPeriodicCheck fetches at once and then on a timer owned by the application; a
 * second start and stopPeriodicCheck both go through cancelTimer.
 */
#include "services/tasa_service.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/install_settings.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/settings.h"
#include "services/http_client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

namespace {

const QString kRatePath = QStringLiteral("/v1/dolares/oficial");

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;
constexpr qint64 kCaracasOffsetMs = -4 * kHourMs;  // no daylight saving

// A function-local static so a test override outlives the call. It is read only when
// startPeriodicCheck builds the timer, so it must be set before starting.
std::chrono::milliseconds& checkInterval()
{
    static std::chrono::milliseconds interval = TasaService::kCheckInterval;
    return interval;
}

// Read each time a request is built, so a test override applies to the next fetch.
std::chrono::milliseconds& exchangeTimeout()
{
    static std::chrono::milliseconds timeout = TasaService::kExchangeTimeout;
    return timeout;
}

// Integer division truncates the microseconds.
qint64 nowMs() { return Clock::nowMicros() / 1000; }

// A stamp that is absent, unreadable or later than now reads as 0.
qint64 readStamp(Setting key, qint64 now)
{
    // A stamp later than now, such as one written before the clock was set back, would otherwise
    // keep a fetch from ever being due.
    const qint64 stamp = Settings::integer(key).value_or(0);
    return stamp > now ? 0 : stamp;
}

// The value the way log lines show a rate: 40 as "40.0", 40.5 as "40.5".
QString rateText(double value)
{
    const double magnitude = std::fabs(value);
    // Exponent form only for very large or very small magnitudes, where fixed notation would print
    // long runs of digits. Zero takes the fixed branch and becomes "0.0".
    if (magnitude >= 1e21 || (magnitude != 0 && magnitude < 1e-6))
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // The shortest fixed form of a whole number has no point, so 40 prints as "40" until ".0" is
    // added.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

void logFetchError(const QString& error)
{
    logLine(QStringLiteral("Error al actualizar tasa BCV desde internet (") + InstallSettings::current().rateServiceName +
            QStringLiteral("): ") + error + QStringLiteral(". Usando caché."));
}

}  // namespace

ValueNotifier<double>& TasaService::tasaNotifier()
{
    static ValueNotifier<double> notifier(kDefaultTasa);
    return notifier;
}

TasaService& TasaService::instance()
{
    static TasaService service;
    return service;
}

void TasaService::setCheckIntervalForTest(std::chrono::milliseconds interval) { checkInterval() = interval; }

void TasaService::setExchangeTimeoutForTest(std::chrono::milliseconds timeout) { exchangeTimeout() = timeout; }

qint64 TasaService::latestExpectedPublicationMs(qint64 now)
{
    // Work on Caracas wall-clock time expressed as if it were UTC.
    const qint64 caracasNow = now + kCaracasOffsetMs;
    // Reading the shifted instant as UTC gives the Caracas calendar date.
    const QDate today = QDateTime::fromMSecsSinceEpoch(caracasNow, Qt::UTC).date();
    qint64 publication = QDateTime(today, QTime(16, 30), Qt::UTC).toMSecsSinceEpoch();
    // Example: Saturday 10:00 UTC is Saturday 06:00 in Caracas. Today's 16:30 is still ahead, so
    // the candidate moves to Friday 16:30. Friday is a weekday, so the loop stops at once.
    if (publication > caracasNow)
        publication -= kDayMs;
    // Steps back over weekends: Monday 09:00 Caracas goes to Sunday 16:30, then Saturday, then
    // Friday 16:30.
    for (;;) {
        const int weekday = QDateTime::fromMSecsSinceEpoch(publication, Qt::UTC).date().dayOfWeek();
        if (weekday != Qt::Saturday && weekday != Qt::Sunday)
            break;
        publication -= kDayMs;
    }
    // Subtracting the negative offset adds the four hours back, turning Caracas wall-clock time
    // into a real UTC instant; Friday 16:30 Caracas becomes Friday 20:30 UTC.
    return publication - kCaracasOffsetMs;
}

bool TasaService::isFetchNeeded()
{
    try {
        const qint64 now = nowMs();
        // A success stamped at or after the latest publication means the stored rate is already
        // current.
        if (readStamp(Setting::TasaLastFetchTime, now) >= latestExpectedPublicationMs(now))
            return false;
        // Whole minutes, truncated: 4 min 59 s counts as 4, so the fetch is not due yet. An absent
        // attempt stamp reads as 0, which makes the count huge and the fetch due.
        const qint64 minutesSinceAttempt = (now - readStamp(Setting::TasaLastAttemptTime, now)) / kMinuteMs;
        return minutesSinceAttempt >= 5;
    } catch (...) {
        // Any failure while deciding counts as due, so the check is not left stuck on an old rate.
        return true;
    }
}

double TasaService::getSavedTasa()
{
    try {
        const double rate = Settings::decimal(Setting::TasaBcv).value_or(kDefaultTasa);
        // Publishing here means every fallback in fetchAndSaveTasa also pushes the stored rate to
        // listeners.
        tasaNotifier().setValue(rate);
        return rate;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al leer tasa guardada: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logLine(QStringLiteral("Error al leer tasa guardada: error desconocido"));
    }
    tasaNotifier().setValue(kDefaultTasa);
    return kDefaultTasa;
}

QCoro::Task<TasaFetchResult> TasaService::fetchAndSaveTasa(bool force)
{
    QString error;  // for the log
    QString shown;  // for the screen
    try {
        // A forced fetch skips both the publication check and the five-minute spacing.
        if (!force && !isFetchNeeded())
            co_return TasaFetchResult{getSavedTasa(), false, {}};

        try {
            // The attempt is stamped before the request, so a service that fails or hangs is
            // retried by unforced checks only about every five minutes.
            Settings::setInteger(Setting::TasaLastAttemptTime, nowMs());
        } catch (...) {
            // The next unforced check may then try again sooner; nothing else depends on it.
        }

        HttpRequest request;
        request.url = QUrl(InstallSettings::current().rateServiceBaseUrl + kRatePath);
        request.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
        request.closeConnection = true;
        // A service that connects at once may take its time to answer; the exchange limit only
        // keeps a stalled reply from holding the check for good.
        request.connectTimeout = kConnectTimeout;
        request.totalTimeout = exchangeTimeout();
        const HttpResult reply = co_await HttpClient::get(request);

        // No HTTP answer at all: the transport text goes to the log and its reason to the screen,
        // and control falls through to the logging below.
        if (!reply.answered()) {
            error = reply.error;
            shown = reply.reason;
        } else if (reply.status == 200) {
            // A malformed body throws a json exception, which is caught below and given its own
            // screen text.
            const nlohmann::json data = nlohmann::json::parse(reply.body.cbegin(), reply.body.cend());
            if (!data.is_object())
                throw std::runtime_error("la respuesta no es un objeto JSON");
            const auto promedio = data.find("promedio");
            if (promedio != data.end() && promedio->is_number()) {
                const double rate = promedio->get<double>();
                // Rejects NaN, infinities, zero and negative values. The rate is written before
                // the success stamp; if either write throws, the handlers below log the failure
                // and getSavedTasa returns whatever was stored.
                if (std::isfinite(rate) && rate > 0) {
                    Settings::setDecimal(Setting::TasaBcv, rate);
                    Settings::setInteger(Setting::TasaLastFetchTime, nowMs());
                    tasaNotifier().setValue(rate);
                    logLine(QStringLiteral("Tasa BCV actualizada exitosamente desde ") +
                            InstallSettings::current().rateServiceName + QStringLiteral(": ") + rateText(rate) +
                            QStringLiteral(" Bs/$"));
                    co_return TasaFetchResult{rate, true, {}};
                }
            }
            // An answer without a usable rate, like the non-200 status below, is returned without
            // a log line.
            co_return TasaFetchResult{getSavedTasa(), false, QStringLiteral("la respuesta no trae una tasa válida")};
        } else {
            co_return TasaFetchResult{getSavedTasa(), false, QStringLiteral("estado HTTP ") + QString::number(reply.status)};
        }
    } catch (const nlohmann::json::exception& e) {
        error = QString::fromUtf8(e.what());
        shown = QStringLiteral("la respuesta del servicio no es un JSON válido");
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        // shownError supplies the screen text for this exception.
        shown = shownError(e);
    } catch (...) {
        // Leaves shown empty, so the result carries the log text instead.
        error = QStringLiteral("error desconocido");
    }
    logFetchError(error);
    co_return TasaFetchResult{getSavedTasa(), false, shown.isEmpty() ? error : shown};
}

void TasaService::cancelTimer()
{
    // The QPointer reads null once the timer is gone, for example after the application destroyed
    // it, so only a live timer is stopped and deleted.
    if (m_timer) {
        m_timer->stop();
        delete m_timer.data();
    }
    m_timer = nullptr;
}

void TasaService::startPeriodicCheck()
{
    cancelTimer();
    // The first fetch starts immediately and is not awaited; its result is dropped.
    fetchAndSaveTasa();
    // Parented to the application, so the timer is destroyed with it if it is never stopped.
    m_timer = new QTimer(QCoreApplication::instance());
    m_timer->setInterval(checkInterval());
    // The timer is the connection's context, so deleting the timer in cancelTimer also cuts the
    // connection.
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { fetchAndSaveTasa(); });
    m_timer->start();
    logLine(QStringLiteral("Temporizador de actualización de Tasa BCV iniciado (intervalo de 5 min)."));
}

void TasaService::stopPeriodicCheck()
{
    cancelTimer();
    logLine(QStringLiteral("Temporizador de actualización de Tasa BCV detenido."));
}
