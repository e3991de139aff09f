/*
 * Builds the popups of a client's credit account. The history dialog shows the client's name and
 * phone, the pending and settled totals, and one card per pending sale whose header toggles its
 * item lines and a "Saldar esta" button. The abono dialog takes an amount and closes only when the
 * caller's check accepts its text; the progress dialog shows a spinner with "Registrando
 * abono...". None of them stores anything: the history dialog emits saldarRequested with a sale's
 * position or abonoRequested, and the caller does the work.
 */
#include "screens/fiados/fiados_dialogs.h"

#include "core/money.h"
#include "widgets/kit.h"
#include "widgets/progress_indicators.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A themed label in the given size, weight and tone; the object name is set only when one is
// given.
QLabel* text(const QString& value, int size, QFont::Weight weight, Tone tone, const QString& name = QString())
{
    QLabel* l = Kit::label(value, AppTheme::font(size, weight), tone);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// A small caption above a large coloured figure.
QWidget* modalStat(const QString& caption, const QString& value, Tone tone, const QString& name)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(text(caption, AppTheme::bodySmallSize, QFont::Normal, Tone::DarkMuted));
    col->addWidget(text(value, AppTheme::headlineMediumSize, QFont::Bold, tone, name));
    return box;
}

// `position` is the sale's index in the pending list, used for its invoice label; `onSaldar` runs
// when this card's "Saldar esta" is clicked.
QFrame* saleCard(const Venta& v, size_t position, std::function<void()> onSaldar)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("ventaPendienteCard"));
    card->setProperty("variant", QStringLiteral("darkCard"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(0);

    QPushButton* head = Kit::faceButton(QStringLiteral("ventaCardHead"));
    auto* grid = new QVBoxLayout(head);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(text(Fiados::invoiceLabel(v, position), AppTheme::bodyLargeSize, QFont::Bold, Tone::DarkText,
                        QStringLiteral("ventaFactura")));
    top->addStretch(1);
    top->addWidget(text(formatUsd(v.totalDolar), AppTheme::bodyLargeSize, QFont::Bold, Tone::DarkText, QStringLiteral("ventaTotal")));
    grid->addLayout(top);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(text(Fiados::formatFecha(v.fechaVenta), AppTheme::bodySmallSize, QFont::Normal, Tone::DarkMuted,
                           QStringLiteral("ventaFecha")));
    bottom->addStretch(1);
    const double paid = Fiados::paidSoFar(v);
    // A paid amount no greater than Fiados::kHalfCent counts as no payment and shows "Sin abonos"
    // in the danger tone; above it the row shows what was paid and what is still owed.
    if (paid > Fiados::kHalfCent)
        bottom->addWidget(text(QStringLiteral("Abonado: ") + formatUsd(paid) + QStringLiteral(" (Falta: ") +
                                   formatUsd(Fiados::stillOwed(v)) + QStringLiteral(")"),
                               AppTheme::bodySmallSize, QFont::DemiBold, Tone::Warning, QStringLiteral("ventaAbonos")));
    else
        bottom->addWidget(text(QStringLiteral("Sin abonos"), AppTheme::bodySmallSize, QFont::DemiBold, Tone::Danger,
                               QStringLiteral("ventaAbonos")));
    grid->addLayout(bottom);
    Kit::letClicksThrough(head);
    col->addWidget(head);

    auto* details = new QWidget;
    details->setObjectName(QStringLiteral("ventaDetalle"));
    auto* dcol = new QVBoxLayout(details);
    dcol->setContentsMargins(12, 4, 12, 10);
    dcol->setSpacing(6);
    dcol->addWidget(Kit::divider());
    // One row per item from the sale's itemsJson: quantity, "x " and name on the left, the
    // subtotal on the right.
    for (const Fiados::ItemLine& item : Fiados::itemLines(v.itemsJson)) {
        auto* row = new QHBoxLayout;
        row->addWidget(text(item.cantidad + QStringLiteral("x ") + item.nombre, AppTheme::bodyMediumSize, QFont::Normal, Tone::DarkSoft,
                            QStringLiteral("ventaItem")));
        row->addStretch(1);
        row->addWidget(text(formatUsd(item.subtotal), AppTheme::bodyMediumSize, QFont::Normal, Tone::DarkSoft,
                            QStringLiteral("ventaItemTotal")));
        dcol->addLayout(row);
    }
    auto* saldar = new QPushButton(QStringLiteral("Saldar esta"));
    saldar->setObjectName(QStringLiteral("saldarEsta"));
    saldar->setProperty("variant", QStringLiteral("success"));
    saldar->setIcon(Kit::glyphIcon(Icons::check, AppTheme::onPrimary, 18));
    saldar->setCursor(Qt::PointingHandCursor);
    // The callback is copied into the lambda, and the button is the context, so the connection
    // ends with the button.
    QObject::connect(saldar, &QPushButton::clicked, saldar, [onSaldar] { onSaldar(); });
    dcol->addWidget(saldar, 0, Qt::AlignRight);
    // Details start hidden; the header click below toggles them.
    details->hide();
    col->addWidget(details);
    QObject::connect(head, &QPushButton::clicked, details, [details] { details->setVisible(!details->isVisible()); });
    return card;
}

}  // namespace

FiadosHistoryDialog::FiadosHistoryDialog(QWidget* anchor, const Fiados::ClientDebtProfile& profile)
    : PopupDialog(anchor, QStringLiteral("historialFiadoDialog"), true)
{
    // The dialog is deleted once closed, so a pointer kept after closing dangles.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(560);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(22, 18, 22, 18);
    col->setSpacing(12);

    auto* head = new QHBoxLayout;
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    who->addWidget(text(profile.nombre, AppTheme::titleLargeSize, QFont::Bold, Tone::DarkText, QStringLiteral("historialNombre")));
    who->addWidget(text(QStringLiteral("Tel: ") + profile.telefono, AppTheme::bodyMediumSize, QFont::Normal, Tone::DarkMuted,
                        QStringLiteral("historialTelefono")));
    head->addLayout(who, 1);
    QToolButton* close = Kit::iconButton(Icons::close, AppTheme::darkTextMuted, 22, QStringLiteral("historialCerrar"));
    close->setProperty("onDark", true);
    // The close button rejects the dialog.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    head->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(head);

    QFrame* stats = Kit::frame(QStringLiteral("historialCifras"), "darkPanel");
    auto* statsRow = new QHBoxLayout(stats);
    statsRow->setContentsMargins(16, 12, 16, 12);
    statsRow->addWidget(modalStat(QStringLiteral("Pendiente"), formatUsd(profile.deudaUsd), Tone::Danger, QStringLiteral("historialPendiente")),
                        1);
    statsRow->addWidget(modalStat(QStringLiteral("Saldado"), formatUsd(profile.saldadoUsd), Tone::DarkSuccess, QStringLiteral("historialSaldado")),
                        1);
    col->addWidget(stats);

    col->addWidget(text(QStringLiteral("Cuentas Pendientes"), AppTheme::titleMediumSize, QFont::DemiBold, Tone::DarkText));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setProperty("variant", QStringLiteral("thinScroll"));
    // Room for opened cards; more pending sales scroll.
    scroll->setFixedHeight(profile.ventasPendientes.empty() ? 80 : 360);
    auto* host = new QWidget;
    host->setProperty("variant", QStringLiteral("transparent"));
    auto* cards = new QVBoxLayout(host);
    cards->setContentsMargins(0, 0, 6, 0);
    cards->setSpacing(8);
    if (profile.ventasPendientes.empty()) {
        cards->addWidget(text(QStringLiteral("Sin facturas pendientes 🎉"), AppTheme::bodyLargeSize, QFont::Normal, Tone::DarkMuted,
                              QStringLiteral("historialVacio")),
                         0, Qt::AlignCenter);
    }
    for (size_t i = 0; i < profile.ventasPendientes.size(); ++i)
        cards->addWidget(saleCard(profile.ventasPendientes[i], i, [this, i] { Q_EMIT saldarRequested(int(i)); }));
    cards->addStretch(1);
    scroll->setWidget(host);
    // Both fills are off so the dialog's dark panel shows behind the cards.
    scroll->viewport()->setAutoFillBackground(false);
    host->setAutoFillBackground(false);
    col->addWidget(scroll, 1);

    // The payment button exists only for a debtor profile; otherwise the dialog only shows the
    // history.
    if (profile.isDebtor()) {
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        auto* abono = new QPushButton(QStringLiteral("Registrar Abono / Pago"));
        abono->setObjectName(QStringLiteral("registrarAbono"));
        abono->setIcon(Kit::glyphIcon(Icons::payments, AppTheme::onPrimary, 18));
        abono->setCursor(Qt::PointingHandCursor);
        connect(abono, &QPushButton::clicked, this, &FiadosHistoryDialog::abonoRequested);
        actions->addWidget(abono);
        col->addLayout(actions);
    }
}

// `check` gets the amount's raw text; true accepts and closes the dialog, false keeps it open with
// the text as typed.
FiadosAbonoDialog::FiadosAbonoDialog(QWidget* anchor, const Fiados::ClientDebtProfile& profile, std::function<bool(const QString&)> check)
    : PopupDialog(anchor, QStringLiteral("registrarAbonoDialog"), true)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(420);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(22, 18, 22, 18);
    col->setSpacing(12);
    col->addWidget(text(QStringLiteral("Registrar Abono - ") + profile.nombre, AppTheme::titleLargeSize, QFont::Bold, Tone::DarkText,
                        QStringLiteral("abonoTitulo")));
    col->addWidget(text(QStringLiteral("Deuda Total Pendiente: $") + formatMoney(profile.deudaUsd) + QStringLiteral(" USD"),
                        AppTheme::bodyMediumSize, QFont::Normal, Tone::DarkMuted, QStringLiteral("abonoDeuda")));
    col->addWidget(text(QStringLiteral("Monto a Abonar (USD)"), AppTheme::bodySmallSize, QFont::DemiBold, Tone::DarkMuted));
    m_amount = new PrefixedLineEdit;
    m_amount->setObjectName(QStringLiteral("abonoMonto"));
    m_amount->setPrefix(QStringLiteral("$ "));
    m_amount->setMinimumHeight(42);
    col->addWidget(m_amount);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel = Kit::textButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("abonoCancelar"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    auto* ok = new QPushButton(QStringLiteral("Abonar"));
    ok->setObjectName(QStringLiteral("abonoAceptar"));
    ok->setCursor(Qt::PointingHandCursor);
    // Enter in the amount presses it; it is no Tab stop of its own, which would show no focus.
    ok->setFocusPolicy(Qt::NoFocus);
    // The dialog is accepted only after the check passes, so a refused amount never closes it.
    connect(ok, &QPushButton::clicked, this, [this, check] {
        if (check(m_amount->text()))
            accept();
    });
    // Enter in the amount field clicks the button, so it goes through the same check.
    connect(m_amount, &QLineEdit::returnPressed, ok, &QPushButton::click);
    actions->addWidget(ok);
    col->addLayout(actions);
    // The amount field takes focus so typing can start at once.
    m_amount->setFocus();
}

// The raw field text, unparsed; read it after the dialog is accepted.
QString FiadosAbonoDialog::amountText() const { return m_amount->text(); }

// A frameless, window-modal popup with only a spinner and a label: it blocks its parent window and
// has no button, so whoever shows it must close it.
FiadosProgressDialog::FiadosProgressDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("registrandoAbonoDialog"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_StyledBackground);
    setProperty("variant", QStringLiteral("popupDark"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(14);
    row->addWidget(new Spinner(AppTheme::color(AppTheme::primary), 28));
    row->addWidget(text(QStringLiteral("Registrando abono..."), AppTheme::bodyLargeSize, QFont::DemiBold, Tone::DarkText));
}
