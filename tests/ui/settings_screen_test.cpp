// The settings page against real preferences, a loopback cloud stub and the real LAN server:
// load and save with their checks, the invoice counter rule, the cloud pull and push, reset,
// the LAN save, the manual update check and the two layouts.
#include "core/install_settings.h"
#include "core/lan_config.h"
#include "core/log.h"
#include "core/settings.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_services.h"
#include "services/local_server_service.h"
#include "support/stub_http_server.h"
#include "support/test_env.h"
#include "support/typing.h"
#include "support/ui_test_main.h"
#include "widgets/kit.h"
#include "widgets/snack_bar.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The real cloud profile and LAN server; the update check answers as told.
class TestSettingsServices : public SettingsServices {
public:
    // What checkForUpdate returns when checkError is empty. Left unset, the page is told there is
    // no newer version.
    std::optional<UpdateOffer> offer;
    // A non-empty value makes checkForUpdate throw with this text, standing for a failed check. It
    // wins over offer when both are set.
    QString checkError;
    // Versions handed to showUpdate, in call order, so a test can tell whether the page offered an
    // update.
    QStringList shown;
    // The throw happens inside the coroutine body, so the exception reaches the page where it
    // awaits the task, not at the call that creates it.
    QCoro::Task<std::optional<UpdateOffer>> checkForUpdate() override
    {
        if (!checkError.isEmpty())
            throw std::runtime_error(checkError.toStdString());
        co_return offer;
    }
    // Records only the version; the parent widget and the rest of the offer are not kept.
    void showUpdate(QWidget*, const UpdateOffer& o) override { shown << o.version; }
    // Fixed version that manualUpdateCheck expects both in the version label and in the up-to-date
    // toast.
    QString appVersion() override { return QStringLiteral("1.2.3"); }
};

// Member order matters: env and stub exist before the constructor body points the install settings
// at the stub. Members are destroyed in reverse order after the destructor body has already
// deleted the page, so the page never outlives services or stub.
struct Fixture {
    TestEnv env;
    StubHttpServer stub;
    TestSettingsServices services;
    QWidget window;
    // Created by open() as a child of window and deleted in the destructor; null until open()
    // runs.
    SettingsScreen* page = nullptr;

    // Every cloud request of the test goes to the loopback stub. The margin-free layout lets the
    // page fill the window, and the 1200 width is the wide case of layoutByWidth.
    Fixture()
    {
        // Copies the current install settings and changes only the worker URL, so values such as
        // defaultLanKey, read later by lanSaveStartsAndStops, stay as they are.
        InstallSettings s = InstallSettings::current();
        s.workerBaseUrl = stub.baseUrl();
        InstallSettings::setForTest(s);
        // The layout takes the window as parent and is owned by it.
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(1200, 760);
    }
    ~Fixture()
    {
        delete page;
        // The LAN server is a process-wide instance, so a server started by one test is stopped
        // here before the next test begins.
        LocalServerService::instance().stop();
    }
    // A stored token and tenant make the page talk to the cloud. Without them neither load nor
    // save sends a request, as defaultsWithoutAccount checks.
    void account()
    {
        Settings::setSecret(Setting::AuthToken, QStringLiteral("tok-123"));
        Settings::setText(Setting::TenantId, QStringLiteral("bodega_1"));
    }
    void open()
    {
        page = new SettingsScreen(services, &window);
        // The spy exists only after construction. A load that ended earlier is caught by the
        // isLoading check below instead.
        QSignalSpy loaded(page, &SettingsScreen::loadFinished);
        window.layout()->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A page that is no longer loading has already finished, possibly before the spy existed,
        // so waiting for the signal could time out. A failing QVERIFY here returns only from this
        // helper.
        if (page->isLoading())
            QTRY_VERIFY(loaded.size() >= 1);
    }
    // Looks a child up by object name and type, QLineEdit by default; the result is null when
    // either does not match.
    template <typename T = QLineEdit>
    T* field(const char* name) const { return page->findChild<T*>(QString::fromLatin1(name)); }
    // Leaves controlField alone, so the invoice counter stays unedited unless a test types into
    // it.
    void fill(const QString& nombre, const QString& rif, const QString& tel, const QString& dir, const QString& iva)
    {
        field("nombreField")->setText(nombre);
        field("rifField")->setText(rif);
        field("telefonoField")->setText(tel);
        field<QPlainTextEdit>("direccionField")->setPlainText(dir);
        field("ivaField")->setText(iva);
    }
    void save()
    {
        // A save that finishes during click() has already emitted by the time the spy is checked
        // below.
        QSignalSpy saved(page, &SettingsScreen::saveFinished);
        page->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        // Neither loading nor finished right after the click means the checks refused the input
        // before any work started.
        if (!page->isLoading() && saved.isEmpty())
            return;  // refused by the checks
        QTRY_COMPARE(saved.size(), 1);
    }
    // Only selects server mode and fills the port; the LAN save button is not pressed.
    void selectLan(quint16 port)
    {
        page->findChild<QPushButton*>(QStringLiteral("modeServer"))->click();
        field("serverPortField")->setText(QString::number(port));
    }
    // Drains the snack bar: it reads the current text, dismisses it and repeats until the text is
    // empty. Toasts come back in the order shown and are consumed, so a second call returns only
    // newer ones.
    QStringList toasts()
    {
        QStringList out;
        SnackBar& bar = SnackBar::of(page);
        while (!bar.currentText().isEmpty()) {
            out << bar.currentText();
            bar.dismiss();
        }
        return out;
    }
};

QString stored(Setting s) { return Settings::text(s).value_or(QStringLiteral("<none>")); }

}  // namespace

class SettingsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With nothing stored, the page shows IVA 16.0, counter 1, an empty name, the LAN defaults, a
    // hidden secret and standalone mode.
    void defaultsWithoutAccount()
    {
        Fixture f;
        f.open();
        QCOMPARE(f.field("ivaField")->text(), QStringLiteral("16.0"));
        QCOMPARE(f.field("controlField")->text(), QStringLiteral("1"));
        QCOMPARE(f.field("nombreField")->text(), QString());
        QCOMPARE(f.field("serverIpField")->text(), QStringLiteral("192.168.1.100"));
        QCOMPARE(f.field("serverPortField")->text(), QStringLiteral("8080"));
        QCOMPARE(f.field("lanSecretField")->echoMode(), QLineEdit::Password);
        QCOMPARE(f.page->lanMode(), LanMode::Standalone);
        // Minimal input that passes every check.
        f.fill("Bodega", "J-1", "0412", "Calle 1", "16");
        f.save();
        QCOMPARE(f.toasts(), QStringList{"Configuración guardada exitosamente."});
        QCOMPARE(f.stub.requestCount(), 0);  // no account: no request at load or save
    }

    // Each field is trimmed at both ends, the rif is uppercased ("j-12345678-9 " becomes
    // "J-12345678-9"), the inner newline of the address is kept and " 12.5" parses to 12.5.
    void saveStoresTrimmed()
    {
        Fixture f;
        f.open();
        f.fill("  Bodega Luz ", "j-12345678-9 ", " 0412-1234567", " Av. 1\nLocal 2 ", " 12.5");
        // setText alone is followed by a key press, a clear and typing, so the counter counts as
        // edited. invoiceCounterLeftUnedited shows that an unedited counter is not written.
        f.field("controlField")->setText("1001");
        QTest::keyClick(f.field("controlField"), Qt::Key_End);  // edited by the user
        f.field("controlField")->clear();
        QTest::keyClicks(f.field("controlField"), "1001");
        f.save();
        QCOMPARE(stored(Setting::FiscalNombre), QStringLiteral("Bodega Luz"));
        QCOMPARE(stored(Setting::FiscalRif), QStringLiteral("J-12345678-9"));
        QCOMPARE(stored(Setting::FiscalTelefono), QStringLiteral("0412-1234567"));
        QCOMPARE(stored(Setting::FiscalDireccion), QStringLiteral("Av. 1\nLocal 2"));
        QCOMPARE(Settings::decimal(Setting::FiscalIva), std::optional<double>(12.5));
        QCOMPARE(Settings::integer(Setting::FiscalControlInicial), std::optional<qint64>(1001));
    }

    // A refused field shows its message under it and nothing is stored.
    void refusedSave_data()
    {
        // Refusals covered: a two-character rif below the three-character minimum, a comma
        // decimal, a negative rate, a zero counter and an empty counter.
        QTest::addColumn<QString>("rif");
        QTest::addColumn<QString>("iva");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("short rif") << "J1" << "16" << "5" << "rif" << "Identificación muy corta (mínimo 3 caracteres)";
        QTest::newRow("comma iva") << "J-1" << "16,5" << "5" << "iva" << "Ingresa un porcentaje válido";
        QTest::newRow("negative iva") << "J-1" << "-1" << "5" << "iva" << "Ingresa un porcentaje válido";
        QTest::newRow("invoice 0") << "J-1" << "16" << "0" << "control" << "Ingresa un número entero positivo";
        QTest::newRow("invoice empty") << "J-1" << "16" << "" << "control" << "El número inicial es obligatorio";
    }
    // Only the named field gets a message, and nothing is saved in part. Even rows with a valid
    // counter of 5 leave the stored counter at its default 1.
    void refusedSave()
    {
        QFETCH(QString, rif);
        QFETCH(QString, iva);
        QFETCH(QString, control);
        QFETCH(QString, field);
        QFETCH(QString, message);
        Fixture f;
        f.open();
        f.fill("Bodega", rif, "0412", "Calle", iva);
        // Typing makes the counter an edited field, so its value takes part in the checks.
        f.field("controlField")->clear();
        QTest::keyClicks(f.field("controlField"), control);
        f.save();
        QCOMPARE(f.page->fieldError(field), message);
        QCOMPARE(f.page->fieldError("nombre"), QString());
        QVERIFY(!f.page->isLoading());
        QCOMPARE(stored(Setting::FiscalNombre), QStringLiteral("<none>"));
        QCOMPARE(Settings::integer(Setting::FiscalControlInicial), std::optional<qint64>(1));
        QCOMPARE(f.toasts(), QStringList{});
    }

    // Sales made while the page was open advanced the counter: an untouched field keeps theirs.
    void invoiceCounterLeftUnedited()
    {
        // Trace: the page opens showing 5, the store moves to 9 and a save with the field
        // untouched keeps 9. Typing 20 stores 20. After the store moves to 21, a save without
        // typing keeps 21, so after a save the field counts as unedited again.
        Fixture f;
        Settings::setInteger(Setting::FiscalControlInicial, 5);
        f.open();
        QCOMPARE(f.field("controlField")->text(), QStringLiteral("5"));
        Settings::setInteger(Setting::FiscalControlInicial, 9);  // four sales meanwhile
        f.fill("Bodega", "J-1", "0412", "Calle", "16");
        f.save();
        QCOMPARE(Settings::integer(Setting::FiscalControlInicial), std::optional<qint64>(9));
        // selectAll followed by typing replaces "5" with "20" through key events, which marks the
        // field as edited.
        f.field("controlField")->selectAll();
        QTest::keyClicks(f.field("controlField"), "20");
        f.save();
        QCOMPARE(Settings::integer(Setting::FiscalControlInicial), std::optional<qint64>(20));
        Settings::setInteger(Setting::FiscalControlInicial, 21);  // one more sale
        f.save();
        QCOMPARE(Settings::integer(Setting::FiscalControlInicial), std::optional<qint64>(21));
    }

    // Pulled values are stored as sent: the rif is neither trimmed nor uppercased. A missing rif
    // and a null phone become empty strings, a null name or a non-200 status leaves everything as
    // it was, and a numeric rif logs an error after the name was already stored.
    void cloudPull_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");  // name, rif, address, phone as stored
        QTest::addColumn<QString>("logged");
        // The two values stored before opening, plus the two settings never set.
        const QStringList untouched{"Local", "J-0", "<none>", "<none>"};
        QTest::newRow("profile") << 200 << QByteArray("{\"nombre_negocio\":\"Bodega Sol\",\"rif\":\"j-9 \",\"direccion\":\"Calle 2\",\"telefono\":\"0414\"}")
                                 << QStringList{"Bodega Sol", "j-9 ", "Calle 2", "0414"} << "";
        QTest::newRow("rif missing, phone null") << 200 << QByteArray("{\"nombre_negocio\":\"Sol\",\"direccion\":\"C\",\"telefono\":null}")
                                                 << QStringList{"Sol", "", "C", ""} << "";
        QTest::newRow("name null") << 200 << QByteArray("{\"nombre_negocio\":null,\"rif\":\"J-5\"}") << untouched << "";
        QTest::newRow("not 200") << 500 << QByteArray("{\"nombre_negocio\":\"X\"}") << untouched << "";
        QTest::newRow("rif a number") << 200 << QByteArray("{\"nombre_negocio\":\"Sol\",\"rif\":5}")
                                      << QStringList{"Sol", "J-0", "<none>", "<none>"}
                                      << "Error sincronizando configuración de la nube: ";
    }
    // The load sends exactly one GET with the bearer token and tenant header. The name field shows
    // what ended up stored, and no captured log line may contain the token.
    void cloudPull()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        QFETCH(QString, logged);
        Fixture f;
        f.account();
        Settings::setText(Setting::FiscalNombre, QStringLiteral("Local"));
        Settings::setText(Setting::FiscalRif, QStringLiteral("J-0"));
        // Queued before open because the pull runs as part of the load.
        f.stub.enqueue(StubReply::json(body, status));
        // Created before open so the load's log lines are captured.
        LogCapture log;
        f.open();
        QCOMPARE(f.stub.requestCount(), 1);
        const StubRequest r = f.stub.requests().at(0);
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target, QByteArray("/api/configuracion"));
        QCOMPARE(r.header("Authorization"), std::optional<QByteArray>("Bearer tok-123"));
        QCOMPARE(r.header("X-Tenant-ID"), std::optional<QByteArray>("bodega_1"));
        QCOMPARE((QStringList{stored(Setting::FiscalNombre), stored(Setting::FiscalRif), stored(Setting::FiscalDireccion),
                              stored(Setting::FiscalTelefono)}),
                 expected);
        QCOMPARE(f.field("nombreField")->text(), expected[0]);
        if (logged.isEmpty())
            QVERIFY(!log.contains("Error sincronizando"));
        else
            QVERIFY(log.contains(logged));
        for (const QString& line : log.lines())
            QVERIFY(!line.contains("tok-123"));
    }

    // A redirect is not followed: the other address never sees the token or the tenant.
    void pullRedirectKeepsToken()
    {
        // The second stub is the redirect target. It must receive nothing, and the redirect itself
        // stores nothing.
        Fixture f;
        f.account();
        StubHttpServer other;
        f.stub.enqueue(StubReply::redirect(other.url("/api/configuracion")));
        f.open();
        QCOMPARE(f.stub.requestCount(), 1);
        // A fixed wait, since no signal marks a request that should never arrive.
        QTest::qWait(100);
        QCOMPARE(other.requestCount(), 0);
        QCOMPARE(stored(Setting::FiscalNombre), QStringLiteral("<none>"));
    }

    void cloudPush_data()
    {
        // Status 0 with reachable false means no server listens at the worker URL during the save.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("logged");
        QTest::newRow("accepted") << 200 << true << "";
        QTest::newRow("refused") << 403 << true << "Advertencia: No se pudo sincronizar la configuración con la nube.";
        QTest::newRow("redirected") << 302 << true << "Advertencia: No se pudo sincronizar la configuración con la nube.";
        QTest::newRow("no connection") << 0 << false << "Error de red al sincronizar configuración: ";
    }
    // The 404 answers the load's pull and changes nothing. The save then pushes, and its local
    // toast appears whatever the push outcome, which only shows in the log.
    void cloudPush()
    {
        QFETCH(int, status);
        QFETCH(bool, reachable);
        QFETCH(QString, logged);
        Fixture f;
        f.account();
        StubHttpServer other;
        f.stub.enqueue(StubReply::json("{}", 404));  // the load's pull
        f.open();
        // The URL is switched after open, so the load's pull still reached the stub. The save then
        // targets a loopback port with no listener.
        if (!reachable) {
            InstallSettings s = InstallSettings::current();
            s.workerBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(StubHttpServer::unusedPort());
            InstallSettings::setForTest(s);
        } else if (status == 302) {
            f.stub.enqueue(StubReply::redirect(other.url("/api/configuracion")));
        } else {
            f.stub.enqueue(StubReply::json("{}", status));
        }
        LogCapture log;
        f.fill("Bodega \"Sol\"", "j-1", "0412", "Calle ñ", "16");
        f.save();
        QCOMPARE(f.toasts(), QStringList{"Configuración guardada exitosamente."});
        if (logged.isEmpty())
            QVERIFY(!log.contains("sincronizar"));
        else
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
        // No row, the redirect included, may reach the second stub.
        QCOMPARE(other.requestCount(), 0);
        if (!reachable)
            return;
        QCOMPARE(f.stub.requestCount(), 2);
        // Request 0 is the load's GET and request 1 the push.
        const StubRequest r = f.stub.requests().at(1);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/api/configuracion"));
        QCOMPARE(r.header("Content-Type"), std::optional<QByteArray>("application/json"));
        QCOMPARE(r.header("Authorization"), std::optional<QByteArray>("Bearer tok-123"));
        QCOMPARE(r.header("X-Tenant-ID"), std::optional<QByteArray>("bodega_1"));
        // The quotes in the name are escaped, the rif is uppercased from "j-1", the ñ is sent as
        // is rather than escaped, and tasa_bcv 1.0 is added after the phone.
        QCOMPARE(r.body, QByteArray("{\"nombre_negocio\":\"Bodega \\\"Sol\\\"\",\"rif\":\"J-1\",\"direccion\":\"Calle ñ\","
                                    "\"telefono\":\"0412\",\"tasa_bcv\":1.0}"));
    }

    void reset_data()
    {
        // Each answer is given through Typing::answerQuestion; only confirmYes restores.
        QTest::addColumn<QString>("answer");
        QTest::newRow("restore") << "confirmYes";
        QTest::newRow("cancel") << "confirmNo";
        QTest::newRow("Enter answers no") << "enter";
        QTest::newRow("a scan answers nothing") << "scan";
    }
    void reset()
    {
        // Non-default values are stored first, the LAN port included. A yes restores only the
        // fiscal and billing settings and reloads the fields, while the LAN port stays 9999. Any
        // other answer changes nothing and shows no toast.
        QFETCH(QString, answer);
        Fixture f;
        Settings::setText(Setting::FiscalNombre, QStringLiteral("Bodega"));
        Settings::setDecimal(Setting::FiscalIva, 8);
        Settings::setInteger(Setting::FiscalControlInicial, 77);
        LanConfig::setServerPort(9999);
        f.open();
        // The stored 8 shows with one decimal, like the default "16.0".
        QCOMPARE(f.field("ivaField")->text(), QStringLiteral("8.0"));
        f.page->findChild<QPushButton*>(QStringLiteral("resetButton"))->click();
        QDialog* ask = nullptr;
        // The dialog may appear after click() returns, so it is polled. The inner parentheses
        // assign the pointer and then test it.
        QTRY_VERIFY((ask = f.page->findChild<QDialog*>(QStringLiteral("resetDialog"))));
        // Created once the dialog is open, so it counts only a reload caused by the answer.
        QSignalSpy loaded(f.page, &SettingsScreen::loadFinished);
        QVERIFY(Typing::answerQuestion(ask, answer));
        const bool yes = answer == QLatin1String("confirmYes");
        // A restore reloads the page, so its loadFinished is awaited.
        if (yes)
            QTRY_COMPARE(loaded.size(), 1);
        else
            QTest::qWait(50);
        QCOMPARE(stored(Setting::FiscalNombre), yes ? QStringLiteral("<none>") : QStringLiteral("Bodega"));
        QCOMPARE(Settings::integer(Setting::FiscalControlInicial), std::optional<qint64>(yes ? 1 : 77));
        QCOMPARE(f.field("ivaField")->text(), yes ? QStringLiteral("16.0") : QStringLiteral("8.0"));
        QCOMPARE(f.field("controlField")->text(), yes ? QStringLiteral("1") : QStringLiteral("77"));
        QCOMPARE(LanConfig::getServerPort(), qint64(9999));
        if (yes)
            QTRY_COMPARE(SnackBar::of(f.page).currentText(), QStringLiteral("Valores restaurados por defecto."));
        else
            QCOMPARE(f.toasts(), QStringList{});
    }

    // The LAN save stores the fields and starts or stops the real server.
    void lanSaveStartsAndStops()
    {
        // Trace: server mode shows the port and hides the IP and stores nothing until saved. The
        // save trims the secret, stores mode and port, and runs the server on that port. Switching
        // to client and saving with empty port and secret stores 8080 and the install's
        // defaultLanKey and stops the server.
        Fixture f;
        f.open();
        QTcpServer probe;
        // Port 0 asks the system for a free port. Closing the probe releases it for the page's
        // server.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        f.page->findChild<QPushButton*>(QStringLiteral("modeServer"))->click();
        QCOMPARE(f.page->lanMode(), LanMode::Server);
        QVERIFY(f.field("serverPortField")->isVisible());
        QVERIFY(!f.field("serverIpField")->isVisible());
        QCOMPARE(LanConfig::getMode(), LanMode::Standalone);  // selecting stores nothing
        f.field("serverPortField")->setText(QString::number(port));
        f.field("lanSecretField")->setText(QStringLiteral(" clave-nueva "));
        QSignalSpy saved(f.page, &SettingsScreen::lanSaveFinished);
        f.page->findChild<QPushButton*>(QStringLiteral("saveLanButton"))->click();
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(LanConfig::getMode(), LanMode::Server);
        QCOMPARE(LanConfig::getServerPort(), qint64(port));
        QCOMPARE(LanConfig::getLanSecret(), QStringLiteral("clave-nueva"));
        QVERIFY(LocalServerService::instance().isRunning());
        QCOMPARE(LocalServerService::instance().port(), port);
        QCOMPARE(f.toasts(), QStringList{"Configuración de red guardada."});

        f.page->findChild<QPushButton*>(QStringLiteral("modeClient"))->click();
        QVERIFY(f.field("serverIpField")->isVisible());
        f.field("serverIpField")->setText(QStringLiteral(" 10.0.0.5 "));
        // Empty port and secret fall back to the defaults checked below.
        f.field("serverPortField")->clear();
        f.field("lanSecretField")->clear();
        f.page->findChild<QPushButton*>(QStringLiteral("saveLanButton"))->click();
        QTRY_COMPARE(saved.size(), 2);
        QCOMPARE(LanConfig::getMode(), LanMode::Client);
        QCOMPARE(LanConfig::getServerIp(), QStringLiteral("10.0.0.5"));
        QCOMPARE(LanConfig::getServerPort(), qint64(8080));
        QCOMPARE(LanConfig::getLanSecret(), InstallSettings::current().defaultLanKey);
        QVERIFY(!LocalServerService::instance().isRunning());
    }

    // A port another program holds ends the save without a toast and without ending the program.
    void lanSaveOnBusyPort()
    {
        // The save still ends with lanSaveFinished. The mode is stored, the server does not run,
        // no toast appears and the failure is only logged.
        Fixture f;
        f.open();
        QTcpServer holder;
        // Any holds the port on every interface, whichever address the page's server tries to
        // bind.
        QVERIFY(holder.listen(QHostAddress::Any, 0));
        f.selectLan(holder.serverPort());
        LogCapture log;
        QSignalSpy saved(f.page, &SettingsScreen::lanSaveFinished);
        f.page->findChild<QPushButton*>(QStringLiteral("saveLanButton"))->click();
        QTRY_COMPARE(saved.size(), 1);
        QVERIFY(!LocalServerService::instance().isRunning());
        QCOMPARE(LanConfig::getMode(), LanMode::Server);  // stored before the failure
        QCOMPARE(f.toasts(), QStringList{});
        QVERIFY(log.contains("Error guardando configuración de red: "));
    }

    void manualUpdateCheck_data()
    {
        // An up-to-date answer toasts with the current version, a newer one goes to showUpdate
        // with no toast, and a thrown error gives the connection toast.
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("up to date") << false << "" << QStringList{"VedovuvIZI está actualizado a la última versión (1.2.3)."};
        QTest::newRow("newer") << true << "" << QStringList{};
        QTest::newRow("failed") << false << "sin red" << QStringList{"No se pudo verificar la actualización. Revisa tu conexión a internet."};
    }
    void manualUpdateCheck()
    {
        QFETCH(bool, newer);
        QFETCH(QString, error);
        QFETCH(QStringList, toasts);
        Fixture f;
        if (newer)
            f.services.offer = UpdateOffer{"2.0.0", "https://x.app/S.exe", "Mejoras", false};
        f.services.checkError = error;
        f.open();
        QCOMPARE(f.field<QLabel>("versionLabel")->text(), QStringLiteral("Versión actual: 1.2.3"));
        // The version label comes from appVersion before any check runs.
        QSignalSpy done(f.page, &SettingsScreen::updateCheckFinished);
        f.page->findChild<QPushButton*>(QStringLiteral("checkUpdateButton"))->click();
        QTRY_COMPARE(done.size(), 1);
        // The checking state is cleared once the finished signal has fired, whatever the outcome.
        QVERIFY(!f.page->isCheckingUpdate());
        QCOMPARE(f.services.shown, newer ? QStringList{"2.0.0"} : QStringList{});
        QCOMPARE(f.toasts(), toasts);
    }

    // The icons the font embeds: restore on the reset button, a location mark inside the address
    // like the other fiscal fields' icons.
    void fieldAndButtonIcons()
    {
        // Pixmaps rendered at 18 px are compared, so the reset icon must match the restore glyph
        // pixel for pixel and differ from the refresh glyph.
        Fixture f;
        f.open();
        auto* reset = f.page->findChild<QPushButton*>(QStringLiteral("resetButton"));
        const QImage shown = reset->icon().pixmap(18, 18).toImage();
        QCOMPARE(shown, Kit::glyphIcon(Icons::restore, AppTheme::textOutlinedButton, 18).pixmap(18, 18).toImage());
        QVERIFY(shown != Kit::glyphIcon(Icons::refresh, AppTheme::textOutlinedButton, 18).pixmap(18, 18).toImage());
        auto* address = f.field<QPlainTextEdit>("direccionField");
        // The address edit carries a leadingIcon label with the location glyph. The icon font must
        // contain both glyphs, or the comparisons would pass on blank images.
        auto* mark = address->findChild<QLabel*>(QStringLiteral("leadingIcon"));
        QVERIFY(mark);
        QCOMPARE(mark->text(), AppTheme::icon(Icons::locationOn));
        QVERIFY(mark->isVisible());
        for (char32_t glyph : {Icons::restore, Icons::locationOn})
            QVERIFY(QFontMetrics(AppTheme::iconFont(18)).inFontUcs4(glyph));
        // Beside the text, not over it.
        QVERIFY(mark->geometry().right() < address->viewport()->geometry().left() + 2);
        QVERIFY(address->rect().contains(mark->geometry()));
    }

    // At 1366x768, scrolled to the end, the LAN save's own toast leaves its button in view.
    void lanToastLeavesSaveInView_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("server") << "modeServer";
        QTest::newRow("standalone") << "modeStandalone";
    }
    void lanToastLeavesSaveInView()
    {
        // At 1366x768 the page is scrolled to its end and the LAN save is clicked in each mode.
        // Its toast must not cover the button, which must lie fully inside the window.
        QFETCH(QString, mode);
        Fixture f;
        f.window.resize(1366, 768);
        f.open();
        // Same free-port probe as lanSaveStartsAndStops, so the server row can start a server.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        f.page->findChild<QPushButton*>(mode)->click();
        f.field("serverPortField")->setText(QString::number(port));
        auto* scroll = f.page->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
        // Lets the layout settle so the scroll bar's maximum is final before scrolling to the end.
        QApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        auto* save = f.page->findChild<QPushButton*>(QStringLiteral("saveLanButton"));
        QSignalSpy saved(f.page, &SettingsScreen::lanSaveFinished);
        save->click();
        QTRY_COMPARE(saved.size(), 1);
        QWidget* snack = SnackBar::of(f.page).currentWidget();
        QVERIFY(snack);
        // The button's rectangle in window coordinates, for the checks against the window and the
        // toast.
        const QRect button(save->mapTo(&f.window, QPoint(0, 0)), save->size());
        QVERIFY(f.window.rect().contains(button));
        QVERIFY2(!snack->geometry().intersects(button),
                 qPrintable(QStringLiteral("toast %1,%2 %3x%4 over button at y %5")
                                .arg(snack->x()).arg(snack->y()).arg(snack->width()).arg(snack->height()).arg(button.y())));
    }

    void layoutByWidth_data()
    {
        // At 1200 px, fiscal and billing sit side by side and the LAN card lies below them. At 700
        // px, the cards stack in one column.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("wide") << 1200 << true;
        QTest::newRow("narrow") << 700 << false;
    }
    void layoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        Fixture f;
        f.window.resize(width, 760);
        f.open();
        // Polled because the wide or narrow choice follows the resize after the window is shown.
        QTRY_COMPARE(f.page->isWide(), wide);
        auto* fiscal = f.page->findChild<QFrame*>(QStringLiteral("fiscalCard"));
        auto* billing = f.page->findChild<QFrame*>(QStringLiteral("billingCard"));
        auto* lan = f.page->findChild<QFrame*>(QStringLiteral("lanCard"));
        // Waits for a layout pass that gives the cards real sizes before geometry is compared.
        QTRY_VERIFY(fiscal->width() > 0);
        if (wide) {
            QCOMPARE(fiscal->y(), billing->y());
            // Side by side: the same top, widths within 1 px, and the LAN card below both. Its
            // width exceeds twice the fiscal width minus 10 px, so it spans both cards.
            QVERIFY(qAbs(fiscal->width() - billing->width()) <= 1);
            QVERIFY(lan->y() > fiscal->y() + fiscal->height() - 1);
            QVERIFY(lan->width() > fiscal->width() * 2 - 10);
        } else {
            // Stacked: the same left edge, with each card starting at or below the bottom of the
            // previous one.
            QCOMPARE(fiscal->x(), billing->x());
            QVERIFY(billing->y() >= fiscal->y() + fiscal->height());
            QVERIFY(lan->y() >= billing->y() + billing->height());
        }
    }
};

POS_UI_TEST_MAIN(SettingsScreenTest)
#include "settings_screen_test.moc"
