/*
 * Builds the reports page and holds its state: the chosen filter and day range, the sales and
 * closings on show, and one selected item of each. The outer stack shows a spinner while loading
 * and the content otherwise; the content holds a header, two tabs and each tab's list and side
 * panel. loadData reads the range's sales and every closing, while loadRange reads only the sales
 * and reuses the closings already held. Both then pass through showVentas and showCierres, which
 * select the first item and push it to the models and panels. The coroutine actions keep a
 * QPointer to the page and check it after their await, since the page may be destroyed while a
 * dialog or print is pending.
 */
#include "screens/reports/reports_screen.h"
#include "widgets/first_load.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/reports/closing_rules.h"
#include "screens/reports/reports_dialogs.h"
#include "screens/reports/reports_lists.h"
#include "screens/reports/reports_panels.h"
#include "screens/reports/reports_services.h"
#include "theme/app_theme.h"
#include "widgets/dialogs.h"
#include "widgets/kit.h"
#include "widgets/progress_indicators.h"
#include "widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <exception>

namespace {

// Turns the exception's UTF-8 message into text for the log line; the toasts show shownError(e)
// instead.
QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Background colour shared by every error toast.
QColor red() { return AppTheme::color(AppTheme::errorAccent); }

}  // namespace

// The spinner page is added to m_stack before the content, so setLoading's indexes 0 and 1 pick
// them in that order.
ReportsScreen::ReportsScreen(ReportsServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("reportsScreen"));
    setProperty("variant", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground, true);
    // Both models are parented to the page, so Qt deletes them with it.
    m_salesModel = new SalesListModel(this);
    m_closingsModel = new ClosingsListModel(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    addSpinnerPage(m_stack);

    auto* content = new QWidget(m_stack);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(28, 22, 28, 20);
    col->setSpacing(14);
    m_header = new ReportsHeader(content);
    col->addWidget(m_header);
    m_tabs = new QTabBar(content);
    m_tabs->setObjectName(QStringLiteral("reportsTabs"));
    m_tabs->setProperty("variant", QStringLiteral("pageTabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->addTab(QStringLiteral("Ventas y Auditoría"));
    m_tabs->addTab(QStringLiteral("Historial de Cierres Z"));
    col->addWidget(m_tabs);
    m_tabPages = new QStackedWidget(content);
    // Stretch factor 1 gives the tab pages all the height the header, tabs and margins leave.
    col->addWidget(m_tabPages, 1);

    auto* salesTab = new QWidget(m_tabPages);
    auto* salesCol = new QVBoxLayout(salesTab);
    salesCol->setContentsMargins(0, 4, 0, 0);
    salesCol->setSpacing(14);
    m_filterBar = new ReportsFilterBar(salesTab);
    salesCol->addWidget(m_filterBar);
    m_kpiRow = new ReportsKpiRow(salesTab);
    salesCol->addWidget(m_kpiRow);
    auto* salesSplit = new QHBoxLayout;
    salesSplit->setSpacing(16);
    m_salesPanel = new ReportListPanel(QStringLiteral("ventasPanel"), QStringLiteral("Registro de Transacciones"),
                                       QStringLiteral("No hay ventas en este rango de fechas."), m_salesModel, salesTab);
    m_auditPanel = new SaleAuditPanel(salesTab);
    // The list takes 5 parts of the width and the side panel 4, as in the closings tab below.
    salesSplit->addWidget(m_salesPanel, 5);
    salesSplit->addWidget(m_auditPanel, 4);
    salesCol->addLayout(salesSplit, 1);
    m_tabPages->addWidget(salesTab);

    auto* closingsTab = new QWidget(m_tabPages);
    auto* closingsSplit = new QHBoxLayout(closingsTab);
    closingsSplit->setContentsMargins(0, 4, 0, 0);
    closingsSplit->setSpacing(16);
    m_closingsPanel = new ReportListPanel(QStringLiteral("cierresPanel"), QStringLiteral("Historial de Arqueos y Cierres Z"),
                                          QStringLiteral("No hay cierres de caja registrados todavía."), m_closingsModel, closingsTab);
    m_reviewPanel = new ClosingReviewPanel(closingsTab);
    closingsSplit->addWidget(m_closingsPanel, 5);
    closingsSplit->addWidget(m_reviewPanel, 4);
    m_tabPages->addWidget(closingsTab);
    m_stack->addWidget(content);

    // showTab switches the page stack to match the tab bar.
    connect(m_tabs, &QTabBar::currentChanged, this, &ReportsScreen::showTab);
    connect(m_header, &ReportsHeader::cierreRequested, this, [this] { showCierreCajaDialog(); });
    connect(m_header, &ReportsHeader::syncRequested, this, [this] {
        // Runs on; the task ends by itself.
        [[maybe_unused]] auto task = sincronizarPendientes();
    });
    connect(m_filterBar, &ReportsFilterBar::chipTapped, this, &ReportsScreen::chooseFilter);
    connect(m_salesPanel, &ReportListPanel::rowClicked, this, &ReportsScreen::selectVenta);
    connect(m_closingsPanel, &ReportListPanel::rowClicked, this, &ReportsScreen::selectCierre);
    connect(m_auditPanel, &SaleAuditPanel::reprintRequested, this, [this] {
        [[maybe_unused]] auto task = reimprimirFactura();
    });
    connect(m_reviewPanel, &ClosingReviewPanel::reprintRequested, this, [this] {
        [[maybe_unused]] auto task = reimprimirCierre();
    });
    // Each time the shell shows this page, a preset range is taken again from the clock and
    // everything is reloaded; Personalizado keeps its range because presetRange gives none for it.
    if (activeIndexNotifier)
        activeIndexNotifier->listen(this, [this, activeIndexNotifier] {
            if (activeIndexNotifier->value() != kPageIndex)
                return;
            // "Hoy" is the day of the clock now, not of the last load.
            if (const auto preset = Reports::presetRange(m_filter, m_services.now()))
                m_range = *preset;
            loadData();
        });

    // The starting filter is Hoy, a preset, so the optional holds a range here.
    m_range = *Reports::presetRange(m_filter, m_services.now());
    m_filterBar->setSelected(m_filter);
    m_filterBar->setRange(m_range);
    // The callback reads only when no load has run yet, so it does not repeat a load the
    // page-activation listener already made.
    firstLoad(this, activeIndexNotifier, kPageIndex, [this] {
        if (m_loads == 0)
            loadData();
    });
}

ReportsScreen::~ReportsScreen() = default;

const std::vector<Venta>& ReportsScreen::filteredVentas() const { return m_salesModel->ventas(); }

const std::vector<CierreCaja>& ReportsScreen::allCierres() const { return m_closingsModel->cierres(); }

// Index 0 is the spinner page and 1 the content.
void ReportsScreen::setLoading(bool loading)
{
    m_isLoading = loading;
    m_stack->setCurrentIndex(loading ? 0 : 1);
}

// Counts every attempt, failed ones included, before reading; on failure the content comes back
// with the data it showed before.
bool ReportsScreen::loadData()
{
    ++m_loads;
    setLoading(true);
    std::vector<Venta> ventas;
    std::vector<CierreCaja> cierres;
    try {
        // Both reads share one try, so a failed closings read also discards the sales just read.
        ventas = m_services.loadVentas(m_range.from, m_range.before);
        cierres = m_services.loadCierres();
    } catch (const std::exception& e) {
        setLoading(false);
        logLine(QStringLiteral("Error al cargar reportes: ") + what(e));
        showToast(QStringLiteral("Error al cargar reportes: ") + shownError(e), red());
        return false;
    }
    showVentas(std::move(ventas));
    showCierres(std::move(cierres));
    setLoading(false);
    return true;
}

// Reads only the sales, without the spinner and without counting in m_loads; on failure nothing
// shown changes.
bool ReportsScreen::loadRange()
{
    std::vector<Venta> ventas;
    try {
        ventas = m_services.loadVentas(m_range.from, m_range.before);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al cargar reportes: ") + what(e));
        showToast(QStringLiteral("Error al cargar reportes: ") + shownError(e), red());
        return false;
    }
    showVentas(std::move(ventas));
    // Each filtering resets both selections.
    showCierres(m_closingsModel->cierres());
    return true;
}

void ReportsScreen::showVentas(std::vector<Venta> ventas)
{
    // The store answers for the range; the rule keeps the bounds in one place all the same.
    std::vector<Venta> inRange = Reports::filterVentas(std::move(ventas), m_range);
    m_kpis = Reports::kpis(inRange);
    // The first sale in order becomes the selection, or none when the range is empty; the model
    // gets the selected id and the new list before selectedRow is asked for the row to show.
    m_selectedVenta = inRange.empty() ? std::nullopt : std::optional<Venta>(inRange.front());
    m_salesModel->setSelectedId(m_selectedVenta ? std::optional<QString>(m_selectedVenta->id) : std::nullopt);
    m_salesModel->setVentas(std::move(inRange));
    m_salesPanel->showRow(m_salesModel->selectedRow());
    // The bar is set again on each load, so it always reflects m_filter and m_range after a read.
    m_filterBar->setSelected(m_filter);
    m_filterBar->setRange(m_range);
    m_kpiRow->setKpis(m_kpis);
    m_auditPanel->setVenta(m_selectedVenta);
}

void ReportsScreen::showCierres(std::vector<CierreCaja> cierres)
{
    // Same pattern as the sales: the first closing is selected, and the model tracks it by its
    // optional storeId.
    m_selectedCierre = cierres.empty() ? std::nullopt : std::optional<CierreCaja>(cierres.front());
    m_closingsModel->setSelectedStoreId(m_selectedCierre ? m_selectedCierre->storeId : std::nullopt);
    m_closingsModel->setCierres(std::move(cierres));
    m_closingsPanel->showRow(m_closingsModel->selectedRow());
    m_reviewPanel->setCierre(m_selectedCierre);
}

void ReportsScreen::chooseFilter(Reports::Filter filter)
{
    // None returns with nothing changed; PickCustom opens the picker and leaves m_filter and
    // m_range to showRange, which only runs if a range is accepted; ApplyPreset goes on below.
    switch (Reports::chipAction(m_filter, filter)) {
    case Reports::ChipAction::None:
        return;
    case Reports::ChipAction::PickCustom: {
        [[maybe_unused]] auto task = selectCustomDateRange();
        return;
    }
    case Reports::ChipAction::ApplyPreset:
        break;
    }
    m_filter = filter;
    // Relies on ApplyPreset being given only for a preset, for which presetRange returns a range.
    m_range = *Reports::presetRange(filter, m_services.now());
    m_filterBar->setSelected(m_filter);
    m_filterBar->setRange(m_range);
    loadRange();
}

QCoro::Task<void> ReportsScreen::selectCustomDateRange()
{
    QPointer<ReportsScreen> self(this);
    // The picker is offered the current range and the clock's now; the QPointers let the code
    // after the await see whether the page or the dialog was destroyed meanwhile.
    QPointer<DateRangeDialog> dialog = new DateRangeDialog(this, Reports::pickerOffer(m_range, m_services.now()));
    dialog->open();
    const int result = co_await awaitDialog(dialog);
    if (!self)
        co_return;
    if (result == QDialog::Accepted && dialog)
        showRange(Reports::dayRange(dialog->start(), dialog->last()));
    // Puts the bar's chip back to m_filter, which restores the previous chip when the dialog was
    // cancelled.
    m_filterBar->setSelected(m_filter);
    if (dialog)
        dialog->deleteLater();
    // Emitted on both accept and cancel, but only while the page still exists.
    Q_EMIT rangeDialogFinished();
}

bool ReportsScreen::showRange(const Reports::DayRange& range)
{
    // Any accepted range counts as Personalizado, even one that matches a preset.
    m_filter = Reports::Filter::Personalizado;
    m_range = range;
    m_filterBar->setSelected(m_filter);
    m_filterBar->setRange(m_range);
    return loadRange();
}

void ReportsScreen::selectVenta(int row)
{
    const auto& ventas = m_salesModel->ventas();
    // Rows outside the model's list are ignored; the selection keeps its own copy of the sale.
    if (row < 0 || size_t(row) >= ventas.size())
        return;
    m_selectedVenta = ventas[size_t(row)];
    m_salesModel->setSelectedId(m_selectedVenta->id);
    m_auditPanel->setVenta(m_selectedVenta);
}

void ReportsScreen::selectCierre(int row)
{
    const auto& cierres = m_closingsModel->cierres();
    if (row < 0 || size_t(row) >= cierres.size())
        return;
    m_selectedCierre = cierres[size_t(row)];
    m_closingsModel->setSelectedStoreId(m_selectedCierre->storeId);
    m_reviewPanel->setCierre(m_selectedCierre);
}

void ReportsScreen::showTab(int index)
{
    // Lets callers other than the bar switch tabs; the check skips the bar when it already shows
    // that index.
    if (m_tabs->currentIndex() != index)
        m_tabs->setCurrentIndex(index);
    m_tabPages->setCurrentIndex(index);
}

QCoro::Task<void> ReportsScreen::reimprimirFactura()
{
    QPointer<ReportsScreen> self(this);
    // With no sale selected, nothing prints but reprintFinished is still emitted.
    if (!m_selectedVenta) {
        Q_EMIT reprintFinished();
        co_return;
    }
    // reprintOf reads this copy before it is moved into printTicket, so the print is unaffected if
    // the selection changes while it runs.
    Venta venta = *m_selectedVenta;
    Reports::Reprint r = Reports::reprintOf(venta);
    showToast(r.notice);
    QCoro::Task<void> printing = m_services.printTicket(std::move(venta), std::move(r.items), r.nroFactura, r.buyerName, r.buyerRif);
    co_await std::move(printing);
    if (self)
        Q_EMIT reprintFinished();
}

QCoro::Task<void> ReportsScreen::sincronizarPendientes()
{
    QPointer<ReportsScreen> self(this);
    showToast(QStringLiteral("Sincronizando ventas pendientes..."));
    QCoro::Task<void> syncing = m_services.syncPendingVentas();
    co_await std::move(syncing);
    if (!self)
        co_return;
    // The reload happens only while the page exists, so newly synced states show; syncFinished is
    // not emitted otherwise.
    loadData();
    Q_EMIT syncFinished();
}

CierreCajaDialog* ReportsScreen::showCierreCajaDialog()
{
    const Timestamp now = m_services.now();
    const Reports::DayRange day = Reports::todayRange(now);
    std::vector<Venta> ventas;
    // The day's sales as the store holds them now: a closing made late in the day must count
    // every sale made since the page last loaded.
    try {
        ventas = m_services.loadVentas(day.from, day.before);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al leer las ventas del día: ") + what(e));
        showToast(QStringLiteral("Error al leer las ventas del día: ") + shownError(e), red());
        return nullptr;
    }
    // WA_DeleteOnClose frees the dialog when it closes, so confirmarCierre receives a guarded
    // pointer and checks it before each use.
    auto* dialog = new CierreCajaDialog(this, Closing::summarize(ventas, now));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CierreCajaDialog> guarded(dialog);
    connect(dialog, &CierreCajaDialog::confirmRequested, this, [this, guarded] {
        [[maybe_unused]] auto task = confirmarCierre(guarded);
    });
    dialog->open();
    return dialog;
}

QCoro::Task<void> ReportsScreen::confirmarCierre(QPointer<CierreCajaDialog> dialog)
{
    QPointer<ReportsScreen> self(this);
    // A confirm while one is already saving or printing is ignored.
    if (!dialog || dialog->isBusy())
        co_return;
    // A closing is never edited: a count that is not a number is not stored as 0.
    if (const auto refused = Closing::refusedCount(dialog->cashField()->text(), dialog->mobileField()->text())) {
        dialog->showError(refused->message);
        Kit::focusSelectingAll(refused->field == Closing::RefusedCount::Field::Cash ? dialog->cashField() : dialog->mobileField());
        Q_EMIT cierreFinished();
        co_return;
    }
    // Busy is set before saving, so a second confirm during the save or print returns early above.
    dialog->setBusy(true);
    dialog->showError(QString());
    // The closing is stamped with the clock at confirm time, not at the time the dialog opened.
    CierreCaja cierre = dialog->cierre(m_services.now());
    try {
        m_services.saveCierre(cierre);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al guardar el cierre: ") + what(e));
        dialog->showError(QStringLiteral("Error al guardar el cierre: ") + shownError(e));
        dialog->setBusy(false);
        Q_EMIT cierreFinished();
        co_return;
    }
    // Printing starts only after the save succeeded; a failed save leaves the dialog open with its
    // error and no longer busy.
    QCoro::Task<void> printing = m_services.printCierre(cierre);
    co_await std::move(printing);
    if (!self)
        co_return;
    // Reloads so the new closing appears in the history, even when the dialog was closed during
    // the print.
    loadData();
    // The dialog is accepted and the success toast shown only if it is still open.
    if (dialog && dialog->isVisible()) {
        dialog->setBusy(false);
        dialog->accept();
        showToast(QStringLiteral("🎉 Cierre de Caja guardado e impreso con éxito."), AppTheme::color(AppTheme::success));
    }
    Q_EMIT cierreFinished();
}

QCoro::Task<void> ReportsScreen::reimprimirCierre()
{
    QPointer<ReportsScreen> self(this);
    // With no closing selected, nothing prints but reprintFinished is still emitted.
    if (!m_selectedCierre) {
        Q_EMIT reprintFinished();
        co_return;
    }
    CierreCaja cierre = *m_selectedCierre;
    showToast(Closing::reprintNotice(cierre));
    QCoro::Task<void> printing = m_services.printCierre(std::move(cierre));
    co_await std::move(printing);
    if (self)
        Q_EMIT reprintFinished();
}

void ReportsScreen::showToast(const QString& text, const QColor& background)
{
    SnackMessage message;
    message.text = text;
    message.background = background;
    // Every toast stays up kToastMs, 4000 ms.
    message.durationMs = kToastMs;
    SnackBar::of(this).show(message);
}
