// The update dialog against a loopback download server with the platform steps replaced: its
// three states, the refused Escape and close while downloading, the error box and retry.
#include "core/install_settings.h"
#include "services/update_service.h"
#include "support/plain_reply_server.h"
#include "support/stub_http_server.h"
#include "support/test_env.h"
#include "support/ui_test_main.h"
#include "widgets/update_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QFontMetrics>
#include <QtTest>
#include <cmath>

namespace {

// Accepts any downloaded file by returning at once.
class PassingVerifier : public SignatureVerifier {
public:
    QCoro::Task<void> verify(const QString&) override { co_return; }
};

// Counts installer starts and reports success without starting anything.
class RecordingLauncher : public InstallerLauncher {
public:
    int starts = 0;
    bool startDetached(const QString&, const QStringList&) override
    {
        ++starts;
        return true;
    }
};

struct Fixture {
    TestEnv env;
    StubHttpServer stub;
    PlainReplyServer plain;
    PassingVerifier verifier;
    RecordingLauncher launcher;
    // Counts calls to the exit hook set in the constructor, so the test process keeps running.
    int exits = 0;
    QWidget window;
    UpdateDialog* dialog = nullptr;

    explicit Fixture(const QString& url = QStringLiteral("/dl/Setup-2.0.exe"))
    {
        // Loopback HTTP is allowed, and the idle timeout is shortened to 400 ms so a stalled
        // download fails within the test's wait.
        UpdateService::setAllowLoopbackHttpForTest(true);
        UpdateService::setIdleTimeoutForTest(std::chrono::milliseconds(400));
        UpdateService::setVerifierForTest(&verifier);
        UpdateService::setLauncherForTest(&launcher);
        // The hooks refer to this fixture's members; the destructor deletes the dialog before
        // resetting the service.
        UpdateService::setExitForTest([this] { ++exits; });
        window.resize(1000, 700);
        window.show();
        // "tls:/path": https to a server answering plain HTTP; "closed:/path": a port nobody listens on.
        QString address = url;
        if (url.startsWith('/'))
            address = stub.url(url).toString();
        else if (url.startsWith(QLatin1String("tls:")))
            address = QStringLiteral("https://127.0.0.1:%1%2").arg(plain.port()).arg(url.mid(4));
        else if (url.startsWith(QLatin1String("closed:")))
            address = QStringLiteral("http://127.0.0.1:%1%2").arg(StubHttpServer::unusedPort()).arg(url.mid(7));
        dialog = UpdateDialog::showFor(&window, UpdateInfo{true, QStringLiteral("2.0.0"), address, QStringLiteral("Nuevo cierre de caja")});
    }
    ~Fixture()
    {
        delete dialog;
        UpdateService::resetForTest();
    }
    // Widgets are found by object name; button() returns null if no button has that name.
    QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(QString::fromLatin1(name)); }
    bool shown(const char* name) const
    {
        auto* w = dialog->findChild<QWidget*>(QString::fromLatin1(name));
        return w && w->isVisible();
    }
    QString text(const char* name) const { return dialog->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
};

// The WCAG contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        // Each channel is linearised from sRGB before weighting, so luminance ranges from 0 to 1.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 to 21; black on white gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

class UpdateDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void offered()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(f.dialog));
        // In a 1000 px window the dialog is 450 wide; narrowWindow checks 360 for a 400 px window.
        QCOMPARE(f.dialog->width(), 450);
        QCOMPARE(f.text("updateVersion"), QStringLiteral("Versión 2.0.0"));
        QCOMPARE(f.text("changelog"), QStringLiteral("Nuevo cierre de caja"));
        QVERIFY(f.shown("updateLater"));
        QVERIFY(f.shown("updateNow"));
        QVERIFY(!f.shown("updateRetry"));
        QVERIFY(!f.shown("updateErrorBox"));
        QVERIFY(!f.shown("updateProgress"));
        QSignalSpy finished(f.dialog, &QDialog::finished);
        f.button("updateLater")->click();
        QCOMPARE(finished.size(), 1);
        // "Later" closes the dialog without any request reaching the stub.
        QCOMPARE(f.stub.requestCount(), 0);
    }


    // The head shows the font's update glyph; the error reads well on its box: the text as
    // painted against the box behind it.
    void lookOfTheIconAndTheError()
    {
        Fixture f(QStringLiteral("/dl/Setup.exe"));
        QVERIFY(QTest::qWaitForWindowExposed(f.dialog));
        auto* icon = f.dialog->findChild<QLabel*>(QStringLiteral("updateIcon"));
        QVERIFY(icon);
        QCOMPARE(icon->text(), AppTheme::icon(Icons::update));
        // Checks that the glyph really exists in the label's font, not only that the text was set.
        QVERIFY(QFontMetrics(icon->font()).inFontUcs4(Icons::update));

        f.stub.enqueue(StubReply::text("x", 404));
        QSignalSpy failed(f.dialog, &UpdateDialog::updateFailed);
        f.button("updateNow")->click();
        QTRY_COMPARE(failed.size(), 1);
        auto* box = f.dialog->findChild<QFrame*>(QStringLiteral("updateErrorBox"));
        auto* text = f.dialog->findChild<QLabel*>(QStringLiteral("updateError"));
        QVERIFY(box && text && text->isVisible());
        const QImage image = box->grab().toImage();
        // The box's fill is read from one pixel 6 px from its left edge, at half its height.
        const QColor background = image.pixelColor(6, image.height() / 2);
        // The painted text's strongest pixel against that background.
        const QRect area = text->geometry();
        // Starts at 1.0, the lowest possible ratio. The 4.5 bound is the WCAG AA level for normal
        // text.
        double best = 1.0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), background));
        QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("contrast %1 on %2").arg(best).arg(background.name())));
    }

    void narrowWindow()
    {
        TestEnv env;
        QWidget window;
        window.resize(400, 600);
        window.show();
        // The address and changelog are empty; only the width is checked.
        UpdateDialog* d = UpdateDialog::showFor(&window, UpdateInfo{true, "2.0.0", {}, {}});
        QCOMPARE(d->width(), 360);
        delete d;
    }

    // While downloading: bar and percentage, no buttons, Escape and closing refused; a stall
    // ends in the failed state with "REINTENTAR".
    void downloadingThenStalled()
    {
        Fixture f;
        StubReply partial;
        // 100 of 400 announced bytes, then a 60 s pause, far past the 400 ms idle timeout, so the
        // download is seen as stalled.
        partial.body = QByteArray(100, 'b');
        partial.headers = {{"Content-Length", "400"}};
        partial.trickleInterval = std::chrono::milliseconds(60000);
        f.stub.enqueue(partial);
        QVERIFY(QTest::qWaitForWindowExposed(f.dialog));
        QSignalSpy failed(f.dialog, &UpdateDialog::updateFailed);
        f.button("updateNow")->click();
        QVERIFY(f.dialog->isDownloading());
        QVERIFY(f.shown("updateProgress"));
        QVERIFY(!f.shown("updateNow"));
        QVERIFY(!f.shown("updateLater"));
        QVERIFY(!f.shown("updateRetry"));
        // Reads 0% right after the click, before any bytes have been counted.
        QCOMPARE(f.text("updatePercent"), QStringLiteral("0%"));
        // Escape, close() and reject() are each tried and each must leave the dialog shown.
        QTest::keyClick(f.dialog, Qt::Key_Escape);
        QVERIFY(f.dialog->isVisible());
        f.dialog->close();
        QVERIFY(f.dialog->isVisible());
        f.dialog->reject();
        QVERIFY(f.dialog->isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
        QVERIFY(!f.dialog->isDownloading());
        // Progress never passes 1.0; the 100 of 400 bytes received would give 0.25.
        QVERIFY(f.dialog->progress() <= 1.0);
        QVERIFY2(f.text("updateError").startsWith(QStringLiteral("Ocurrió un error al actualizar: La descarga se detuvo")),
                 qPrintable(f.text("updateError")));
        QVERIFY(f.shown("updateErrorBox"));
        QVERIFY(f.shown("updateRetry"));
        QVERIFY(f.shown("updateLater"));
        QVERIFY(f.shown("changelog"));
        QCOMPARE(f.launcher.starts, 0);
        QCOMPARE(f.exits, 0);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("404") << "/dl/Setup.exe" << 404 << "Ocurrió un error al actualizar: Error al descargar archivo: Código 404";
        // With an empty url no request is made, so the status column is never used.
        QTest::newRow("no installer named") << "" << 200 << "Ocurrió un error al actualizar: La actualización no indica un instalador.";
        // Qt's English text of a network failure stays in the log.
        QTest::newRow("TLS handshake fails") << "tls:/dl/Setup.exe" << 200
                                             << "Ocurrió un error al actualizar: Error de red en la descarga: no se pudo establecer una "
                                                "conexión segura con el servidor";
        QTest::newRow("connection refused") << "closed:/dl/Setup.exe" << 200
                                            << "Ocurrió un error al actualizar: Error de red en la descarga: el servidor rechazó la conexión";
    }
    void failures()
    {
        QFETCH(QString, url);
        QFETCH(int, status);
        QFETCH(QString, error);
        Fixture f(url);
        // Only the "/" row reaches the stub. The tls row talks to the plain server and the closed
        // row finds no listener, so their queued reply is left unused.
        f.stub.enqueue(StubReply::text("x", status));
        QSignalSpy failed(f.dialog, &UpdateDialog::updateFailed);
        f.button("updateNow")->click();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(f.text("updateError"), error);
        QVERIFY(f.dialog->isVisible());
        // Retry runs again; Escape closes once nothing downloads.
        f.stub.enqueue(StubReply::text("x", status));
        f.button("updateRetry")->click();
        QTRY_COMPARE(failed.size(), 2);
        QTest::keyClick(f.dialog, Qt::Key_Escape);
        // With nothing downloading, Escape is no longer refused.
        QVERIFY(!f.dialog->isVisible());
    }

    void downloadsAndInstalls()
    {
        Fixture f;
        // A 200 KiB body; the download completes, passes the verifier and starts the launcher once
        // before the exit hook runs.
        f.stub.enqueue(StubReply::text(QByteArray(200 * 1024, 'p')));
        f.button("updateNow")->click();
        QTRY_COMPARE(f.exits, 1);
        QCOMPARE(f.launcher.starts, 1);
        QCOMPARE(f.dialog->progress(), 1.0);
        QCOMPARE(f.dialog->percentText(), QStringLiteral("100%"));
        QVERIFY(f.dialog->isDownloading());  // the program is ending; no button comes back
    }
};

POS_UI_TEST_MAIN(UpdateDialogTest)
#include "update_dialog_test.moc"
