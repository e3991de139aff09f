/*
 * Runs the credit-sales page: it lays out the header, figure cards, filter bar and client list,
 * loads the sales through FiadosServices and renders them. loadData rebuilds m_summary, and
 * showFigures fills the cards and calls applyFilters. applyFilters recomputes m_filtered and
 * refills the list unless m_isLoading is set. Opening a row shows the history dialog for a copied
 * profile. From there, a single sale can be settled, or a payment coroutine can ask for an amount,
 * spread it, store it and push it. A successful write ends with loadData.
 */
#include "screens/fiados/fiados_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/money.h"
#include "screens/fiados/fiados_dialogs.h"
#include "screens/fiados/fiados_panels.h"
#include "screens/fiados/fiados_services.h"
#include "widgets/kit.h"
#include "widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace {

QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The color is read on the first call and reused afterwards.
const QColor& green()
{
    static const QColor c = AppTheme::color(AppTheme::success);
    return c;
}

}  // namespace

FiadosScreen::FiadosScreen(FiadosServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("fiadosScreen"));
    setProperty("variant", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(28, 24, 28, 20);
    col->setSpacing(18);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(Kit::label(QStringLiteral("Cuentas por Cobrar (Fiados)"), AppTheme::headlineMedium(), Tone::Title));
    titles->addWidget(Kit::label(QStringLiteral("Administra el historial crediticio de tus clientes y registra abonos en tiempo real."),
                                 AppTheme::bodyMedium(), Tone::Secondary));
    header->addLayout(titles, 1);
    auto* refresh = new QPushButton(QStringLiteral("Actualizar"));
    refresh->setObjectName(QStringLiteral("fiadosActualizar"));
    refresh->setIcon(Kit::glyphIcon(Icons::refresh, AppTheme::onPrimary, 18));
    refresh->setCursor(Qt::PointingHandCursor);
    connect(refresh, &QPushButton::clicked, this, &FiadosScreen::loadData);
    header->addWidget(refresh, 0, Qt::AlignTop);
    col->addLayout(header);

    m_cards = new FiadosSummaryCards;
    col->addWidget(m_cards);
    m_filters = new FiadosFilterBar;
    col->addWidget(m_filters);
    connect(m_filters, &FiadosFilterBar::changed, this, &FiadosScreen::applyFilters);

    QFrame* listCard = Kit::card(QStringLiteral("fiadosListCard"));
    auto* listCol = new QVBoxLayout(listCard);
    listCol->setContentsMargins(8, 8, 8, 8);
    m_list = new FiadosProfileList([this](size_t i) { verHistorialDialog(i); });
    listCol->addWidget(m_list);
    col->addWidget(listCard, 1);

    // Reloads whenever the notifier fires with this page's index, so returning to the page
    // refreshes it.
    if (activeIndexNotifier)
        activeIndexNotifier->listen(this, [this, activeIndexNotifier] {
            if (activeIndexNotifier->value() == kPageIndex)
                loadData();
        });
    // A rate change only re-renders the current summary with the new rate. It is skipped while a
    // load is running.
    m_services.tasaNotifier().listen(this, [this] {
        if (!m_isLoading)
            showFigures();
    });

    loadData();
}

void FiadosScreen::loadData()
{
    m_isLoading = true;
    m_cards->setLoading(true);
    m_list->setLoading(true);
    // m_summary is replaced only after buildProfiles succeeds. On failure the old profiles stay,
    // and the error is only logged.
    try {
        Fiados::FiadosSummary fresh = Fiados::buildProfiles(m_services.loadFiados());
        m_summary = std::move(fresh);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al cargar datos de fiados: ") + what(e));
    } catch (...) {
        logLine(QStringLiteral("Error al cargar datos de fiados: error desconocido"));
    }
    // The flag is cleared before showFigures so that applyFilters refills the list, which is what
    // takes the list off its spinner.
    m_isLoading = false;
    m_cards->setLoading(false);
    showFigures();
    Q_EMIT loaded();
}

void FiadosScreen::showFigures()
{
    m_cards->setSummary(m_summary, m_services.tasa());
    applyFilters();
}

void FiadosScreen::applyFilters()
{
    m_filtered = Fiados::filterProfiles(m_summary.profiles, m_filters->searchText(), m_filters->statusFilter());
    if (!m_isLoading)
        m_list->setProfiles(m_summary.profiles, m_filtered, m_services.tasa());
}

void FiadosScreen::showToast(const QString& text, const QColor& background)
{
    SnackBar::of(this).show(text, background, kToastMs);
}

FiadosHistoryDialog* FiadosScreen::verHistorialDialog(size_t profileIndex)
{
    if (profileIndex >= m_summary.profiles.size())
        return nullptr;
    // The profile is copied, so the dialog's handlers keep their own sales even after loadData
    // replaces m_summary.
    const Fiados::ClientDebtProfile profile = m_summary.profiles[profileIndex];
    auto* dialog = new FiadosHistoryDialog(this, profile);
    connect(dialog, &FiadosHistoryDialog::saldarRequested, this, [this, dialog, profile](int i) {
        // The index from the dialog is checked against the copied pending sales before use.
        if (i >= 0 && size_t(i) < profile.ventasPendientes.size())
            saldarDesdeHistorial(dialog, profile.ventasPendientes[size_t(i)]);
    });
    connect(dialog, &FiadosHistoryDialog::abonoRequested, this, [this, dialog, profile] {
        // The history dialog is closed before the payment dialog opens.
        dialog->close();
        // Runs on; the task ends by itself.
        [[maybe_unused]] auto task = registrarAbonoDialog(profile);
    });
    dialog->openCentered(this);
    return dialog;
}

// Exceptions from saving or pushing are not caught here; callers handle them.
void FiadosScreen::saldarVentaCompleta(Venta& venta)
{
    Fiados::settle(venta, Timestamp::now());
    m_services.saveVenta(venta);
    m_services.pushVentas(QStringLiteral("Error al sincronizar venta saldada: "));
}

// The sale is taken by value, so settling it leaves the profile's copy untouched. On failure the
// history dialog stays open. Without an invoice number, the toast reads "Factura # saldada con
// éxito."
void FiadosScreen::saldarDesdeHistorial(FiadosHistoryDialog* dialog, Venta venta)
{
    try {
        saldarVentaCompleta(venta);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al saldar la factura: ") + what(e));
        showToast(QStringLiteral("Error al saldar la factura: ") + shownError(e), AppTheme::color(AppTheme::errorAccent));
        return;
    }
    dialog->close();
    const QString number = venta.nroFactura ? QString::number(*venta.nroFactura) : QString();
    showToast(QStringLiteral("Factura #") + number + QStringLiteral(" saldada con éxito."), green());
    loadData();
}

// amount is written only for an accepted value. Returning false leaves the payment dialog
// unaccepted after the toast.
bool FiadosScreen::acceptAbono(const QString& text, double owed, double& amount)
{
    const Fiados::AbonoCheck check = Fiados::checkAbono(text, owed);
    switch (check.outcome) {
    case Fiados::AbonoCheck::Outcome::Invalid:
        showToast(QStringLiteral("Por favor ingrese un monto válido mayor a 0."), QColor());
        return false;
    case Fiados::AbonoCheck::Outcome::ExceedsDebt:
        showToast(QStringLiteral("El monto excede la deuda pendiente (") + formatUsd(owed) + QStringLiteral(")."),
                  AppTheme::color(AppTheme::warning));
        return false;
    case Fiados::AbonoCheck::Outcome::Ok:
        break;
    }
    amount = check.amount;
    return true;
}

QCoro::Task<void> FiadosScreen::registrarAbonoDialog(Fiados::ClientDebtProfile profile)
{
    // Guards against the screen being destroyed while the dialog is awaited.
    QPointer<FiadosScreen> self(this);
    double amount = 0;
    const double owed = profile.deudaUsd;
    // The check writes into amount, a local of this coroutine frame, which stays alive across the
    // co_await below.
    auto* dialog = new FiadosAbonoDialog(this, profile, [this, owed, &amount](const QString& text) { return acceptAbono(text, owed, amount); });
    dialog->openCentered(this);
    const int result = co_await awaitDialog(dialog);
    if (!self || result != QDialog::Accepted)
        co_return;

    auto* progress = new FiadosProgressDialog(this);
    progress->open();
    // The payment is spread over the pending sales as they were when the history dialog opened,
    // not over freshly reloaded ones.
    Fiados::AbonoPlan plan = Fiados::distributeAbono(profile.ventasPendientes, amount, Timestamp::now());
    bool stored = false;
    try {
        m_services.saveVentas(plan.changed);
        // stored turns true once saving returns. If pushVentas then throws, both the error toast
        // and the success toast are shown.
        stored = true;
        m_services.pushVentas(QStringLiteral("Error en sync de abono: "));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al registrar abono: ") + what(e));
        showToast(QStringLiteral("Error al registrar abono: ") + shownError(e), AppTheme::color(AppTheme::errorAccent));
    }
    QPointer<FiadosProgressDialog> shown(progress);
    // The progress dialog ignores reject, so it is closed here with done on the next event-loop
    // turn. The QPointer skips it if it is already gone.
    QTimer::singleShot(0, this, [shown] {
        if (shown) {
            shown->done(QDialog::Accepted);
            shown->deleteLater();
        }
    });
    if (stored)
        showToast(QStringLiteral("Abono registrado con éxito para ") + profile.nombre + QStringLiteral("!"), green());
    // Reloads whether or not storing worked, then signals that the payment flow has finished.
    loadData();
    Q_EMIT abonoFinished();
}
