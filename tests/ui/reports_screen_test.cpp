// The reports page against a real store: the range and its figures, the audit and its reprint,
// the push of pending sales, the cash closing with its dialog, and the closings tab.
#include "core/clock.h"
#include "screens/reports/reports_dialogs.h"
#include "screens/reports/reports_lists.h"
#include "screens/reports/reports_panels.h"
#include "screens/reports/reports_screen.h"
#include "screens/reports/reports_services.h"
#include "services/database_service.h"
#include "services/print_service.h"
#include "services/sync_service.h"
#include "support/await_task.h"
#include "support/pdf_probe.h"
#include "support/test_env.h"
#include "support/typing.h"
#include "support/ui_test_main.h"
#include "widgets/info_widgets.h"
#include "widgets/kit.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCoroSignal>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {

constexpr qint64 kNow = 1741818600000000;  // Wednesday 2025-03-12 18:30 in Caracas
// Times here are in microseconds, as used by Clock::nowMicros and Timestamp: 60 × 1,000,000 =
// 60,000,000 per minute.
constexpr qint64 kMinute = qint64(60) * 1000000;
// 24 × 60 × 60,000,000 = 86,400,000,000 µs; subtracting it from kNow gives the same 18:30 on the
// day before.
constexpr qint64 kDay = qint64(24) * 60 * kMinute;

// Prints nothing; while `hold` is set a job waits for the gate to fire.
class FakePrinter : public PrintService {
public:
    QCoro::Task<void> printPdf(QString jobName, QByteArray pdf) override
    {
        // The job is recorded before any wait, so a test can see it while the print is still held.
        jobs << jobName;
        documents << pdf;
        if (hold) {
            QTimer* gateTimer = &gate;
            // qCoro is given the timer's address. Awaiting its timeout keeps this print, and the
            // page's await on it, suspended until the test calls gate.start.
            co_await qCoro(gateTimer, &QTimer::timeout);
        }
    }
    QStringList jobs;
    QList<QByteArray> documents;
    // Read at each call, so clearing it later lets the next print finish at once, as the reprint
    // at the end of closing needs.
    bool hold = false;
    // Made single-shot in Fixture, so gate.start(0) releases a held print once, on the next
    // event-loop pass.
    QTimer gate;
};

// The real services, with counted calls and failures on demand.
class CountingServices : public ReportsServices {
public:
    // Each counter is bumped before any failure is thrown, so a failing call is still counted.
    int ventaReads = 0;
    int cierreReads = 0;
    int saves = 0;
    int syncs = 0;
    bool failLoad = false;
    bool failSave = false;
    std::vector<Venta> loadVentas(const Timestamp& from, const Timestamp& before) override
    {
        ++ventaReads;
        // Thrown before the store is touched; its message is the one loadFailure expects inside
        // the page's error snack.
        if (failLoad)
            throw std::runtime_error("disco no disponible");
        // Otherwise the base reads the real store, so sales written by Fixture::sell are seen.
        return ReportsServices::loadVentas(from, before);
    }
    std::vector<CierreCaja> loadCierres() override
    {
        ++cierreReads;
        return ReportsServices::loadCierres();
    }
    void saveCierre(CierreCaja& c) override
    {
        ++saves;
        // A failed save writes nothing; closingWithoutSalesAndStoreFailure clears this flag and
        // confirms again to store on retry.
        if (failSave)
            throw std::runtime_error("base de datos bloqueada");
        ReportsServices::saveCierre(c);
    }
    // Does not call the base: the sync only counts and finishes at once, so the page's reload
    // after it can be checked.
    QCoro::Task<void> syncPendingVentas() override
    {
        ++syncs;
        co_return;
    }
};

// One per test. The constructor fixes the clock, zone and printer before the store opens, and
// open() builds the page last.
struct Fixture {
    TestEnv env;
    CountingServices services;
    FakePrinter printer;
    // The index of the page the shell shows. Tests move it away and back to
    // ReportsScreen::kPageIndex to make the page read the store again.
    ValueNotifier<int> active{0};
    QWidget window;
    ReportsScreen* page = nullptr;
    // Numbers the ids that sell() gives, so the first sale of a test is "v-001".
    int serial = 0;

    Fixture()
    {
        // Set before any sale is written, so every Timestamp, range text and "today" is computed
        // in Caracas time at kNow.
        Clock::setTimeZoneForTest(QTimeZone("America/Caracas"));
        Clock::setNowForTest(kNow);
        // Every print goes to the FakePrinter. The destructor clears this in its body, which runs
        // before the printer member is destroyed.
        PrintService::setInstanceForTest(&printer);
        printer.gate.setSingleShot(true);
        // awaitTask waits until the store is open, so the first sell() can write to it.
        awaitTask(DatabaseService::instance().init(QStringLiteral("tienda")));
        new QVBoxLayout(&window);
        // A fixed size gives the sales list a repeatable height for the scroll checks in
        // newestSaleInView.
        window.resize(1366, 768);
    }
    ~Fixture()
    {
        // The page goes first, while its services, printer and store still exist. Qt takes it off
        // the window, so the window's own destruction does not delete it again.
        delete page;
        PrintService::setInstanceForTest(nullptr);
        // Resets the global store, sync service and clock, so the next test starts from an empty
        // store at the real time.
        DatabaseService::resetForTest();
        CloudflareSyncService::resetForTest();
        Clock::resetForTest();
    }
    void open()
    {
        // The page gets the counting services and the active-page notifier; the window is its
        // parent.
        page = new ReportsScreen(services, &active, &window);
        window.layout()->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Another page is shown: the first read comes after the first frame.
        QTRY_VERIFY(page->loadCount() >= 1);
    }
    // A stored sale `ago` microseconds before now.
    Venta sell(qint64 ago, double total, std::optional<qint64> nro, double efectivo = 0, double movil = 0, double vuelto = 0)
    {
        Venta v;
        // arg with width 3, base 10 and '0' padding turns serial 1 into "v-001" and serial 12 into
        // "v-012".
        v.id = QStringLiteral("v-%1").arg(++serial, 3, 10, QLatin1Char('0'));
        // Relative to Clock::nowMicros rather than kNow, so after Clock::advanceForTest(kDay),
        // sell(0, …) lands on 13/3, as reloadsWhenShown needs.
        v.fechaVenta = Timestamp(Clock::nowMicros() - ago);
        v.totalDolar = total;
        // Every Bs. figure in these tests derives from this 40.0: a $5.00 sale shows as Bs.
        // 200.00.
        v.tasaBcvUsada = 40.0;
        v.pagoEfectivoDolar = efectivo;
        v.pagoMobileBs = movil;
        v.vueltoBs = vuelto;
        v.nroFactura = nro;
        // A single item whose price is the sale total, so the audit line for a $5.00 sale reads
        // "Harina PAN x1 (Bs. 200.00)".
        v.itemsJson = QStringLiteral(R"([{"nombre":"Harina PAN","codigoBarras":"1","precioDolar":%1,"cantidad":1}])").arg(total);
        // Written straight to the store, bypassing CountingServices, so no read is counted.
        DatabaseService::instance().store().ventas().put(v);
        return v;
    }
    // Only the message now on the bar; messages queued behind it are not seen.
    QString snack() const { return SnackBar::of(page).currentText(); }
    QStringList snacks() const
    {
        QStringList out;
        SnackBar& bar = SnackBar::of(page);
        // Dismissing reveals the next queued message. The guard of 20 stops the loop if the bar
        // never empties.
        for (int guard = 0; guard < 20 && !bar.currentText().isEmpty(); ++guard) {
            out << bar.currentText();
            bar.dismiss();
        }
        return out;
    }
    // Null once the dialog has been deleted, which closing tests wait for.
    CierreCajaDialog* closingDialog() const { return page->findChild<CierreCajaDialog*>(); }
    // "Cierre de Caja" over the active window: the dialog active, its cash field focused.
    void openClosingActive(QPointer<CierreCajaDialog>& dialog)
    {
        // The window is made active first, so the dialog opens over an active window and can take
        // focus for typing.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        dialog = page->showCierreCajaDialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // QTRY because focus moves to the cash field only after the dialog's window becomes
        // active.
        QTRY_COMPARE(QApplication::focusWidget(), dialog->cashField());
    }
};

// "value|detail" for the four KPI cards, in card order.
QStringList kpiValues(ReportsScreen* page)
{
    QStringList out;
    // Assumes the row has at least four cards; every test here checks all four.
    for (int i = 0; i < 4; ++i)
        out << page->kpiRow()->card(i)->value() + QLatin1Char('|') + page->kpiRow()->card(i)->detail();
    return out;
}

}  // namespace

class ReportsScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Today's sales at start: the list, the figures, the newest one audited.
    void loadsToday()
    {
        Fixture f;
        // At 18:30 on 11/3, outside the Hoy range.
        f.sell(kDay, 99.0, 1);                      // yesterday
        f.sell(60 * kMinute, 10.0, 2, 10.0, 0, 0);  // today 17:30
        // The newest sale, 18:20, carries only a mobile payment of Bs. 200.00.
        const Venta newest = f.sell(10 * kMinute, 5.0, 3, 0, 200.0, 0);
        f.open();
        QVERIFY(!f.page->isLoading());
        QCOMPARE(f.page->selectedFilter(), Reports::Filter::Hoy);
        QCOMPARE(f.page->filterBar()->rangeText(), QStringLiteral("Rango: 12/3/2025 - 12/3/2025"));
        QCOMPARE(f.page->filteredVentas().size(), size_t(2));
        // Newest first: the 18:20 sale leads the 17:30 one.
        QCOMPARE(f.page->filteredVentas().front().id, newest.id);
        // Bs. 600.00 is ($10 + $5) × 40; $10.00 is the one cash payment; Bs. 200.00 is the one
        // mobile payment; the count is 2 because yesterday's $99 sale falls outside Hoy.
        QCOMPARE(kpiValues(f.page), (QStringList{"Bs. 600.00|Ref. $15.00", "$10.00|Total en divisas físicas",
                                                 "Bs. 200.00|Total recibido en bolívares", "2|Ventas locales registradas"}));
        QVERIFY(f.page->selectedVenta());
        QCOMPARE(f.page->selectedVenta()->id, newest.id);
        QCOMPARE(f.page->salesModel()->selectedRow(), 0);
        // Invoice 3 is shown padded to eight digits.
        QVERIFY(f.page->auditPanel()->texts().contains(QStringLiteral("00000003")));
        QVERIFY(f.page->auditPanel()->texts().contains(QStringLiteral("Harina PAN x1 (Bs. 200.00)")));
        QVERIFY(!f.page->salesPanel()->showsEmptyNote());
        // Row 1 is the older sale of today, with its time and padded invoice number.
        QCOMPARE(f.page->salesModel()->data(f.page->salesModel()->index(1), ReportRoles::Subtitle).toString(),
                 QStringLiteral("12/3/2025 17:30 • FACT. N° 00000002"));
        // No sale on the closings tab yet.
        QVERIFY(f.page->closingsPanel()->showsEmptyNote());
        QVERIFY(f.page->reviewPanel()->showsPlaceholder());
    }

    // A range without sales.
    void emptyRange()
    {
        Fixture f;
        // Yesterday's sale only, so the Hoy range is empty.
        f.sell(kDay, 99.0, 1);
        f.open();
        QVERIFY(f.page->salesPanel()->showsEmptyNote());
        // With no sales, every total is zero and no sale is selected for audit.
        QCOMPARE(kpiValues(f.page), (QStringList{"Bs. 0.00|Ref. $0.00", "$0.00|Total en divisas físicas", "Bs. 0.00|Total recibido en bolívares",
                                                 "0|Ventas locales registradas"}));
        QVERIFY(f.page->auditPanel()->showsPlaceholder());
        QCOMPARE(f.page->auditPanel()->texts(), (QStringList{"Seleccione una venta", "para auditar fiscalmente"}));
    }

    // The list paints from a model: no widget is made for a listed sale.
    void noWidgetPerSale()
    {
        Fixture f;
        f.open();
        // Widgets counted with the store still empty, as a baseline.
        const int before = int(f.page->findChildren<QWidget*>().size());
        std::vector<Venta> many;
        for (int i = 0; i < 3000; ++i) {
            Venta v;
            v.id = QStringLiteral("m-%1").arg(i);
            // Sale i is i seconds before kNow, so all 3000 fall in the last 50 minutes of today
            // and Hoy lists every one.
            v.fechaVenta = Timestamp(kNow - qint64(i) * 1000000);
            v.totalDolar = 1;
            v.tasaBcvUsada = 40;
            many.push_back(v);
        }
        DatabaseService::instance().store().ventas().putAll(many);
        // Reads the store again directly, without a change of page or chip.
        QVERIFY(f.page->loadData());
        QCOMPARE(f.page->salesModel()->rowCount(), 3000);
        QApplication::processEvents();
        // Only the audit of the one selected sale adds widgets.
        const int after = int(f.page->findChildren<QWidget*>().size());
        // A widget per row would add at least 3000; the bound of 60 leaves room only for the audit
        // of the selected sale.
        QVERIFY2(after - before < 60, qPrintable(QString::number(after - before)));
    }

    // Chips: a preset reads its range; the chip already chosen does nothing.
    void chips()
    {
        Fixture f;
        f.sell(kDay * 2, 7.0, 10);  // Monday
        f.sell(kDay * 3, 3.0, 9);   // Sunday of the week before
        f.open();
        // Neither sale is from today.
        QCOMPARE(f.page->filteredVentas().size(), size_t(0));
        // A baseline, so the next check proves that clicking the chosen chip reads nothing.
        const int reads = f.services.ventaReads;
        f.page->filterBar()->chip(Reports::Filter::Hoy)->click();
        QCOMPARE(f.services.ventaReads, reads);
        f.page->filterBar()->chip(Reports::Filter::EstaSemana)->click();
        QCOMPARE(f.page->selectedFilter(), Reports::Filter::EstaSemana);
        // With kNow on a Wednesday, the week runs Monday 10 to Sunday 16 March. It holds the $7
        // sale of the 10th but not the one of the 9th.
        QCOMPARE(f.page->filterBar()->rangeText(), QStringLiteral("Rango: 10/3/2025 - 16/3/2025"));
        QCOMPARE(f.page->filteredVentas().size(), size_t(1));
        QCOMPARE(f.page->kpis().totalUsd, 7.0);
        QCOMPARE(f.page->filterBar()->chip(Reports::Filter::EstaSemana)->property("selected").toBool(), true);
        QCOMPARE(f.page->filterBar()->chip(Reports::Filter::Hoy)->property("selected").toBool(), false);
        f.page->filterBar()->chip(Reports::Filter::EsteMes)->click();
        // The month, 1 to 31 March, holds both sales.
        QCOMPARE(f.page->filteredVentas().size(), size_t(2));
        QCOMPARE(f.page->filterBar()->rangeText(), QStringLiteral("Rango: 1/3/2025 - 31/3/2025"));
    }

    // A new range, or a read when the page is shown again, selects the newest sale and scrolls
    // the list to it, wherever the list had been scrolled.
    void newestSaleInView_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");  // -1: the page shown again
        QTest::newRow("month to week") << int(Reports::Filter::EsteMes) << int(Reports::Filter::EstaSemana);
        QTest::newRow("week to month") << int(Reports::Filter::EstaSemana) << int(Reports::Filter::EsteMes);
        QTest::newRow("shown again") << int(Reports::Filter::EsteMes) << -1;
    }
    void newestSaleInView()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        Fixture f;
        std::vector<Venta> many;
        for (int i = 0; i < 400; ++i) {
            Venta v;
            v.id = QStringLiteral("s-%1").arg(i, 3, 10, QLatin1Char('0'));
            // 200 since Monday, 200 earlier in the month
            v.fechaVenta = Timestamp(kNow - (i < 200 ? i * 10 * kMinute : 6 * kDay + (i - 200) * 10 * kMinute));
            v.totalDolar = 1;
            v.tasaBcvUsada = 40;
            // The invoice falls as the sale gets older, so s-000 has the highest number, 1000.
            v.nroFactura = 1000 - i;
            many.push_back(v);
        }
        DatabaseService::instance().store().ventas().putAll(many);
        f.open();
        f.page->filterBar()->chip(Reports::Filter(from))->click();
        QListView* list = f.page->salesPanel()->list();
        // QTRY because the list is laid out and shown only after the chip's read.
        QTRY_VERIFY(list->isVisible());
        list->scrollToBottom();
        QApplication::processEvents();
        // Proves the list really scrolled away from the top, or the final check would pass without
        // the page scrolling back.
        QVERIFY(list->verticalScrollBar()->value() > 0);
        if (to < 0) {
            // A move to another page and back to this one triggers a fresh read without a chip
            // change.
            f.active.setValue(1);
            f.active.setValue(ReportsScreen::kPageIndex);
        } else {
            f.page->filterBar()->chip(Reports::Filter(to))->click();
        }
        QApplication::processEvents();
        const int row = f.page->salesModel()->selectedRow();
        QCOMPARE(row, 0);
        QCOMPARE(f.page->filteredVentas().front().id, QStringLiteral("s-000"));
        const QRect rect = list->visualRect(f.page->salesModel()->index(row));
        // The newest row lies wholly inside the viewport, so the list was scrolled back to the
        // top. The message shows the row's rectangle on failure.
        QVERIFY2(list->viewport()->rect().contains(rect), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
    }

    // The custom range: cancelling keeps the chip; saving reads the picked days.
    void customRange()
    {
        Fixture f;
        // At kNow minus ten days: 2 March at 18:30.
        f.sell(kDay * 10, 4.0, 5);  // 2 March
        f.open();
        f.page->filterBar()->chip(Reports::Filter::Personalizado)->click();
        QPointer<DateRangeDialog> dialog = f.page->findChild<DateRangeDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Select range"));
        // The dialog opens on today, 12 March, within the calendar's 2025–2030 bounds.
        QCOMPARE(dialog->start(), QDate(2025, 3, 12));
        QCOMPARE(dialog->calendar()->minimumDate(), QDate(2025, 1, 1));
        QCOMPARE(dialog->calendar()->maximumDate(), QDate(2030, 12, 31));
        QSignalSpy finished(f.page, &ReportsScreen::rangeDialogFinished);
        dialog->reject();
        // QTRY because the page reports the dialog's result after it closes, not within reject().
        QTRY_COMPARE(finished.count(), 1);
        // Cancelling keeps the previous chip, Hoy, and its range.
        QCOMPARE(f.page->selectedFilter(), Reports::Filter::Hoy);
        QCOMPARE(f.page->filterBar()->chip(Reports::Filter::Hoy)->property("selected").toBool(), true);

        f.page->filterBar()->chip(Reports::Filter::Personalizado)->click();
        dialog = f.page->findChild<DateRangeDialog*>();
        QVERIFY(dialog);
        // The first pick sets the start and the second sets the end: 1 to 3 March, which holds the
        // sale of the 2nd.
        dialog->pickDay(QDate(2025, 3, 1));
        dialog->pickDay(QDate(2025, 3, 3));
        dialog->saveButton()->click();
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(f.page->selectedFilter(), Reports::Filter::Personalizado);
        QCOMPARE(f.page->filterBar()->rangeText(), QStringLiteral("Rango: 1/3/2025 - 3/3/2025"));
        QCOMPARE(f.page->filteredVentas().size(), size_t(1));
        QCOMPARE(f.page->filterBar()->chip(Reports::Filter::Personalizado)->property("selected").toBool(), true);
    }

    // A row tap audits that sale; the reprint uses its items, number and buyer.
    void auditAndReprint()
    {
        Fixture f;
        // A sale with no invoice number, 30 minutes back.
        Venta plain = f.sell(30 * kMinute, 10.0, std::nullopt);
        plain.itemsJson = QStringLiteral(R"([{"nombre":"Queso","cantidad":2.0}])");
        // Stored again under the same id, with items that have only a name and a quantity.
        DatabaseService::instance().store().ventas().put(plain);
        f.sell(5 * kMinute, 2.0, 12);
        f.open();
        // Row 1 is the older sale, since the list is newest first.
        f.page->selectVenta(1);
        QCOMPARE(f.page->selectedVenta()->id, plain.id);
        QCOMPARE(f.page->salesModel()->selectedRow(), 1);
        QVERIFY(f.page->salesModel()->data(f.page->salesModel()->index(1), ReportRoles::Selected).toBool());
        QVERIFY(!f.page->salesModel()->data(f.page->salesModel()->index(0), ReportRoles::Selected).toBool());
        const QStringList texts = f.page->auditPanel()->texts();
        QVERIFY(texts.contains(QStringLiteral("Detalle de productos no disponible para esta venta.")));
        // Two fields of this sale are shown as N/A.
        QCOMPARE(texts.count(QStringLiteral("N/A")), 2);
        QVERIFY(texts.contains(QStringLiteral("CONSUMIDOR FINAL")));

        QSignalSpy done(f.page, &ReportsScreen::reprintFinished);
        f.page->auditPanel()->findChild<QPushButton*>(QStringLiteral("reimprimirFacturaButton"))->click();
        // The signal may already have fired while click() ran, so the count is checked before
        // waiting.
        QVERIFY(done.count() == 1 || done.wait(2000));
        QCOMPARE(f.snack(), QStringLiteral("Generando ticket de Factura N° 00000001..."));
        // One print job, with the name the page builds for this sale.
        QCOMPARE(f.printer.jobs, QStringList{QStringLiteral("Ticket_V-001.pdf")});
        const InspectedPdf pdf = inspectPdf(f.printer.documents.first());
        QVERIFY2(pdf.hasLine(QStringLiteral("COMPROBANTE DE VENTA N°: 00000001")), qPrintable(pdf.dump()));
        QVERIFY(pdf.hasLine(QStringLiteral("ADQUIRIENTE: CONSUMIDOR FINAL")));
        QVERIFY(pdf.hasLine(QStringLiteral("RIF / C.I.: VENTA SIN IDENTIFICACIÓN")));
        // The item without a price is not printed as a line.
        QVERIFY(!pdf.hasLineStarting(QStringLiteral("Queso")));
    }

    void sincronizarPendientes()
    {
        Fixture f;
        f.open();
        const int loads = f.page->loadCount();
        QSignalSpy done(f.page, &ReportsScreen::syncFinished);
        // The button awaits the services' sync, which only counts, and then reads the store again.
        f.page->header()->syncButton()->click();
        QVERIFY(done.count() == 1 || done.wait(2000));
        QCOMPARE(f.services.syncs, 1);
        QCOMPARE(f.page->loadCount(), loads + 1);
        // snacks() drains the queue, so this proves the sync showed exactly this one message.
        QCOMPARE(f.snacks(), QStringList{QStringLiteral("Sincronizando ventas pendientes...")});
    }

    // A failed read stops the spinner and says why in red.
    void loadFailure()
    {
        Fixture f;
        f.services.failLoad = true;
        f.open();
        QVERIFY(!f.page->isLoading());
        QCOMPARE(f.snack(), QStringLiteral("Error al cargar reportes: disco no disponible"));
        // The error snack uses the theme's error colour.
        QCOMPARE(SnackBar::of(f.page).currentBackground(), AppTheme::color(AppTheme::errorAccent));
        // After a failed read, the closing dialog does not open.
        QVERIFY(!f.page->showCierreCajaDialog());
    }

    // Shown again, the page reads the store; "Hoy" follows the clock past midnight.
    void reloadsWhenShown()
    {
        Fixture f;
        f.open();
        const int loads = f.page->loadCount();
        // A different page index: the page does not read.
        f.active.setValue(3);
        QCOMPARE(f.page->loadCount(), loads);
        // Moves the clock to 13/3 at 18:30; the next sale is stamped at that moment.
        Clock::advanceForTest(kDay);
        f.sell(0, 8.0, 20);
        // The move from index 3 to 4 triggers the read that the checks below depend on.
        f.active.setValue(4);
        QCOMPARE(f.page->loadCount(), loads + 1);
        // Hoy is recomputed from the advanced clock, not kept from the first load.
        QCOMPARE(f.page->filterBar()->rangeText(), QStringLiteral("Rango: 13/3/2025 - 13/3/2025"));
        QCOMPARE(f.page->filteredVentas().size(), size_t(1));
    }

    // The closing counts the sales stored after the page loaded, stores one record for a double
    // press, prints it, reloads and selects it.
    void closing()
    {
        Fixture f;
        // 16:30 today: $10 with $12 in cash and Bs. 80.00 of change, invoice 41.
        f.sell(2 * 60 * kMinute, 10.0, 41, 12.0, 0, 80.0);
        f.open();
        // Stored after the page's read, yet counted below, so the dialog reads the store itself
        // when it opens.
        f.sell(kMinute, 5.0, 42, 0, 200.0, 0);  // after the page loaded
        // Invoice 40 from yesterday is left out: the summary starts at 41.
        f.sell(kDay, 50.0, 40, 50.0);           // yesterday
        CierreCajaDialog* dialog = f.page->showCierreCajaDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->summary().ventas, qint64(2));
        // $10 + $5 = $15 over two sales, invoices 41 to 42.
        QCOMPARE(dialog->summary().totalUsd, 15.0);
        QCOMPARE(dialog->summary().facturaInicial, qint64(41));
        QCOMPARE(dialog->summary().facturaFinal, qint64(42));
        QStringList labels;
        for (const QLabel* l : dialog->findChildren<QLabel*>())
            labels << l->text();
        for (const QString& t : {QStringLiteral("Resumen de hoy (12/3/2025):"), QStringLiteral("$15.00"), QStringLiteral("N° 00000041 - N° 00000042"),
                                 QStringLiteral("$12.00"), QStringLiteral("Bs. 80.00"), QStringLiteral("Bs. 200.00")})
            QVERIFY2(labels.contains(t), qPrintable(t));

        // The differences follow the typing: 12.00 expected cash, 200.00 expected bank.
        QCOMPARE(dialog->cashDifferenceLabel()->text(), QStringLiteral("$-12.00"));
        // The tone follows the sign: a shortfall is danger, an exact count success, a surplus
        // primary.
        QCOMPARE(dialog->cashDifferenceLabel()->property("tone").toString(), QStringLiteral("danger"));
        dialog->cashField()->setText(QStringLiteral("12"));
        // 12 − 12 = 0.
        QCOMPARE(dialog->cashDifferenceLabel()->text(), QStringLiteral("+$0.00"));
        QCOMPARE(dialog->cashDifferenceLabel()->property("tone").toString(), QStringLiteral("success"));
        dialog->cashField()->setText(QStringLiteral("17"));
        // 17 − 12 = +5.
        QCOMPARE(dialog->cashDifferenceLabel()->text(), QStringLiteral("+$5.00"));
        QCOMPARE(dialog->cashDifferenceLabel()->property("tone").toString(), QStringLiteral("primary"));
        dialog->cashField()->setText(QStringLiteral("12,50"));
        // A comma decimal gives the same −12.00 as a count of zero.
        QCOMPARE(dialog->cashDifferenceLabel()->text(), QStringLiteral("$-12.00"));
        dialog->cashField()->setText(QStringLiteral("11.5"));
        dialog->mobileField()->setText(QStringLiteral("200"));
        // 200 − 200 expected from the one mobile payment.
        QCOMPARE(dialog->mobileDifferenceLabel()->text(), QStringLiteral("+Bs. 0.00"));
        // The blanks are trimmed when stored, as the stored remarks show.
        dialog->remarksField()->setPlainText(QStringLiteral("  faltan 50 centavos  "));

        // Holds the print, so the dialog stays busy while the next lines test a second confirm and
        // an Escape.
        f.printer.hold = true;
        QPointer<CierreCajaDialog> shown(dialog);
        QSignalSpy done(f.page, &ReportsScreen::cierreFinished);
        dialog->confirmButton()->click();
        QVERIFY(dialog->isBusy());
        QVERIFY(!dialog->confirmButton()->isEnabled());
        // Emitted straight on the signal, bypassing the disabled button; the single save checked
        // below proves it stores nothing more.
        Q_EMIT dialog->confirmRequested();  // a second press that gets through
        dialog->reject();                   // and an Escape while printing
        // The Escape did not close the busy dialog.
        QVERIFY(shown && shown->isVisible());
        // Lets the held print finish; the save already happened before printing.
        f.printer.gate.start(0);
        QVERIFY(done.wait(2000));
        // The dialog is deleted after a successful closing, which clears the QPointer.
        QTRY_VERIFY(!shown);
        QCOMPARE(f.services.saves, 1);
        const std::vector<CierreCaja> stored = DatabaseService::instance().getAllCierreCajas();
        QCOMPARE(stored.size(), size_t(1));
        const CierreCaja& c = stored.front();
        // The clock is frozen at kNow, so the closing is stamped with it exactly.
        QCOMPARE(c.fechaCierre, Timestamp(kNow));
        QCOMPARE(c.facturaInicial, qint64(41));
        QCOMPARE(c.facturaFinal, qint64(42));
        QCOMPARE(c.totalVendidoUsd, 15.0);
        QCOMPARE(c.esperadoEfectivoUsd, 12.0);
        QCOMPARE(c.realEfectivoUsd, 11.5);
        QCOMPARE(c.esperadoPagoMovilBs, 200.0);
        QCOMPARE(c.realPagoMovilBs, 200.0);
        QCOMPARE(c.totalVueltoBs, 80.0);
        QCOMPARE(c.observaciones, std::optional<QString>(QStringLiteral("faltan 50 centavos")));
        // The job name carries the closing's date.
        QCOMPARE(f.printer.jobs, QStringList{QStringLiteral("Cierre_2025-03-12.pdf")});
        const InspectedPdf pdf = inspectPdf(f.printer.documents.first());
        // 11.50 counted − 12.00 expected = −0.50.
        QVERIFY2(pdf.hasLine(QStringLiteral("Diferencia USD: $-0.50")), qPrintable(pdf.dump()));
        QVERIFY(pdf.hasLine(QStringLiteral("FACTURA INICIAL: 00000041")));
        QCOMPARE(f.snacks(), QStringList{QStringLiteral("🎉 Cierre de Caja guardado e impreso con éxito.")});

        // The new closing is listed and reviewed.
        QCOMPARE(f.page->allCierres().size(), size_t(1));
        // After the reload, the new closing is selected.
        QVERIFY(f.page->selectedCierre());
        QCOMPARE(f.page->selectedCierre()->storeId, c.storeId);
        // Tab 1 is the closings tab.
        f.page->showTab(1);
        QCOMPARE(f.page->tabBar()->currentIndex(), 1);
        QCOMPARE(f.page->closingsModel()->data(f.page->closingsModel()->index(0), Qt::DisplayRole).toString(),
                 QStringLiteral("Cierre del 12/3/2025 18:30"));
        QCOMPARE(f.page->closingsModel()->data(f.page->closingsModel()->index(0), ReportRoles::Subtitle).toString(),
                 QStringLiteral("Facturas: N° 41 - N° 42"));
        const QStringList review = f.page->reviewPanel()->texts();
        for (const QString& t : {QStringLiteral("Factura Inicial:"), QStringLiteral("00000041"), QStringLiteral("FONDOS Y VUELTOS DE CAJA:"),
                                 QStringLiteral("Vuelto en Bs. Entregado:"), QStringLiteral("Esperado en Caja:"), QStringLiteral("$-0.50"),
                                 QStringLiteral("OBSERVACIONES:"), QStringLiteral("faltan 50 centavos")})
            QVERIFY2(review.contains(t), qPrintable(t + QStringLiteral("\n") + review.join(QLatin1Char('\n'))));

        // Reprint: the stored record, unchanged.
        f.printer.hold = false;
        QSignalSpy reprinted(f.page, &ReportsScreen::reprintFinished);
        f.page->reviewPanel()->findChild<QPushButton*>(QStringLiteral("reimprimirCierreButton"))->click();
        QVERIFY(reprinted.count() == 1 || reprinted.wait(2000));
        QCOMPARE(f.snack(), QStringLiteral("Reimprimiendo Cierre Z del 12/3/2025..."));
        QCOMPARE(f.printer.documents.size(), 2);
        // The reprint's bytes equal the first print's, so it is built from the stored record.
        QCOMPARE(f.printer.documents.at(1), f.printer.documents.at(0));
    }

    // A day without sales closes with zeros; a store failure keeps the dialog open with the reason.
    void closingWithoutSalesAndStoreFailure()
    {
        Fixture f;
        f.open();
        CierreCajaDialog* dialog = f.page->showCierreCajaDialog();
        QVERIFY(dialog);
        QStringList labels;
        for (const QLabel* l : dialog->findChildren<QLabel*>())
            labels << l->text();
        // With no sales, both invoice numbers are zero.
        QVERIFY(labels.contains(QStringLiteral("N° 00000000 - N° 00000000")));
        QVERIFY(labels.contains(QStringLiteral("$0.00")));
        f.services.failSave = true;
        QSignalSpy done(f.page, &ReportsScreen::cierreFinished);
        dialog->confirmButton()->click();
        // The failing save ends the closing without printing.
        QVERIFY(done.count() == 1 || done.wait(2000));
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isBusy());
        // The dialog stays open and ready for a retry, with the reason shown.
        QVERIFY(dialog->confirmButton()->isEnabled());
        QCOMPARE(dialog->errorText(), QStringLiteral("Error al guardar el cierre: base de datos bloqueada"));
        QVERIFY(f.printer.jobs.isEmpty());
        QVERIFY(DatabaseService::instance().getAllCierreCajas().empty());

        f.services.failSave = false;
        // The same dialog confirmed again stores the closing.
        dialog->confirmButton()->click();
        QTRY_COMPARE(DatabaseService::instance().getAllCierreCajas().size(), size_t(1));
        const CierreCaja c = DatabaseService::instance().getAllCierreCajas().front();
        QCOMPARE(c.facturaInicial, qint64(0));
        QCOMPARE(c.facturaFinal, qint64(0));
        QCOMPARE(c.totalVendidoUsd, 0.0);
        // Empty remarks are stored as an empty string, not as no value.
        QCOMPARE(c.observaciones, std::optional<QString>(QString()));
        QTRY_VERIFY(!f.closingDialog());
        // No remarks: no remarks block in the review.
        QVERIFY(!f.page->reviewPanel()->texts().contains(QStringLiteral("OBSERVACIONES:")));
    }

    // The counts are typed through the dialog's window as the cashier does, over the "0.00" it
    // opens with; Tab goes on to the bank count.
    void closingTypedOverTheZeros_data()
    {
        QTest::addColumn<QString>("cash");    // typed on opening
        QTest::addColumn<QString>("mobile");  // typed after Tab; empty: no Tab
        QTest::addColumn<QString>("cashDifference");
        QTest::addColumn<double>("storedCash");
        QTest::addColumn<double>("storedMobile");
        // The field opens with "0.00" selected, so typing replaces it; with no sales, the
        // difference equals the typed count.
        QTest::newRow("25.50") << "25.50" << "" << "+$25.50" << 25.5 << 0.0;
        QTest::newRow("leading blank") << " 150" << "" << "+$150.00" << 150.0 << 0.0;
        QTest::newRow("trailing blank") << "150 " << "" << "+$150.00" << 150.0 << 0.0;
        // A trailing point or blanks still read as 150.
        QTest::newRow("trailing point") << "150." << "" << "+$150.00" << 150.0 << 0.0;
        QTest::newRow("leading point") << ".5" << "" << "+$0.50" << 0.5 << 0.0;
        QTest::newRow("both counts") << "10" << "300.5" << "+$10.00" << 10.0 << 300.5;
        // Blanks around the bank count are trimmed before storing.
        QTest::newRow("bank count with blanks") << "7" << " 80 " << "+$7.00" << 7.0 << 80.0;
    }
    void closingTypedOverTheZeros()
    {
        QFETCH(QString, cash);
        QFETCH(QString, mobile);
        QFETCH(QString, cashDifference);
        QFETCH(double, storedCash);
        QFETCH(double, storedMobile);
        Fixture f;
        f.open();
        QPointer<CierreCajaDialog> dialog;
        f.openClosingActive(dialog);
        QVERIFY(dialog);
        // The dialog opens with this text in the cash field.
        QCOMPARE(dialog->cashField()->text(), QStringLiteral("0.00"));
        QWindow* window = dialog->windowHandle();
        // A cashier counting fast: 60 ms a key.
        const auto type = [window](const QString& text) { Typing::type(window, text, 60); };
        type(cash);
        // The typing replaced "0.00" rather than adding to it.
        QCOMPARE(dialog->cashField()->text(), cash);
        QCOMPARE(dialog->cashDifferenceLabel()->text(), cashDifference);
        if (!mobile.isEmpty()) {
            // Tab moves focus from the cash field to the bank field.
            QTest::keyClick(window, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), dialog->mobileField());
            type(mobile);
            QCOMPARE(dialog->mobileField()->text(), mobile);
        }
        QSignalSpy done(f.page, &ReportsScreen::cierreFinished);
        dialog->confirmButton()->click();
        QVERIFY(done.count() == 1 || done.wait(2000));
        const std::vector<CierreCaja> stored = DatabaseService::instance().getAllCierreCajas();
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored.front().realEfectivoUsd, storedCash);
        QCOMPARE(stored.front().realPagoMovilBs, storedMobile);
    }

    // Each count field is clicked through the dialog's window and typed into as the cashier does:
    // the click selects what the field holds, so the typing replaces it. A count that is not a
    // number is refused, naming its field, and nothing is stored; an emptied field counts as 0.
    void closingTypedIntoClickedFields_data()
    {
        QTest::addColumn<QString>("steps");  // "mobile" / "cash": a click on that field; other words are typed
        QTest::addColumn<double>("storedCash");
        QTest::addColumn<double>("storedMobile");
        QTest::addColumn<QString>("refused");  // the field the refusal names; empty: stored
        QTest::addColumn<QString>("shownMobile");
        // A click selects the bank field's "0.00", so the typing replaces it.
        QTest::newRow("bank count clicked") << "mobile 63683.98" << 0.0 << 63683.98 << "" << "63683.98";
        QTest::newRow("bank, then the cash clicked again") << "mobile 63683.98 cash 120" << 120.0 << 63683.98 << "" << "63683.98";
        // The cash field already has focus; clicking it selects its text again, and the bank field
        // keeps "0.00".
        QTest::newRow("cash clicked while it has the focus") << "cash 45.5" << 45.5 << 0.0 << "" << "0.00";
        // Backspace on the selected "0.00" empties the field, which counts as 0.
        QTest::newRow("bank emptied") << "mobile <bs>" << 0.0 << 0.0 << "" << "";
        // −1 marks a value never checked, since the count is refused and nothing is stored.
        QTest::newRow("bank with a decimal comma") << "mobile 1250,50" << -1.0 << -1.0 << "Pago Móvil Bs Real" << "1250,50";
        QTest::newRow("cash with a decimal comma") << "cash 12,50" << -1.0 << -1.0 << "Efectivo USD Físico" << "0.00";
    }
    void closingTypedIntoClickedFields()
    {
        QFETCH(QString, steps);
        QFETCH(double, storedCash);
        QFETCH(double, storedMobile);
        QFETCH(QString, refused);
        QFETCH(QString, shownMobile);
        Fixture f;
        // A Bs. 400.00 mobile sale, so the expected bank figure is not zero.
        f.sell(kMinute, 10.0, 7, 0, 400.0);
        f.open();
        QPointer<CierreCajaDialog> dialog;
        f.openClosingActive(dialog);
        QVERIFY(dialog);
        QWindow* window = dialog->windowHandle();
        // Steps are split on single spaces, so no typed value can contain a blank.
        for (const QString& step : steps.split(u' ')) {
            if (step == QLatin1String("cash") || step == QLatin1String("mobile")) {
                PrefixedLineEdit* field = step == QLatin1String("cash") ? dialog->cashField() : dialog->mobileField();
                // The point is mapped into the dialog's coordinates, since the events go to the
                // dialog's own window.
                QTest::mouseClick(window, Qt::LeftButton, {}, field->mapTo(dialog, field->rect().center()));
                QCOMPARE(QApplication::focusWidget(), field);
            } else if (step == QLatin1String("<bs>")) {
                QTest::keyClick(window, Qt::Key_Backspace);
            } else {
                Typing::type(window, step, 60);
            }
        }
        QCOMPARE(dialog->mobileField()->text(), shownMobile);
        QSignalSpy done(f.page, &ReportsScreen::cierreFinished);
        dialog->confirmButton()->click();
        QVERIFY(done.count() == 1 || done.wait(2000));
        const std::vector<CierreCaja> stored = DatabaseService::instance().getAllCierreCajas();
        if (!refused.isEmpty()) {
            QVERIFY(stored.empty());
            QVERIFY(f.printer.jobs.isEmpty());
            QVERIFY(dialog && dialog->isVisible());
            // The refusal names the field by its label and asks for a point decimal.
            QCOMPARE(dialog->errorText(), QLatin1Char('"') + refused +
                                              QStringLiteral("\" no es un número válido. Escriba el monto con punto decimal (ej. 1250.50)."));
            // The refused field has the focus with its text selected, ready to be typed again.
            PrefixedLineEdit* field = refused == QStringLiteral("Efectivo USD Físico") ? dialog->cashField() : dialog->mobileField();
            QCOMPARE(QApplication::focusWidget(), field);
            QCOMPARE(field->selectedText(), field->text());
            // Nothing was stored, so the stored-values checks are skipped.
            return;
        }
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored.front().realEfectivoUsd, storedCash);
        QCOMPARE(stored.front().realPagoMovilBs, storedMobile);
    }

    // Cancel stores nothing.
    void closingCancelled()
    {
        Fixture f;
        f.open();
        QPointer<CierreCajaDialog> dialog = f.page->showCierreCajaDialog();
        dialog->cancelButton()->click();
        // Cancel deletes the dialog, clearing the QPointer.
        QTRY_VERIFY(!dialog);
        // Cancelling reaches neither the services' save nor the store.
        QCOMPARE(f.services.saves, 0);
        QVERIFY(DatabaseService::instance().getAllCierreCajas().empty());
    }
};

POS_UI_TEST_MAIN(ReportsScreenTest)
#include "reports_screen_test.moc"
