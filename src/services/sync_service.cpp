#include "services/sync_service.h"

#include "core/app_config.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/preferences.h"
#include "services/connectivity.h"
#include "services/database_service.h"
#include "services/http_client.h"

#include <QCoroTimer>
#include <QSet>
#include <QTimer>
#include <iterator>
#include <nlohmann/json.hpp>

namespace {

using ordered_json = nlohmann::ordered_json;

std::chrono::milliseconds& statusResetDelay()
{
    static std::chrono::milliseconds delay = std::chrono::seconds(4);
    return delay;
}

std::chrono::milliseconds& requestTimeout()
{
    static std::chrono::milliseconds timeout = CloudflareSyncService::kRequestTimeout;
    return timeout;
}

// A reply body as logged: never more than 500 characters.
QString loggedBody(const QByteArray& body)
{
    QString text = QString::fromUtf8(body);
    if (text.size() > 500)
        text = text.left(500) + QStringLiteral("…");
    return text;
}

struct Credentials {
    QString tenant;
    QString token;
    bool complete() const { return !tenant.isEmpty() && !token.isEmpty(); }
};

Credentials readCredentials()
{
    return Credentials{Settings::text(Setting::TenantId).value_or(QString()),
                       Settings::secret(Setting::AuthToken).value_or(QString())};
}

// The store a push works on: the one open when it started, under that store's tenant. Another
// store opened since (a tenant switch) ends the push's work: it neither reads nor marks any more,
// and what it left pending goes out with that store's next push.
class PushScope {
public:
    static PushScope ofOpenStore()
    {
        return PushScope(DatabaseService::storeNotifier().value(), DatabaseService::instance().currentTenant());
    }
    bool holds() const
    {
        return DatabaseService::storeNotifier().value() == m_opened && DatabaseService::instance().currentTenant() == m_tenant;
    }
    const QString& tenant() const { return m_tenant; }

private:
    PushScope(int opened, QString tenant) : m_opened(opened), m_tenant(std::move(tenant)) {}
    int m_opened;
    QString m_tenant;
};

// One record ready to send: its wire form, its id and what a mark must find unchanged.
struct Outgoing {
    ordered_json form;
    QString id;
    SyncMark mark;
};

// The records of one step that could be encoded; the others are skipped and logged.
template <typename Record, typename Encode>
std::vector<Outgoing> encodeAll(const std::vector<Record>& records, Encode encode)
{
    std::vector<Outgoing> out;
    out.reserve(records.size());
    for (const Record& r : records) {
        try {
            out.push_back(Outgoing{encode(r), r.id, SyncMark{r.storeId.value_or(0), r.storeRevision}});
        } catch (const EncodingError& e) {
            logLine(QStringLiteral("[Sync] ⚠️ Registro omitido, no se puede codificar: ") + r.id + QStringLiteral(" (") +
                    e.text() + QStringLiteral(")"));
        }
    }
    return out;
}

// How one step's POSTs ended.
struct StepResult {
    // Cut: the push's store is no longer the open one; nothing more was read or marked.
    enum class Kind { Accepted, Refused, Failed, Cut } kind = Kind::Accepted;
    int sent = 0;
    int marked = 0;
    int status = 0;
    QString detail;  // the refusal's body or the failure's text
};

constexpr size_t kReadPart = 100;  // records read and encoded in one turn of the event loop

// Lets the event loop run (paints, input) before going on.
QCoro::Task<void> nextTurn()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// Reads and encodes the records of some of the pending storeIds.
using LoadBatch = std::function<std::vector<Outgoing>(const std::vector<qint64>&)>;

// Pending records of a kind, read a batch at a time: a big backlog (a catalogue imported offline)
// is never read or encoded in one turn of the event loop.
template <typename Record, typename Encode>
LoadBatch loaderOf(Encode encode)
{
    return [encode](const std::vector<qint64>& storeIds) {
        return encodeAll(DatabaseService::instance().getByStoreIds<Record>(storeIds), encode);
    };
}

// Sends the pending records of the scope's store in store order in POSTs of at most kBatchSize,
// each read and encoded just before it is sent, marking the accepted ones of each reply in one
// write transaction. Stops at the first refused or failed POST, and once the store is not the
// scope's (after each wait).
QCoro::Task<StepResult> sendInBatches(QString path, const char* key, std::vector<qint64> pending, LoadBatch load, Credentials creds,
                                      std::function<void(const std::vector<SyncMark>&)> markAll, PushScope scope)
{
    StepResult result;
    const auto cut = [&result] {
        result.kind = StepResult::Kind::Cut;
        return result;
    };
    for (size_t from = 0; from < pending.size(); from += CloudflareSyncService::kBatchSize) {
        const size_t to = std::min(pending.size(), from + size_t(CloudflareSyncService::kBatchSize));
        // A batch is read and encoded a part per turn of the event loop, the window painting in
        // between.
        std::vector<Outgoing> records;
        for (size_t part = from; part < to; part += kReadPart) {
            if (part > 0) {
                co_await nextTurn();
                if (!scope.holds())
                    co_return cut();
            }
            std::vector<Outgoing> read = load(std::vector<qint64>(pending.begin() + qsizetype(part),
                                                                  pending.begin() + qsizetype(std::min(to, part + kReadPart))));
            std::move(read.begin(), read.end(), std::back_inserter(records));
        }
        if (records.empty())
            continue;
        ordered_json list = ordered_json::array();
        for (Outgoing& record : records)
            list.push_back(std::move(record.form));
        ordered_json body = ordered_json::object();
        body["tenant_id"] = creds.tenant.toStdString();
        body[key] = std::move(list);

        HttpRequest request;
        request.url = AppConfig::workerUri(path, QueryItems{{QStringLiteral("tenant_id"), creds.tenant}});
        request.headers = {{"Content-Type", "application/json"},
                           {"Authorization", "Bearer " + creds.token.toUtf8()},
                           {"X-Tenant-Id", creds.tenant.toUtf8()}};
        request.body = QByteArray::fromStdString(wire::dump(body));
        request.carriesCredentials = true;
        request.followRedirects = false;
        request.connectTimeout = requestTimeout();
        request.totalTimeout = requestTimeout();
        result.sent += int(records.size());

        const HttpResult reply = co_await HttpClient::post(std::move(request));
        // The reply of a store that is closed now: its records stay pending there.
        if (!scope.holds())
            co_return cut();
        if (!reply.answered()) {
            result.kind = StepResult::Kind::Failed;
            result.detail = reply.error;
            co_return result;
        }
        if (reply.status != 200) {
            result.kind = StepResult::Kind::Refused;
            result.status = reply.status;
            result.detail = loggedBody(reply.body);
            co_return result;
        }
        QSet<QString> failed;
        try {
            const nlohmann::json decoded = nlohmann::json::parse(reply.body.toStdString());
            if (!decoded.is_object())
                throw FormatError(QStringLiteral("la respuesta no es un objeto JSON"));
            const auto it = decoded.find("failed_ids");
            if (it != decoded.end() && !it->is_null()) {
                if (!it->is_array())
                    throw FormatError(QStringLiteral("\"failed_ids\" no es una lista"));
                for (const auto& id : *it) {
                    if (!id.is_string())
                        throw FormatError(QStringLiteral("\"failed_ids\" no es una lista de textos"));
                    failed.insert(QString::fromStdString(id.get<std::string>()));
                }
            }
        } catch (const nlohmann::json::exception&) {
            result.kind = StepResult::Kind::Failed;
            result.detail = QStringLiteral("respuesta no válida: ") + loggedBody(reply.body);
            co_return result;
        } catch (const PosError& e) {
            result.kind = StepResult::Kind::Failed;
            result.detail = e.text();
            co_return result;
        }
        std::vector<SyncMark> marks;
        for (const Outgoing& record : records)
            if (!failed.contains(record.id))
                marks.push_back(record.mark);
        try {
            markAll(marks);
        } catch (const PosError& e) {
            result.kind = StepResult::Kind::Failed;
            result.detail = e.text();
            co_return result;
        }
        result.marked += int(marks.size());
    }
    co_return result;
}

// The lines of the product and deletion steps; `what` names the records.
struct StepTexts {
    QString search, nothing, cancel, countSuffix, refusal, error, what;
};

// True, with a line saying so, when the scope's store is no longer the open one: the step stops
// with what it had marked.
bool leftStore(const PushScope& scope, const QString& what, const StepResult& r = {})
{
    if (scope.holds())
        return false;
    logLine(QStringLiteral("[Sync] ⚠️ Se cambió de comercio: sync de %1 de %2 detenido, %3/%4 sincronizados.")
                .arg(what, scope.tenant())
                .arg(r.marked)
                .arg(r.sent));
    return true;
}

// True, with a line saying so, when tenant_id is not the tenant of the open store (a switch
// under way): that store's records are never sent under another tenant.
bool namesOtherTenant(const PushScope& scope, const Credentials& creds, const QString& what)
{
    if (creds.tenant == scope.tenant())
        return false;
    logLine(QStringLiteral("[Sync] ⚠️ El comercio abierto (%1) no es el de tenant_id (%2). Sync de %3 cancelado.")
                .arg(scope.tenant(), creds.tenant, what));
    return true;
}

}  // namespace

CloudflareSyncService& CloudflareSyncService::instance()
{
    static CloudflareSyncService* service = new CloudflareSyncService();
    return *service;
}

void CloudflareSyncService::setStatusResetDelayForTest(std::chrono::milliseconds delay) { statusResetDelay() = delay; }

void CloudflareSyncService::setRequestTimeoutForTest(std::chrono::milliseconds timeout) { requestTimeout() = timeout; }

void CloudflareSyncService::resetForTest()
{
    CloudflareSyncService& s = instance();
    QObject::disconnect(s.m_connectivity);
    QObject::disconnect(s.m_store);
    s.m_subscribed = false;
    s.isOnline.setValue(false);
    s.syncStatus.setValue(SyncStatus::Idle);
    s.pendingCount.setValue(0);
    statusResetDelay() = std::chrono::seconds(4);
    requestTimeout() = kRequestTimeout;
}

QCoro::Task<void> CloudflareSyncService::init()
{
    // Store reads answer at once here, so a run started by the first report may already be
    // over; it stands for this init's own run, as it would while still going on.
    bool runStarted = false;
    if (!m_subscribed) {
        m_subscribed = true;
        ConnectivityMonitor& monitor = ConnectivityMonitor::instance();
        runStarted = monitor.isOnline() && !isOnline.value();
        handleConnectivity(monitor.isOnline());
        m_connectivity = connect(&monitor, &ConnectivityMonitor::onlineChanged, this, [this](bool online) { handleConnectivity(online); });
        DatabaseService::instance().setPushHook([] { CloudflareSyncService::instance().syncPendingVentas(); });
        // Another tenant's store: its own unsynchronised sales and its own push.
        m_store = DatabaseService::storeNotifier().listen(this, [this] { storeOpened(); });
    }
    co_await updatePendingCount();
    if (isOnline.value() && !runStarted)
        syncPendingVentas();
}

void CloudflareSyncService::handleConnectivity(bool online)
{
    const bool wasOffline = !isOnline.value();
    isOnline.setValue(online);
    logLine(QStringLiteral("[Sync] 📶 ") + (online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE")));
    if (online && wasOffline)
        syncPendingVentas();
}

void CloudflareSyncService::setStatus(SyncStatus status)
{
    syncStatus.setValue(status);
    if (status == SyncStatus::Success || status == SyncStatus::Error) {
        QTimer::singleShot(statusResetDelay(), this, [this] {
            if (syncStatus.value() != SyncStatus::Syncing)
                syncStatus.setValue(SyncStatus::Idle);
        });
    }
}

QCoro::Task<void> CloudflareSyncService::updatePendingCount()
{
    try {
        pendingCount.setValue(int(DatabaseService::instance().countUnsyncedVentas()));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("[Sync] ❌ Error al contar ventas pendientes: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}

namespace {

// One product or deletion step on the scope's store. False when the run stops there: the store
// is no longer the scope's, or tenant_id names another tenant than the store's.
QCoro::Task<bool> runRecordStep(const StepTexts texts, QString path, const char* key,
                                std::function<QCoro::Task<std::vector<qint64>>()> pendingIds, LoadBatch load,
                                std::function<void(const std::vector<SyncMark>&)> markAll, PushScope scope)
{
    logLine(texts.search);
    try {
        QCoro::Task<std::vector<qint64>> reading = pendingIds();
        std::vector<qint64> pending = co_await std::move(reading);
        if (leftStore(scope, texts.what))
            co_return false;
        if (pending.empty()) {
            logLine(texts.nothing);
            co_return true;
        }
        const Credentials creds = readCredentials();
        if (!creds.complete()) {
            logLine(texts.cancel);
            co_return true;
        }
        if (namesOtherTenant(scope, creds, texts.what))
            co_return false;
        QCoro::Task<StepResult> sending = sendInBatches(path, key, std::move(pending), std::move(load), creds, markAll, scope);
        const StepResult r = co_await std::move(sending);
        switch (r.kind) {
        case StepResult::Kind::Accepted:
            logLine(QStringLiteral("[Sync] 🎉 %1/%2").arg(r.marked).arg(r.sent) + texts.countSuffix);
            break;
        case StepResult::Kind::Refused:
            logLine(QStringLiteral("[Sync] ❌ Worker respondió %1").arg(r.status) + texts.refusal + r.detail);
            break;
        case StepResult::Kind::Failed:
            logLine(texts.error + r.detail);
            break;
        case StepResult::Kind::Cut:
            leftStore(scope, texts.what, r);
            co_return false;
        }
    } catch (const std::exception& e) {
        logLine(texts.error + QString::fromUtf8(e.what()));
    }
    co_return scope.holds();
}

QCoro::Task<bool> productStep(PushScope scope)
{
    static const StepTexts texts{QStringLiteral("[Sync] 🔄 Buscando productos pendientes de sincronizar…"),
                                 QStringLiteral("[Sync] ✅ No hay productos pendientes."),
                                 QStringLiteral("[Sync] ⚠️ Sin tenant_id o token. Sync de productos cancelado."),
                                 QStringLiteral(" productos sincronizados."),
                                 QStringLiteral(" a sync de productos: "),
                                 QStringLiteral("[Sync] ❌ Error en sync de productos: "),
                                 QStringLiteral("productos")};
    co_return co_await runRecordStep(
        texts, QStringLiteral("/api/productos/batch"), "productos", [] { return DatabaseService::instance().loadUnsyncedStoreIds<Producto>(); },
        loaderOf<Producto>([](const Producto& p) { return p.toJson(); }),
        [](const std::vector<SyncMark>& marks) { DatabaseService::instance().markProductosSynced(marks); }, std::move(scope));
}

QCoro::Task<bool> deletionStep(PushScope scope)
{
    static const StepTexts texts{QStringLiteral("[Sync] 🔄 Buscando eliminaciones de productos pendientes…"),
                                 QStringLiteral("[Sync] ✅ No hay eliminaciones pendientes."),
                                 QStringLiteral("[Sync] ⚠️ Sin tenant_id o token. Sync de eliminaciones cancelado."),
                                 QStringLiteral(" eliminaciones sincronizadas."),
                                 QStringLiteral(" a sync de eliminaciones: "),
                                 QStringLiteral("[Sync] ❌ Error en sync de eliminaciones: "),
                                 QStringLiteral("eliminaciones")};
    co_return co_await runRecordStep(
        texts, QStringLiteral("/api/productos/delete-batch"), "ids",
        [] { return DatabaseService::instance().loadUnsyncedStoreIds<ProductoEliminado>(); },
        loaderOf<ProductoEliminado>([](const ProductoEliminado& m) { return ordered_json(m.id.toStdString()); }),
        [](const std::vector<SyncMark>& marks) { DatabaseService::instance().markProductoEliminadosSynced(marks); }, std::move(scope));
}

}  // namespace

QCoro::Task<void> CloudflareSyncService::syncPendingProductos()
{
    if (!isOnline.value())
        co_return;
    co_await productStep(PushScope::ofOpenStore());
}

QCoro::Task<void> CloudflareSyncService::syncPendingDeletions()
{
    if (!isOnline.value())
        co_return;
    co_await deletionStep(PushScope::ofOpenStore());
}

QCoro::Task<void> CloudflareSyncService::syncPendingVentas()
{
    if (syncStatus.value() == SyncStatus::Syncing || !isOnline.value())
        co_return;
    co_await run();
}

void CloudflareSyncService::storeOpened()
{
    updatePendingCount();
    // Its records go out in a run of their own, also while a run of the previous store is still
    // waiting for a reply: that one no longer owns the status.
    if (isOnline.value())
        run();
}

QCoro::Task<void> CloudflareSyncService::run()
{
    const quint64 id = ++m_runs;
    const PushScope scope = PushScope::ofOpenStore();
    // A run that a newer one replaced (another store was opened) leaves the status to that one.
    const auto fail = [this, id] {
        if (m_runs == id)
            setStatus(SyncStatus::Error);
    };
    setStatus(SyncStatus::Syncing);
    for (QCoro::Task<bool> (*step)(PushScope) : {productStep, deletionStep}) {
        if (!isOnline.value())
            continue;
        QCoro::Task<bool> stepping = step(scope);
        if (!co_await std::move(stepping)) {
            fail();
            co_return;
        }
    }

    logLine(QStringLiteral("[Sync] 🔄 Iniciando sync de ventas con Cloudflare…"));
    const QString what = QStringLiteral("ventas");
    try {
        QCoro::Task<std::vector<qint64>> reading = DatabaseService::instance().loadUnsyncedStoreIds<Venta>();
        std::vector<qint64> pending = co_await std::move(reading);
        if (leftStore(scope, what)) {
            fail();
            co_return;
        }
        if (pending.empty()) {
            logLine(QStringLiteral("[Sync] ✅ No hay ventas pendientes."));
            setStatus(SyncStatus::Success);
            pendingCount.setValue(0);
            co_return;
        }
        const Credentials creds = readCredentials();
        if (!creds.complete()) {
            logLine(QStringLiteral("[Sync] ⚠️ Sin tenant_id o token. Sync cancelado."));
            setStatus(SyncStatus::Error);
            co_return;
        }
        if (namesOtherTenant(scope, creds, what)) {
            fail();
            co_return;
        }
        QCoro::Task<StepResult> sending = sendInBatches(
            QStringLiteral("/api/ventas/batch"), "ventas", std::move(pending), loaderOf<Venta>([](const Venta& v) { return v.toJson(); }),
            creds, [](const std::vector<SyncMark>& marks) { DatabaseService::instance().markVentasSynced(marks); }, scope);
        const StepResult r = co_await std::move(sending);
        if (r.kind == StepResult::Kind::Cut) {
            leftStore(scope, what, r);
            fail();
            co_return;
        }
        if (r.kind == StepResult::Kind::Accepted && r.sent == 0) {
            logLine(QStringLiteral("[Sync] ❌ Error en sync: ninguna venta pendiente se pudo codificar"));
            setStatus(SyncStatus::Error);
            co_return;
        }
        co_await updatePendingCount();
        if (r.kind == StepResult::Kind::Accepted) {
            logLine(QStringLiteral("[Sync] 🎉 %1/%2 ventas sincronizadas.").arg(r.marked).arg(r.sent));
            setStatus(SyncStatus::Success);
        } else {
            logLine(r.kind == StepResult::Kind::Refused ? QStringLiteral("[Sync] ❌ Worker respondió %1: ").arg(r.status) + r.detail
                                                        : QStringLiteral("[Sync] ❌ Error en sync: ") + r.detail);
            setStatus(SyncStatus::Error);
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("[Sync] ❌ Error en sync: ") + QString::fromUtf8(e.what()));
        fail();
    }
}

SyncService& SyncService::instance()
{
    static SyncService service;
    return service;
}
