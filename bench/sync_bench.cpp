// A push of 10,000 pending sales to a loopback worker, beside a baseline that only encodes the
// same sales and POSTs the same bytes with a bare QNetworkAccessManager.
#include "bench_report.h"
#include "loopback_worker.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/install_settings.h"
#include "core/preferences.h"
#include "services/connectivity.h"
#include "services/database_service.h"
#include "services/sync_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QCoro/QCoroNetworkReply>
#include <sys/resource.h>

#include <algorithm>

namespace {

// Seeds 10,000 sales into a tenant store and points the sync service at a LoopbackWorker. It then
// times CloudflareSyncService::syncPendingVentas against a baseline that encodes the same sales in
// kBatchSize chunks and POSTs them. Each round runs the baseline first, marks every sale pending
// again, and then runs the push. The worker's bodyBytes counter gives the payload size of each
// side. The median of the per-round push/baseline ratios must stay within 1.5, and peak resident
// memory is printed.
constexpr int kSales = 10000;

// Builds five item lines per sale; for i = 2 and line = 3 the line holds "Producto 13", barcode
// "7591000000013", price 4.25 and quantity 4.
QString itemsJson(int i)
{
    QString items = QStringLiteral("[");
    for (int line = 0; line < 5; ++line) {
        if (line)
            items += QLatin1Char(',');
        items += QStringLiteral("{\"nombre\":\"Producto %1\",\"codigoBarras\":\"75910%2\",\"precioDolar\":%3,\"cantidad\":%4}")
                     .arg(i * 5 + line)
                     .arg(i * 5 + line, 8, 10, QLatin1Char('0'))
                     .arg(1.25 + line)
                     .arg(line + 1);
    }
    return items + QLatin1Char(']');
}

void seed()
{
    DatabaseService::instance().store().writeTxn([] {
        auto sales = DatabaseService::instance().store().ventas();
        for (int i = 0; i < kSales; ++i) {
            Venta v;
            v.id = QStringLiteral("venta-%1").arg(i);
            v.totalDolar = 12.75;
            // Each sale is one second older than the one before it.
            v.fechaVenta = Timestamp(Clock::nowMicros() - qint64(i) * 1000000);
            v.pagoEfectivoDolar = 20;
            v.vueltoBs = 290.25;
            v.tasaBcvUsada = 40.5;
            v.buyerName = QStringLiteral("CONSUMIDOR FINAL");
            v.buyerRif = QStringLiteral("Venta Sin Identificación");
            v.nroFactura = i + 1;
            v.itemsJson = itemsJson(i);
            sales.put(v);
        }
    });
}

// Clears the synchronised flag on every sale, so each push round has all 10,000 sales to send.
void markAllPending() { DatabaseService::instance().store().exec(QStringLiteral("UPDATE ventas SET sincronizado = 0")); }

template <typename Fn>
double elapsedMs(Fn fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

template <typename T>
void wait(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    // The coroutine resumes loop.quit when the task finishes; done covers a task that completes
    // before loop.exec would start.
    auto body = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto running = body();
    if (!done)
        loop.exec();
}

QCoro::Task<void> baseline(QNetworkAccessManager& nam, QUrl url, const std::vector<Venta>& sales)
{
    // Sends one POST per slice of kBatchSize sales; the last slice holds whatever remains.
    for (size_t start = 0; start < sales.size(); start += CloudflareSyncService::kBatchSize) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (size_t i = start; i < std::min(sales.size(), start + CloudflareSyncService::kBatchSize); ++i)
            list.push_back(sales[i].toJson());
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["tenant_id"] = "tienda";
        body["ventas"] = std::move(list);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("Authorization", "Bearer token");
        request.setRawHeader("X-Tenant-Id", "tienda");
        QNetworkReply* reply = co_await nam.post(request, QByteArray::fromStdString(wire::dump(body)));
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        // The loopback worker is expected to answer "{}"; any other reply aborts the whole run.
        if (answer != "{}")
            qFatal("unexpected reply");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportFolderForTest(dir.path());
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
    Preferences::instance().setString(QStringLiteral("tenant_id"), QStringLiteral("tienda"));
    Preferences::instance().setSecret(QStringLiteral("auth_token"), QStringLiteral("token"));
    LoopbackWorker worker;
    InstallSettings settings = InstallSettings::compiledIn();
    settings.workerBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(worker.serverPort());
    InstallSettings::setForTest(settings);
    FakeConnectivityMonitor online(true);
    ConnectivityMonitor::setInstanceForTest(&online);
    CloudflareSyncService::instance().isOnline.setValue(true);
    wait(DatabaseService::instance().init(QStringLiteral("tienda")));
    seed();
    // Drops every Qt log message from here on, so logging does not run inside the timed rounds.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    // Read once while every seeded sale is still pending; each baseline round encodes this same
    // list.
    const std::vector<Venta> sales = DatabaseService::instance().getUnsyncedVentas();
    QNetworkAccessManager nam;
    const QUrl url(settings.workerBaseUrl + QStringLiteral("/api/ventas/batch?tenant_id=tienda"));
    wait(baseline(nam, url, sales));  // warm both connections up
    // The warm-up push marks every sale as synchronised, which is why each round calls
    // markAllPending before its push.
    wait(CloudflareSyncService::instance().syncPendingVentas());

    // Baseline and push in turn, kRounds times each; the target is the median of the per-round ratios.
    std::vector<double> base;
    std::vector<double> push;
    std::vector<double> ratios;
    qint64 baseBytes = 0;
    qint64 syncBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Reset before each side so bodyBytes counts only that side's request bodies.
        worker.bodyBytes = 0;
        base.push_back(elapsedMs([&] { wait(baseline(nam, url, sales)); }));
        baseBytes = worker.bodyBytes;
        markAllPending();
        CloudflareSyncService::instance().syncStatus.setValue(SyncStatus::Idle);
        worker.bodyBytes = 0;
        push.push_back(elapsedMs([&] { wait(CloudflareSyncService::instance().syncPendingVentas()); }));
        syncBytes = worker.bodyBytes;
        // Aborts if the push left any sale pending, so a timing is kept only for a complete push.
        if (!DatabaseService::instance().getUnsyncedVentas().empty())
            qFatal("the push left sales unsynchronised");
        ratios.push_back(push.back() / base.back());
    }

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const Spread b = spreadOf(base);
    const Spread p = spreadOf(push);
    std::printf("push of %d sales: %.1f ms (range %.1f-%.1f, %lld body bytes); encode + POST baseline: %.1f ms (range %.1f-%.1f, %lld body bytes)\n",
                kSales, p.median, p.low, p.high, static_cast<long long>(syncBytes), b.median, b.low, b.high,
                static_cast<long long>(baseBytes));
    // On Linux ru_maxrss is reported in kilobytes, so dividing by 1024 gives megabytes.
    std::printf("peak resident memory: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    const bool ok = reportTarget("sync push/encode+POST", spreadOf(ratios), 1.5, "x");
    // Clears the pointer to the fake monitor before online is destroyed at the end of main.
    ConnectivityMonitor::setInstanceForTest(nullptr);
    return ok ? 0 : 1;
}
