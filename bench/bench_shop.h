#pragma once

// The big shop the window benchmarks open: 50,000 products, a fifth of them at a stock of 10 or
// less (some sold out, a few below zero), and 200,000 sales spread over the two years up to now,
// paid in cash, by mobile payment or both, most of them synchronised.
#include "core/timestamp.h"
#include "models/store.h"
#include "services/database_service.h"

#include "core/app_paths.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <unistd.h>

namespace BenchShop {

constexpr int kProducts = 50000;
constexpr int kSales = 200000;
constexpr int kDays = 730;
constexpr qint64 kDay = qint64(86400) * 1000000;

inline qint64 stockOf(int i)
{
    // Every fifth product at -2..10, the others well stocked.
    return i % 5 == 0 ? (i / 5) % 13 - 2 : 40 + i % 160;
}

inline Producto producto(int i)
{
    Producto p;
    p.id = QStringLiteral("prod-%1").arg(i);
    p.codigoBarras = QStringLiteral("759%1").arg(i, 10, 10, QLatin1Char('0'));
    p.nombre = QStringLiteral("Producto número %1").arg(i);
    p.precioDolar = 1.0 + i % 100;
    p.precioCompra = 0.5 + i % 50;
    p.stockLocal = stockOf(i);
    return p;
}

inline Venta venta(int i, const Timestamp& now)
{
    const qint64 span = qint64(kDays) * kDay;
    Venta v;
    v.id = QStringLiteral("venta-%1").arg(i, 8, 10, QLatin1Char('0'));
    // Evenly spread back from now, oldest first, with a little jitter.
    v.fechaVenta = Timestamp(now.micros() - span + span / kSales * i + (i * 7919LL % 600) * 1000000LL - 600 * 1000000LL);
    v.totalDolar = 1.0 + (i % 97);
    v.tasaBcvUsada = 36.0 + (i % 25);
    if (i % 3 == 0) {
        v.pagoMobileBs = v.totalDolar * v.tasaBcvUsada;
    } else if (i % 3 == 1) {
        v.pagoEfectivoDolar = v.totalDolar;
    } else {
        v.pagoEfectivoDolar = v.totalDolar / 2;
        v.pagoMobileBs = v.totalDolar / 2 * v.tasaBcvUsada;
    }
    v.sincronizado = i % 50 != 0;
    v.itemsJson = QStringLiteral("[{\"nombre\":\"Producto número 12\",\"codigoBarras\":\"7590000000012\",\"precioDolar\":13.0,\"cantidad\":1}]");
    return v;
}

// Writes the shop, `scale` times its size, into the tenant's store (opened here) and closes it
// again, its log folded into the file.
inline void populate(const QString& tenant, int scale = 1)
{
    QCoro::waitFor(DatabaseService::instance().init(tenant));
    Store& store = DatabaseService::instance().store();
    const Timestamp now = Timestamp::now();
    store.writeTxn([&] {
        auto products = store.productos();
        for (int i = 0; i < kProducts * scale; ++i) {
            Producto p = producto(i);
            products.put(p);
        }
        auto sales = store.ventas();
        for (int i = 0; i < kSales * scale; ++i) {
            Venta v = venta(i / scale, now);
            v.id = QStringLiteral("venta-%1").arg(i, 8, 10, QLatin1Char('0'));
            sales.put(v);
        }
    });
    store.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    DatabaseService::resetForTest();
}

// The shop of `scale` times the size as a store file, made once and kept for later runs (a big one
// takes minutes to write) in $POS_BENCH_DATA, else bench-data beside the benchmark programs.
// Its sales are dated back from the day it was made. Copies it into the tenant's place in the
// current application-support folder, without a log.
inline void installCached(const QString& tenant, int scale)
{
    const QString cacheDir = qEnvironmentVariable("POS_BENCH_DATA", QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data"));
    const QString cached = QStringLiteral("%1/shop-x%2-schema%3-v1.sqlite").arg(cacheDir).arg(scale).arg(Store::kSchemaVersion);
    const QString folder = AppPaths::supportFolder() + QStringLiteral("/tenants/") + tenant;
    const QString target = folder + QLatin1Char('/') + tenant + QStringLiteral(".sqlite");
    if (!QFileInfo::exists(cached)) {
        std::printf("making the x%d shop for %s (once)...\n", scale, qPrintable(cached));
        std::fflush(stdout);
        const QString maker = QStringLiteral("bench-make-x%1").arg(scale);
        populate(maker, scale);
        QDir().mkpath(cacheDir);
        const QString made = AppPaths::supportFolder() + QStringLiteral("/tenants/") + maker + QLatin1Char('/') + maker + QStringLiteral(".sqlite");
        if (!QFile::rename(made, cached) && !(QFile::copy(made, cached) && QFile::remove(made)))
            qFatal("cannot keep the shop in %s", qPrintable(cached));
    }
    DatabaseService::resetForTest();
    AppPaths::makeOwnerOnlyFolder(folder);
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(target + QLatin1String(suffix));
    if (!QFile::copy(cached, target))
        qFatal("cannot copy %s", qPrintable(cached));
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Written out before the start is timed: the copy stays cached, and the system's write-back
    // of it does not land in the middle of a later start.
    QFile copy(target);
    if (!copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
        qFatal("cannot write out %s", qPrintable(target));
}

}  // namespace BenchShop
