// Serves a store of generated products through the LAN server until killed (for lan_bench.sh).
// Usage: lan_serve <port> <empty folder> [products] [key]
#include "core/app_paths.h"
#include "core/lan_config.h"
#include "core/preferences.h"
#include "models/producto.h"
#include "services/database_service.h"
#include "services/local_server_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <cstdio>
#include <vector>

static QString barcodeOf(int i) { return QStringLiteral("759%1").arg(i, 10, 10, QLatin1Char('0')); }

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
    std::printf("ready %lld %d %lld\n", static_cast<long long>(port), count, static_cast<long long>(QCoreApplication::applicationPid()));
    std::fflush(stdout);
    return app.exec();
}
