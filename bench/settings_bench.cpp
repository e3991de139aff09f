// The settings and admin pages becoming active on a store of 200,000 sales, beside the three
// raw COUNT(*) queries the admin counts amount to; and the installer download of a 50 MB file
// from a loopback server, beside curl fetching the same file, with the download's memory.
#include "bench_report.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "core/secret_protector.h"
#include "core/value_notifier.h"
#include "models/store.h"
#include "screens/admin/admin_panel_screen.h"
#include "screens/admin/admin_services.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_services.h"
#include "services/database_service.h"
#include "services/update_service.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Opens a store filled with generated products and sales, and builds a settings page and an admin
// page inside a stacked widget driven by a shared page-index notifier. It times those pages
// becoming active against the same three counts read over a separate read-only SQLite connection.
// A FileServer on its own thread serves a 50 MB file over loopback HTTP; the update service's
// download of it is timed against curl fetching the same URL, while resident memory and CPU are
// sampled into the global vectors. check() runs once before timing to confirm that the counts
// agree and that both downloads deliver the full file.
constexpr int kSales = 200000;
constexpr int kProducts = 2000;
// 50 × 1024 × 1024 = 52,428,800 bytes, the size both downloads must reach.
constexpr qint64 kFileBytes = 50LL * 1024 * 1024;
// One minute in microseconds, the unit Timestamp::micros uses.
constexpr qint64 kMinute = qint64(60) * 1000000;

sqlite3* gRaw = nullptr;
QStackedWidget* gStack = nullptr;
ValueNotifier<int>* gActive = nullptr;
AdminPanelScreen* gAdmin = nullptr;
QString gFileUrl;
QString gCurlOut;

void populate()
{
    QCoro::waitFor(DatabaseService::instance().init(QStringLiteral("bench")));
    Store& store = DatabaseService::instance().store();
    // Sale i is stamped start + i minutes, so sale 0 is 200,000 minutes ago and sale 199,999 is
    // one minute ago.
    const qint64 start = Timestamp::now().micros() - qint64(kSales) * kMinute;
    // All the puts go into a single write transaction.
    store.writeTxn([&] {
        auto productos = store.productos();
        for (int i = 0; i < kProducts; ++i) {
            Producto p;
            p.id = QStringLiteral("producto-%1").arg(i);
            // The barcode is zero-padded: product 42 gets "7590000000042".
            p.codigoBarras = QStringLiteral("759%1").arg(i, 10, 10, QLatin1Char('0'));
            p.nombre = QStringLiteral("Producto %1").arg(i);
            p.precioDolar = 1 + i % 20;
            p.stockLocal = 10;
            p.sincronizado = true;
            productos.put(p);
        }
        auto sales = store.ventas();
        for (int i = 0; i < kSales; ++i) {
            Venta v;
            // Product 42's sale id is "venta-00000042"; padding keeps ids sortable in index order.
            v.id = QStringLiteral("venta-%1").arg(i, 8, 10, QLatin1Char('0'));
            v.fechaVenta = Timestamp(start + qint64(i) * kMinute);
            v.totalDolar = 1.0 + i % 97;
            v.tasaBcvUsada = 36.0;
            // Every fiftieth sale (i = 0, 50, 100, …) is unsynced, which makes 4,000 of the
            // 200,000.
            v.sincronizado = i % 50 != 0;
            v.nroFactura = i + 1;
            v.itemsJson = QStringLiteral(R"([{"nombre":"Harina PAN","codigoBarras":"7591","precioDolar":1.5,"cantidad":2}])");
            sales.put(v);
        }
    });
}

// Returns -1 when the statement yields no row.
qint64 rawCount(const char* sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(gRaw, sql, -1, &st, nullptr);
    qint64 n = -1;
    if (sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

AdminCounts rawCounts()
{
    // The fields are in the order AdminCounts takes them: products, sales, then unsynced sales.
    // check() compares them field by field.
    return AdminCounts{rawCount("SELECT COUNT(*) FROM productos"), rawCount("SELECT COUNT(*) FROM ventas"),
                       rawCount("SELECT COUNT(*) FROM ventas WHERE sincronizado = 0")};
}

// The settings page and then the admin page become the active page: the notifier the layout
// sets, which the admin page answers by reading its counts again.
void PagesActive(benchmark::State& state)
{
    for (auto _ : state) {
        // Switching to settings and back means each iteration changes the notifier twice, so the
        // admin page reacts every time.
        gActive->setValue(SettingsScreen::kPageIndex);
        gActive->setValue(AdminPanelScreen::kPageIndex);
        benchmark::DoNotOptimize(gAdmin->counts().ventas);
    }
}

// The same with the toolkit's page switch around it (shown for scale; no target).
void PagesShown(benchmark::State& state)
{
    for (auto _ : state) {
        // Index 0 is the settings page and index 1 the admin page, in the order main adds them.
        gStack->setCurrentIndex(0);
        gActive->setValue(SettingsScreen::kPageIndex);
        gStack->setCurrentIndex(1);
        gActive->setValue(AdminPanelScreen::kPageIndex);
        benchmark::DoNotOptimize(gAdmin->counts().ventas);
    }
}

void RawCounts(benchmark::State& state)
{
    for (auto _ : state) {
        AdminCounts c = rawCounts();
        benchmark::DoNotOptimize(c.ventas);
    }
}

// A plain HTTP server on its own thread: every request gets the file, read from disk in 1 MB
// pieces as the socket drains.
class FileServer : public QTcpServer {
public:
    explicit FileServer(QString path) : m_path(std::move(path)) {}

protected:
    // This runs on the thread the server lives on. The socket is parented to the server and the
    // file to the socket, so deleting the socket frees both.
    void incomingConnection(qintptr fd) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(fd);
        auto* file = new QFile(m_path, socket);
        // Shared so the request bytes build up across several readyRead calls.
        auto head = std::make_shared<QByteArray>();
        auto pump = [socket, file] {
            // Keeps at most about 4 MB queued, reading 1 MB at a time. For example, with 3.5 MB
            // pending, one more read brings it to 4.5 MB and the loop stops until bytesWritten
            // calls pump again.
            while (socket->bytesToWrite() < 4 * 1024 * 1024 && !file->atEnd())
                socket->write(file->read(1024 * 1024));
            // The server hangs up only once the whole file has been read and everything queued has
            // been written.
            if (file->atEnd() && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::readyRead, socket, [socket, file, head, pump] {
            *head += socket->readAll();
            // The server waits for the blank line that ends the request headers; the isOpen test
            // stops a second response if more bytes arrive. The request path is ignored.
            if (!head->contains("\r\n\r\n") || file->isOpen())
                return;
            file->open(QIODevice::ReadOnly);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          QByteArray::number(file->size()) + "\r\nConnection: close\r\n\r\n");
            pump();
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    QString m_path;
};

// Parses a line such as "VmRSS:   12345 kB" to 12345. It returns 0 when the file or the line is
// missing.
qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

std::vector<double> gGrowthMb;  // resident growth during each download
std::vector<double> gOwnCpuMs;  // this process's CPU per download (the server thread included)
std::vector<double> gCurlCpuMs; // curl's CPU plus this process's (the server) per fetch

// User plus system time in milliseconds; for example, 1 s and 250,000 µs make 1,250 ms.
double cpuMs(int who)
{
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Runs the download coroutine inside a local event loop until it quits the loop. Resident memory
// is sampled at each progress callback, and the peak growth is recorded in MB. The path is empty
// on failure.
QString downloadOnce()
{
    const qint64 before = residentKb();
    qint64 peak = before;
    QEventLoop loop;
    QString path;
    QString error;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            auto onProgress = [&](double) { peak = std::max(peak, residentKb()); };
            auto download = UpdateService::instance().downloadUpdate(gFileUrl, onProgress);
            path = co_await std::move(download);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        loop.quit();
    };
    // The task must stay alive while the loop runs.
    auto running = body();
    loop.exec();
    // The growth is recorded even when the download fails.
    gGrowthMb.push_back(double(peak - before) / 1024.0);
    if (!error.isEmpty())
        std::fprintf(stderr, "download failed: %s\n", qPrintable(error));
    return path;
}

void UpdateDownload(benchmark::State& state)
{
    for (auto _ : state) {
        const double cpu0 = cpuMs(RUSAGE_SELF);
        const QString path = downloadOnce();
        gOwnCpuMs.push_back(cpuMs(RUSAGE_SELF) - cpu0);
        if (path.isEmpty()) {
            // The first failed download stops this benchmark.
            state.SkipWithError("download failed");
            return;
        }
    }
}

void CurlDownload(benchmark::State& state)
{
    for (auto _ : state) {
        const double self0 = cpuMs(RUSAGE_SELF);
        const double child0 = cpuMs(RUSAGE_CHILDREN);
        QProcess curl;
        // -s silences progress output and -o writes to gCurlOut, so curl fetches the same URL as
        // the update download.
        curl.start(QStringLiteral("/usr/bin/curl"), {QStringLiteral("-s"), QStringLiteral("-o"), gCurlOut, gFileUrl});
        if (!curl.waitForFinished(60000) || curl.exitCode() != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        // RUSAGE_CHILDREN counts curl once it has been waited for; the process's own CPU is added
        // for the server thread's share.
        gCurlCpuMs.push_back(cpuMs(RUSAGE_SELF) - self0 + cpuMs(RUSAGE_CHILDREN) - child0);
    }
}

bool check()
{
    const AdminCounts raw = rawCounts();
    // Makes the admin page active so it reads its counts before they are compared.
    gActive->setValue(AdminPanelScreen::kPageIndex);
    const AdminCounts shown = gAdmin->counts();
    const bool same = raw.productos == shown.productos && raw.ventas == shown.ventas && raw.unsynced == shown.unsynced &&
                      gAdmin->tile(1)->valueText() == QString::number(kSales);
    std::printf("counts: %lld products, %lld sales, %lld unsynced; page %s\n", (long long)shown.productos, (long long)shown.ventas,
                (long long)shown.unsynced, same ? "agrees with the raw queries" : "DISAGREES");
    const QString path = downloadOnce();
    QFile a(path);
    QProcess curl;
    curl.start(QStringLiteral("/usr/bin/curl"), {QStringLiteral("-s"), QStringLiteral("-o"), gCurlOut, gFileUrl});
    curl.waitForFinished(60000);
    QFile b(gCurlOut);
    // Both files must be exactly 52,428,800 bytes.
    const bool fileOk = a.size() == kFileBytes && b.size() == kFileBytes;
    std::printf("download: %lld bytes, curl %lld bytes\n", (long long)a.size(), (long long)b.size());
    std::fflush(stdout);
    // This download is left out of the growth figures that are reported later.
    gGrowthMb.clear();
    return same && fileOk;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
    // The directory holds the store and the served file, and is removed when main returns.
    QTemporaryDir dir;
    AppPaths::setSupportFolderForTest(dir.path());
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
    populate();
    // A separate read-only connection to the file just populated, used only by the raw counts.
    sqlite3_open_v2(DatabaseService::instance().store().filePath().toUtf8().constData(), &gRaw, SQLITE_OPEN_READONLY, nullptr);

    ValueNotifier<int> active(0);
    gActive = &active;
    QStackedWidget stack;
    gStack = &stack;
    stack.addWidget(new SettingsScreen(SettingsServices::real()));
    // The admin page is given the notifier the benchmarks set.
    gAdmin = new AdminPanelScreen(AdminServices::real(), &active);
    stack.addWidget(gAdmin);
    stack.resize(1280, 760);
    stack.show();
    // The stack is shown and laid out before anything is timed.
    app.processEvents();

    // The file served, on disk; the server on its own thread.
    const QString served = dir.filePath(QStringLiteral("served.bin"));
    {
        QFile f(served);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 131);
        // The 1 MB block is written fifty times, making the 50 MB file.
        for (qint64 n = 0; n < kFileBytes; n += block.size())
            f.write(block);
    }
    gCurlOut = dir.filePath(QStringLiteral("curl.bin"));
    QThread serverThread;
    auto* server = new FileServer(served);
    // Port 0 lets the system pick a free port; serverPort() reports it below.
    server->listen(QHostAddress::LocalHost, 0);
    // Connections are served on the server thread, while the main thread's event loop drives the
    // download.
    server->moveToThread(&serverThread);
    serverThread.start();
    gFileUrl = QStringLiteral("http://127.0.0.1:%1/dl/Setup-2.0.exe").arg(server->serverPort());
    UpdateService::setAllowLoopbackHttpForTest(true);

    // Runs before the benchmarks, so its results do not reach the timed rounds.
    bool ok = check();
    registerInterleaved("PagesActive", PagesActive, "RawCounts", RawCounts, benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PagesShown", PagesShown)->Unit(benchmark::kMicrosecond);
    registerInterleaved("UpdateDownload", UpdateDownload, "CurlDownload", CurlDownload, benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ok &= reporter.reportRatio("settings and admin pages active 200000 sales/raw COUNT(*) queries", "PagesActive", "RawCounts", 1.5);
    {
        // curl runs in a child process, so the benchmark's own CPU figure says nothing of it: the
        // target is the wall time per round; CPU (curl's counted from its rusage) is shown beside it.
        const auto& m = reporter.rounds.at("UpdateDownload");
        const auto& b = reporter.rounds.at("CurlDownload");
        std::vector<double> wall;
        // Rounds are paired by index up to the shorter list; for example, 900 ms against 600 ms
        // gives 1.5.
        for (size_t i = 0; i < std::min(m.size(), b.size()); ++i)
            wall.push_back(m[i].wall / b[i].wall);
        const Spread w = spreadOf(wall);
        const Spread own = spreadOf(gOwnCpuMs);
        const Spread curl = spreadOf(gCurlCpuMs);
        char detail[200];
        std::snprintf(detail, sizeof detail, "cpu per fetch %.1f ms vs curl %.1f ms (%.2fx)", own.median, curl.median,
                      curl.median > 0 ? own.median / curl.median : 0.0);
        // Passing needs at least five paired rounds and a median ratio of at most 1.5.
        ok &= reportTarget("update download 50 MB loopback/curl (wall)", w, 1.5, "x", w.count >= 5 && w.median <= 1.5, detail);
    }
    const Spread growth = spreadOf(gGrowthMb);
    ok &= reportTarget("update download resident growth 50 MB file", growth, 16, " MB");

    // The server lives on the server thread, so it is closed and deleted there, with the caller
    // blocking until that is done and before that thread quits.
    QMetaObject::invokeMethod(server, [server] { server->close(); delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    // The raw connection is closed before the store is reset.
    sqlite3_close_v2(gRaw);
    DatabaseService::resetForTest();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
