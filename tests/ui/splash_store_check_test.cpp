// The splash's store step with the real store: the full check of the file starts with the
// sequence and runs while the splash keeps painting, and a damaged store stops the sequence with
// the file named.
#include "core/preferences.h"
#include "screens/shell/splash_screen.h"
#include "services/database_service.h"
#include "shell_fakes.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <atomic>

namespace {

const QString kTenant = QStringLiteral("tienda");

QString storeFile(const TestEnv& env)
{
    return env.folder() + QStringLiteral("/tenants/") + kTenant + QLatin1Char('/') + kTenant + QStringLiteral(".sqlite");
}

// A store with a few hundred products, closed cleanly, named as the stored tenant.
void makeStore()
{
    Preferences::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("huella-de-prueba"));
    Preferences::instance().setString(QStringLiteral("tenant_id"), kTenant);
    awaitTask(DatabaseService::instance().init(kTenant));
    DatabaseService::instance().store().writeTxn([] {
        for (int i = 0; i < 300; ++i) {
            Producto p;
            p.id = QStringLiteral("prod-%1").arg(i);
            p.codigoBarras = QStringLiteral("code-%1").arg(i);
            p.nombre = QStringLiteral("Producto de prueba número %1").arg(i);
            p.stockLocal = 10;
            DatabaseService::instance().saveProducto(p);
        }
    });
    DatabaseService::resetForTest();
}

// Counts the paint events of a widget and all its children.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* root)
    {
        root->installEventFilter(this);
        for (QWidget* w : root->findChildren<QWidget*>())
            w->installEventFilter(this);
    }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        return QObject::eventFilter(watched, event);
    }

private:
    int m_paints = 0;
};

}  // namespace

class SplashStoreCheckTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { DatabaseService::resetForTest(); }

    // The check is held open on its thread: meanwhile the splash paints new frames, and the
    // sequence goes on once the check has passed.
    void paintsWhileTheStoreIsChecked()
    {
        TestEnv env;
        makeStore();
        QThread* const uiThread = QThread::currentThread();
        std::atomic<bool> entered{false};
        std::atomic<bool> left{false};
        std::atomic<bool> onUiThread{false};
        QSemaphore go;
        DatabaseService::instance().setFileCheckHookForTest([&] {
            onUiThread = QThread::currentThread() == uiThread;
            entered = true;
            go.tryAcquire(1, 10000);
            left = true;
        });

        FakeShellServices fake;
        fake.realDatabase = true;
        int navigations = 0;
        SplashScreen splash(fake, [&] { ++navigations; });
        splash.resize(1366, 768);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        PaintCounter counter(&splash);
        // The check starts with the sequence, before the first pause has ended.
        QTRY_VERIFY(entered);
        QCOMPARE(splash.statusText(), QStringLiteral("Cargando configuración..."));
        QCOMPARE(splash.detailText(), QStringLiteral("Comprobando que el archivo de datos esté sano..."));
        QVERIFY(fake.release());  // the 400 ms pause
        QVERIFY(fake.release());  // the 300 ms pause: the store step awaits the check

        const int paintsBefore = counter.paints();
        QTRY_VERIFY(counter.paints() > paintsBefore + 2);
        QVERIFY2(!left, "the frames came only after the check had ended");
        QVERIFY(!onUiThread);
        QCOMPARE(splash.statusText(), QStringLiteral("Conectando base de datos..."));
        QCOMPARE(splash.detailText(), QStringLiteral("Comprobando que el archivo de datos esté sano..."));

        go.release();
        QTRY_COMPARE(splash.statusText(), QStringLiteral("Configurando red local..."));
        QCOMPARE(splash.detailText(), QString());
        while (fake.release()) {
        }
        QCOMPARE(splash.statusText(), QStringLiteral("¡Listo!"));
        QCOMPARE(navigations, 1);
        QCOMPARE(int(DatabaseService::instance().getAllProductos().size()), 300);
    }

    // A store whose last bytes are missing: the splash stops with the file's path and the
    // reason, the bar keeps running, and the file is as it was.
    void damagedStoreStopsWithItsPath()
    {
        TestEnv env;
        makeStore();
        const QString file = storeFile(env);
        QVERIFY(QFile::resize(file, QFileInfo(file).size() - 100));
        const QByteArray before = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        FakeShellServices fake;
        fake.realDatabase = true;
        int navigations = 0;
        SplashScreen splash(fake, [&] { ++navigations; });
        splash.show();
        QVERIFY(fake.release());
        QVERIFY(fake.release());
        const QString expected = QStringLiteral("Error al iniciar: No se pudo abrir el almacén ") + file + QStringLiteral(": ");
        QTRY_VERIFY2(splash.statusText().startsWith(expected), qPrintable(splash.statusText()));
        QCOMPARE(splash.detailText(), QString());
        QVERIFY2(splash.statusText().contains(QStringLiteral("dañado")), qPrintable(splash.statusText()));
        QVERIFY(splash.isProgressVisible());
        QVERIFY(!fake.release());
        QCOMPARE(navigations, 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == before);
    }
};

QTEST_MAIN(SplashStoreCheckTest)
#include "splash_store_check_test.moc"
