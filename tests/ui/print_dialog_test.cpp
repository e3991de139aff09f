/*
 * Checks that SystemPrintService prints a real PDF ticket through the system print dialog without
 * blocking. The test starts the print coroutine and finds the visible dialog. It then either picks
 * the PDF file printer with a path in a temporary directory and accepts, or rejects. Afterwards it
 * waits for the coroutine and expects it to have ended without throwing or logging.
 */
#include "core/log.h"
#include "services/pdf_invoice_service.h"
#include "support/test_env.h"
#include "widgets/system_print_service.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QCoroTask>

namespace {

// A real ticket, as the checkout hands it to the print service.
QByteArray ticketBytes()
{
    Venta v;
    v.id = QStringLiteral("3f2a9c1e-7b4d-4c1a-9e2f-0123456789ab");
    v.fechaVenta = Timestamp::fromLocal(QDate(2026, 3, 5), 9, 7, 3);
    v.totalDolar = 10;
    v.tasaBcvUsada = 40;
    v.pagoEfectivoDolar = 10;
    return PdfInvoiceService::buildTicket(v, {PdfItem(QStringLiteral("Harina PAN"), 2, 1.5, 3.0)}, 1,
                                          QStringLiteral("CONSUMIDOR FINAL"), QStringLiteral("Venta Sin Identificación"));
}

}  // namespace

class PrintDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup() { m_env.reset(); }

    // The system's print service: print to a file writes the bytes unchanged; cancel is no error.
    void systemDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("print to file") << true;
        QTest::newRow("cancelled") << false;
    }
    void systemDialog()
    {
        QFETCH(bool, accept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("salida.pdf"));
        const QByteArray pdf = ticketBytes();
        SystemPrintService service;
        LogCapture log;
        bool done = false;
        bool threw = false;
        // Named: the task reads the captures through the closure, which must outlive it.
        auto print = [&]() -> QCoro::Task<void> {
            try {
                co_await service.printPdf(QStringLiteral("Ticket_3F2A9C1E.pdf"), pdf);
            } catch (...) {
                threw = true;
            }
            done = true;
        };
        // The coroutine runs until it awaits the dialog, which is then found among the top-level
        // widgets by its object name.
        auto task = print();
        QPrintDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(SystemPrintService::kDialogObjectName) && w->isVisible())
                dialog = qobject_cast<QPrintDialog*>(w);
        QVERIFY(dialog);
        QVERIFY(!done);  // waits for the dialog without blocking
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Ticket_3F2A9C1E.pdf"));
        if (accept) {
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            QVERIFY(printers && fileName);
            // The dialog's own printer entry for writing a PDF file; if it is absent, the failure
            // message shows the first entry instead.
            const int toFile = printers->findText(QStringLiteral("Print to File (PDF)"));
            QVERIFY2(toFile >= 0, qPrintable(printers->itemText(0)));
            printers->setCurrentIndex(toFile);
            fileName->setText(path);
            dialog->accept();
        } else {
            dialog->reject();
        }
        // Runs the event loop until the print coroutine has ended after the dialog's answer.
        QCoro::waitFor(std::move(task));
        QVERIFY(done);
        QVERIFY(!threw);
        QVERIFY(log.lines().isEmpty());
        // The file exists only when the dialog was accepted, and then holds the ticket's bytes
        // unchanged.
        QCOMPARE(QFile::exists(path), accept);
        if (accept) {
            QFile written(path);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), pdf);
        }
    }

private:
    std::unique_ptr<TestEnv> m_env;
};

QTEST_MAIN(PrintDialogTest)
#include "print_dialog_test.moc"
