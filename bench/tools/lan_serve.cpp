// Serves a store of generated products through the LAN server until killed or until its input
// ends (for lan_bench.sh).
// Usage: lan_serve <port> <empty folder> [products] [key]
// Reads commands on stdin, one a line, and answers each on stdout:
//   touch        changes one product through the store (the next catalogue is a new one) -> "touched"
//   probe-start  starts measuring the gaps of the event loop (a 1 ms timer)                -> "probing"
//   probe-stop   stops and prints the longest gap in ms                                     -> "stall <ms>"
#include "core/app_paths.h"
#include "core/lan_config.h"
#include "core/preferences.h"
#include "models/producto.h"
#include "models/store.h"
#include "services/database_service.h"
#include "services/local_server_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

QString barcodeOf(int i) { return QStringLiteral("759%1").arg(i, 10, 10, QLatin1Char('0')); }

void answer(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// The longest time between two ticks of a 1 ms timer on the event loop.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: lan_serve <port> <empty folder> [products] [key]\n");
        return 2;
    }
    const qint64 port = args[1].toLongLong();
    const int count = args.size() > 3 ? args[3].toInt() : 50000;
    const QString key = args.size() > 4 ? args[4] : QStringLiteral("bench-key");
    try {
        AppPaths::setSupportFolderForTest(args[2]);
        Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
        QCoro::waitFor(DatabaseService::instance().init(QStringLiteral("bench")));
        std::vector<Producto> productos(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Producto& p = productos[std::size_t(i)];
            p.id = QStringLiteral("prod-%1").arg(i);
            p.codigoBarras = barcodeOf(i);
            p.nombre = QStringLiteral("Producto de prueba número %1").arg(i);
            p.precioDolar = 1.25 + (i % 400) * 0.05;
            p.precioCompra = 0.8 + (i % 300) * 0.03;
            p.stockLocal = i % 97;
        }
        DatabaseService::instance().store().productos().putAll(productos);
        LanConfig::setServerPort(port);
        LanConfig::setLanSecret(key);
        LocalServerService::instance().start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lan_serve: %s\n", e.what());
        return 1;
    }

    StallProbe probe;
    int touches = 0;
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            return;
        if (n <= 0) {
            // Whoever drove it has gone, however it ended.
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, qsizetype(n));
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            try {
                if (command == "touch") {
                    auto p = DatabaseService::instance().getProductoByCodigoBarras(barcodeOf(0));
                    p->stockLocal = ++touches;
                    DatabaseService::instance().saveProducto(*p);
                    answer("touched");
                } else if (command == "probe-start") {
                    probe.start();
                    answer("probing");
                } else if (command == "probe-stop") {
                    answer("stall " + QByteArray::number(probe.stop()));
                }
            } catch (const std::exception& e) {
                answer(QByteArray("error ") + e.what());
            }
        }
    });

    std::printf("ready %lld %d %lld\n", static_cast<long long>(port), count, static_cast<long long>(QCoreApplication::applicationPid()));
    std::fflush(stdout);
    return app.exec();
}
