// The pairing dialog: what it shows while the secure link is pending, after the wait and once the
// tunnel reports; its QR code read back with zbarimg; the Wi-Fi button's start and stop.
// Each service gets a range of ports found free, whatever else listens on the computer.
#include "core/barcode_scanner_controller.h"
#include "screens/phone/pairing_link_state.h"
#include "screens/phone/phone_pairing_dialog.h"
#include "screens/phone/qr_code_view.h"
#include "services/wifi_scanner_service.h"
#include "support/free_ports.h"
#include "support/ui_test_main.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// A channel message that starts with this prefix carries the tunnel's link; the rows below build
// such messages as kPrefix plus a link.
const QString kPrefix = BarcodeScannerController::kTunnelUrlPrefix;

class Interfaces final : public NetworkInterfaceProvider {
public:
    QList<NetworkInterfaceEntry> list{{QStringLiteral("wlan0"), {QHostAddress(QStringLiteral("192.168.1.50"))}}};
    QList<NetworkInterfaceEntry> interfaces() override { return list; }
};

// Ports come from a range of ten found free at call time; the default ssh path does not exist, so
// no tunnel starts unless a test passes a script of its own.
WifiScannerSettings settings(const QString& ssh = QStringLiteral("/nonexistent/ssh"))
{
    WifiScannerSettings s;
    const FreePortRange ports(10);
    s.firstPort = ports.first();
    s.lastPort = ports.last();
    s.tunnelHost = QStringLiteral("localhost.run");
    s.tunnelUser = QStringLiteral("nokey");
    s.tunnelDomains = {QStringLiteral("lhr.life")};
    s.sshProgram = ssh;
    return s;
}

// zbarimg's reading of an image: the QR's text.
QString decode(const QImage& image, const QString& dir)
{
    // Writes the image as PNG into the given directory, overwriting the last one, then returns
    // what zbarimg prints with --raw, trimmed of its newline.
    const QString path = dir + QStringLiteral("/qr.png");
    if (!image.save(path))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    // waitForFinished also returns false when zbarimg could not start; the marker strings cannot
    // equal any expected link, so a failed comparison shows why.
    if (!zbar.waitForFinished(10000))
        return QStringLiteral("<zbarimg missing>");
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

PhonePairingDialog* openDialog(QWidget* parent)
{
    // Looks among the top-level widgets for a visible pairing dialog parented to the page; nullptr
    // tells a test that the dialog closed or never opened.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<PhonePairingDialog*>(w); d && d->isVisible() && d->parent() == parent)
            return d;
    return nullptr;
}

}  // namespace

class PhonePairingTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Events: "fallback", "msg:<text>" (scanner channel), "sync:<url>" (the service's link at a redraw).
    void linkState_data()
    {
        // Each row gives the tunnel link known at open, the events replayed, and the expected
        // shown link, tunnelReady and fallback.
        QTest::addColumn<QString>("tunnelAtOpen");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("fallback");
        const QString local = QStringLiteral("http://192.168.1.5:7331/?pairing=a");
        const QString one = QStringLiteral("https://one.lhr.life/?pairing=a");
        const QString two = QStringLiteral("https://two.lhr.life/?pairing=a");
        QTest::newRow("pending") << QString() << QStringList{} << QString() << false << false;
        QTest::newRow("tunnel known at open") << one << QStringList{} << one << true << false;
        QTest::newRow("tunnel known, wait ends: nothing changes") << one << QStringList{"fallback"} << one << true << false;
        QTest::newRow("wait ends: local link") << QString() << QStringList{"fallback"} << local << false << true;
        // Trace: "fallback" shows the local link and sets fallback; the channel link then replaces
        // it and sets ready, while fallback stays true.
        QTest::newRow("secure link replaces the local one") << QString() << QStringList{"fallback", "msg:" + kPrefix + one} << one << true << true;
        // The same events in the other order: the secure link comes first, so the end of the wait
        // changes nothing and fallback stays false.
        QTest::newRow("secure link before the wait ends") << QString() << QStringList{"msg:" + kPrefix + one, "fallback"} << one << true << false;
        QTest::newRow("two links: the last one") << QString() << QStringList{"msg:" + kPrefix + one, "msg:" + kPrefix + two} << two << true << false;
        // A bare barcode, and a text holding the prefix somewhere other than its start, change
        // nothing.
        QTest::newRow("codes are not links") << QString() << QStringList{"msg:7591234567894", "msg:x__TUNNEL_URL__:y"} << QString() << false << false;
        QTest::newRow("service reports it at a redraw") << QString() << QStringList{"fallback", "sync:" + one} << one << true << true;
        // The channel's link is newer than the one the service reports at the redraw, so it stays.
        QTest::newRow("a redraw keeps a newer channel link") << QString() << QStringList{"msg:" + kPrefix + two, "sync:" + one} << two << true << false;
    }

    void linkState()
    {
        QFETCH(QString, tunnelAtOpen);
        QFETCH(QStringList, events);
        QFETCH(QString, shown);
        QFETCH(bool, ready);
        QFETCH(bool, fallback);
        PairingLinkState state(QStringLiteral("http://192.168.1.5:7331/?pairing=a"),
                               tunnelAtOpen.isEmpty() ? std::nullopt : std::optional<QString>(tunnelAtOpen));
        // Events are applied in order, which is what separates rows such as the two with
        // "fallback" and a channel link.
        for (const QString& e : events) {
            if (e == QLatin1String("fallback"))
                state.fallbackDue();
            else if (e.startsWith(QLatin1String("msg:")))
                state.channelText(e.mid(4));
            else if (e.startsWith(QLatin1String("sync:")))
                state.syncTunnel(e.mid(5));
        }
        QCOMPARE(state.shownLink(), shown);
        QCOMPARE(state.tunnelReady(), ready);
        QCOMPARE(state.fallback(), fallback);
        // The QR shows exactly when a secure link is ready or the wait has ended.
        QCOMPARE(state.showsQr(), ready || fallback);
    }

    void qrReadsBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("local") << QStringLiteral("http://192.168.1.50:7333/?pairing=0f1e2d3c4b5a69788796a5b4c3d2e1f0");
        QTest::newRow("tunnel") << QStringLiteral("https://3f9a1c2b7d4e5f60.lhr.life/?pairing=0f1e2d3c4b5a69788796a5b4c3d2e1f0");
        // A 180-character host checks that a long link still fits the dialog's size and reads
        // back.
        QTest::newRow("long") << QStringLiteral("https://") + QString(180, QLatin1Char('a')) + QStringLiteral(".lhr.life/?pairing=00");
    }

    void qrReadsBack()
    {
        QFETCH(QString, text);
        QrCodeView view(PhonePairingDialog::kQrSize);
        view.setText(text);
        QVERIFY(!view.image().isNull());
        QVERIFY(view.image().width() <= PhonePairingDialog::kQrSize);
        // grab() renders the widget as drawn, so this checks what is on screen, not only the
        // stored image.
        QCOMPARE(decode(view.grab().toImage(), m_dir.path()), text);
    }

    // Pending, then the local link after the wait, then the secure link from the channel.
    void dialogStates()
    {
        Interfaces lan;
        WifiScannerService service(settings(), lan);
        QWidget page;
        page.resize(1000, 700);
        page.show();
        QString toast;
        int refreshes = 0;
        auto refresh = [&refreshes] { ++refreshes; };
        auto toastError = [&toast](const QString& m) { toast = m; };
        // The last argument is the wait in milliseconds before the local link shows; the task is
        // kept so the coroutine lives for the whole test.
        auto task = PhonePairing::triggerWifiScanner(&page, service, refresh, toastError, 300);
        QVERIFY(service.isServing());
        QVERIFY(toast.isEmpty());
        PhonePairingDialog* dialog = openDialog(&page);
        QVERIFY(dialog);
        QVERIFY(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
        QCOMPARE(dialog->bannerText(), QStringLiteral("Generando túnel HTTPS seguro para cámara en vivo..."));
        QVERIFY(!dialog->qrView()->isVisible());
        QCOMPARE(dialog->shownLinkText(), QString());
        // The placeholder takes the code's own 232 x 232.
        auto* placeholder = dialog->findChild<QWidget*>(QStringLiteral("pairingPlaceholder"));
        QVERIFY(placeholder && placeholder->isVisible());
        QCOMPARE(placeholder->size(), QSize(232, 232));

        // A click outside leaves it open.
        QTest::mouseClick(&page, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(dialog->isVisible());

        // After the 300 ms wait the QR shows the local link, at the interface's address and the
        // service's port, while the banner still reads as pending.
        QTRY_VERIFY(dialog->qrView()->isVisible());
        const QString local = QStringLiteral("http://192.168.1.50:%1/?pairing=").arg(service.port());
        QVERIFY(dialog->shownLinkText().startsWith(local));
        QCOMPARE(decode(dialog->qrView()->grab().toImage(), m_dir.path()), dialog->shownLinkText());
        QCOMPARE(dialog->bannerText(), QStringLiteral("Generando túnel HTTPS seguro para cámara en vivo..."));

        const QString secure = QStringLiteral("https://abc.lhr.life/?pairing=x");
        // A tunnel message on the scanner channel swaps both the link and the banner, and the QR
        // now decodes to it.
        BarcodeScannerController::emit(kPrefix + secure);
        QTRY_COMPARE(dialog->shownLinkText(), secure);
        QCOMPARE(dialog->bannerText(), QStringLiteral("Enlace HTTPS seguro activo (cámara en vivo habilitada)"));
        QCOMPARE(decode(dialog->qrView()->grab().toImage(), m_dir.path()), secure);

        // Closing stops listening, not the service.
        auto* close = dialog->findChild<QToolButton*>(QStringLiteral("pairingClose"));
        QVERIFY(close);
        // Closing hides the dialog and makes the page refresh, but the server keeps serving.
        const int before = refreshes;
        close->click();
        QTRY_VERIFY(!openDialog(&page));
        QVERIFY(service.isServing());
        QTRY_VERIFY(refreshes > before);

        // The button again: stopped at once, no dialog.
        auto stop = PhonePairing::triggerWifiScanner(&page, service, refresh, toastError, 300);
        QVERIFY(!service.isServing());
        QVERIFY(!openDialog(&page));
    }

    // The tunnel's link known before the dialog opens: green at once, QR of the secure link.
    void tunnelKnownBeforeTheDialog()
    {
        // An executable script named ssh that prints one tunneled line and then sleeps 30 s, so
        // the service reads its tunnel link early and the process stays up.
        QTemporaryDir dir;
        const QString ssh = dir.filePath(QStringLiteral("ssh"));
        QFile f(ssh);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho 'tunneled: https://early1.lhr.life'\nexec sleep 30\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        Interfaces lan;
        WifiScannerService service(settings(ssh), lan);
        // start() returns the local pairing link; the tunnel's link only arrives once the script's
        // output has been read.
        const std::optional<QString> link = service.start();
        QVERIFY(link);
        QTRY_VERIFY(service.tunnelUrl());
        QWidget page;
        page.show();
        // A 100000 ms wait keeps the fallback out of this test; the dialog must show the secure
        // link from the start.
        PhonePairingDialog dialog(&page, service, *link, 100000);
        dialog.show();
        QCOMPARE(dialog.bannerText(), QStringLiteral("Enlace HTTPS seguro activo (cámara en vivo habilitada)"));
        QCOMPARE(dialog.shownLinkText(), *service.tunnelUrl());
        QVERIFY(dialog.shownLinkText().startsWith(QStringLiteral("https://early1.lhr.life/?pairing=")));
        QCOMPARE(decode(dialog.qrView()->grab().toImage(), m_dir.path()), *service.tunnelUrl());
        service.stop();
    }

    // Closed before the wait ends: the late timer changes nothing.
    void closedBeforeTheWait()
    {
        Interfaces lan;
        WifiScannerService service(settings(), lan);
        const std::optional<QString> link = service.start();
        QVERIFY(link);
        QWidget page;
        page.show();
        // A 200 ms wait, which the test lets pass only after closing the dialog.
        PhonePairingDialog dialog(&page, service, *link, 200);
        dialog.show();
        auto* understood = dialog.findChild<QPushButton*>(QStringLiteral("pairingUnderstood"));
        QVERIFY(understood);
        understood->click();
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.listening());
        // Waits past the 200 ms so that a timer still pending would have fired; a secure link sent
        // after closing must be ignored too.
        QTest::qWait(400);
        QVERIFY(!dialog.state().fallback());
        QCOMPARE(dialog.shownLinkText(), QString());
        BarcodeScannerController::emit(kPrefix + QStringLiteral("https://late.lhr.life/?pairing=x"));
        QTest::qWait(50);
        QCOMPARE(dialog.shownLinkText(), QString());
        QVERIFY(service.isServing());
    }

    // No usable address: the red toast, no dialog, the button stays idle.
    void startFailureToasts()
    {
        Interfaces none;
        // With no interfaces the service has no address to serve on, so starting fails.
        none.list.clear();
        WifiScannerService service(settings(), none);
        QWidget page;
        page.show();
        QString toast;
        int refreshes = 0;
        auto refresh = [&refreshes] { ++refreshes; };
        auto toastError = [&toast](const QString& m) { toast = m; };
        // Uses the default wait; the failure shows up as the toast text, with no refresh and no
        // dialog.
        auto task = PhonePairing::triggerWifiScanner(&page, service, refresh, toastError);
        QCOMPARE(toast, QStringLiteral("No se pudo iniciar el servidor. ¿Estás conectado a Wi-Fi?"));
        QVERIFY(!service.isServing());
        QVERIFY(!openDialog(&page));
        QCOMPARE(refreshes, 0);
    }
};

POS_UI_TEST_MAIN(PhonePairingTest)
#include "phone_pairing_test.moc"
