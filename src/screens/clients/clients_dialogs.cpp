/*
 * Builds the two dialogs of the clients screen. ClientDialog extends the shared directory dialog
 * with a phone field and an address, prefilled from the client being edited, and turns its fields
 * into a Clients::ClientForm. InvoiceDialog lays out one past sale from its Venta record: the
 * header, the payment summary, the product rows parsed from itemsJson and a reprint button. It
 * keeps a plain-text copy of the summary and of each row for summaryText and itemTexts.
 * setHeldOpen turns the popup into an ordinary window and back without moving it.
 */
#include "screens/clients/clients_dialogs.h"

#include "core/format.h"
#include "core/money.h"
#include "theme/app_theme.h"
#include "widgets/kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* caption(const QString& text) { return Kit::label(text, AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), Tone::Secondary); }

// Adds a label/value row; bold switches the value to the larger bold Primary style used for the
// total. Each row's text also goes into texts as the label, a space and the value, and summaryText
// later joins these.
QWidget* detailRow(const QString& label, const QString& value, bool bold, QStringList& texts)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(Kit::label(label, AppTheme::bodyMedium(), Tone::Secondary));
    h->addStretch(1);
    QLabel* v = Kit::label(value, AppTheme::font(bold ? AppTheme::bodyLargeSize : AppTheme::bodyMediumSize, bold ? QFont::Bold : QFont::DemiBold),
                           bold ? Tone::Primary : Tone::Title);
    h->addWidget(v);
    texts << label + QLatin1Char(' ') + value;
    return row;
}

}  // namespace

// Edit mode follows from clientToEdit alone. With a value, the name and RIF fields start with its
// nombre and cedulaRif; without one, both start empty.
ClientDialog::ClientDialog(QWidget* parent, const std::optional<Cliente>& clientToEdit)
    : DirectoryDialog(parent,
                      {QStringLiteral("cliente"), QStringLiteral("Registrar Cliente"), QStringLiteral("Editar Cliente"), Icons::person, 440,
                       QStringLiteral("RIF / Cédula *"), QStringLiteral("V-12345678-0 o V12345678")},
                      clientToEdit.has_value(), clientToEdit ? clientToEdit->nombre : QString(), clientToEdit ? clientToEdit->cedulaRif : QString()),
      m_edit(clientToEdit)
{
    // Optional phone and address fall back to empty text when the client has none.
    m_phone = addField(QStringLiteral("Teléfono"), QStringLiteral("Telefono"), m_edit ? m_edit->telefono.value_or(QString()) : QString());
    // This is a hint to input methods only; no validator is set here.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    finish(QStringLiteral("Dirección"), m_edit ? m_edit->direccion.value_or(QString()) : QString());
}

Clients::ClientForm ClientDialog::form() const
{
    // The address comes from a plain text edit, so it is read with toPlainText; readForm trims
    // each field and uppercases the RIF.
    return Clients::readForm(nameField()->text(), rifField()->text(), m_phone->text(), addressField()->toPlainText());
}

InvoiceDialog::InvoiceDialog(QWidget* anchor, const Venta& venta) : PopupDialog(anchor, QStringLiteral("facturaDialog"))
{
    setFixedWidth(500);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 18);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    // A sale without nroFactura is titled "Factura N° S/N".
    QLabel* title = Kit::label(QStringLiteral("Factura N° ") + Clients::invoiceNumber(venta), AppTheme::titleLarge(), Tone::Title);
    title->setObjectName(QStringLiteral("facturaDialogTitulo"));
    titles->addWidget(title);
    titles->addWidget(Kit::label(QStringLiteral("Fecha: ") + Format::date(venta.fechaVenta) + QLatin1Char(' ') + Format::time(venta.fechaVenta),
                                 AppTheme::bodyMedium(), Tone::Secondary));
    head->addLayout(titles, 1);
    QToolButton* close = Kit::iconButton(Icons::close, AppTheme::iconMuted, 20, QStringLiteral("facturaCerrar"));
    head->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(head);

    QFrame* summary = Kit::frame(QStringLiteral("facturaResumen"), "panel");
    auto* scol = new QVBoxLayout(summary);
    scol->setContentsMargins(14, 10, 14, 10);
    scol->setSpacing(6);
    scol->addWidget(detailRow(QStringLiteral("Tasa BCV Usada:"), QStringLiteral("Bs. ") + formatMoney(venta.tasaBcvUsada), false, m_summary));
    scol->addWidget(detailRow(QStringLiteral("Método de pago:"), Clients::paymentMethod(venta), false, m_summary));
    scol->addWidget(detailRow(QStringLiteral("Monto en USD:"), QStringLiteral("$") + formatMoney(venta.totalDolar) + QStringLiteral(" USD"), false,
                              m_summary));
    // The bolivar total is recomputed from the stored dollars and rate: 10 USD at a rate of 36.5
    // shows 365.
    scol->addWidget(detailRow(QStringLiteral("Total cobrado:"), QStringLiteral("Bs. ") + formatMoney(venta.totalDolar * venta.tasaBcvUsada), true,
                              m_summary));
    col->addWidget(summary);

    col->addWidget(Kit::label(QStringLiteral("Productos Comprados"), AppTheme::titleMedium(), Tone::Title));
    // readItems returns an empty list for missing, empty or unparsable JSON as well as for an
    // empty list. All of these show the "no details" label instead of the scroll area.
    const std::vector<Clients::InvoiceItem> items = Clients::readItems(venta.itemsJson);
    if (items.empty()) {
        QLabel* none = Kit::label(QStringLiteral("No hay detalles de productos para esta factura."), AppTheme::bodyMedium(), Tone::Hint);
        none->setObjectName(QStringLiteral("facturaSinItems"));
        col->addWidget(none);
    } else {
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("facturaItems"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setProperty("variant", QStringLiteral("thinScroll"));
        // Capped at 200 pixels; longer lists scroll inside it.
        scroll->setMaximumHeight(200);
        auto* host = new QWidget;
        auto* list = new QVBoxLayout(host);
        list->setContentsMargins(0, 0, 4, 0);
        list->setSpacing(6);
        for (size_t i = 0; i < items.size(); ++i) {
            const Clients::InvoiceItem& item = items[i];
            // Dividers go only between rows, so n items get n - 1 dividers.
            if (i > 0)
                list->addWidget(Kit::divider());
            auto* row = new QHBoxLayout;
            auto* left = new QVBoxLayout;
            QLabel* name = Kit::elidedLabel(item.nombre, AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), Tone::Title);
            left->addWidget(name);
            const QString qty = QString::number(item.cantidad) + QStringLiteral(" x $") + formatMoney(item.precioDolar) + QStringLiteral(" USD");
            left->addWidget(Kit::label(qty, AppTheme::font(AppTheme::bodySmallSize), Tone::Secondary));
            row->addLayout(left, 1);
            auto* right = new QVBoxLayout;
            // The bolivar amount multiplies the rate, the unit price and the quantity directly: 2
            // x $3 at 36.5 gives 219. The dollar line comes from subtotalDolar().
            const QString bs = QStringLiteral("Bs. ") + formatMoney(venta.tasaBcvUsada * item.precioDolar * item.cantidad);
            const QString usd = QStringLiteral("$") + formatMoney(item.subtotalDolar()) + QStringLiteral(" USD");
            QLabel* bsLabel = Kit::label(bs, AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), Tone::Primary);
            bsLabel->setAlignment(Qt::AlignRight);
            QLabel* usdLabel = Kit::label(usd, AppTheme::font(AppTheme::bodySmallSize), Tone::Secondary);
            usdLabel->setAlignment(Qt::AlignRight);
            right->addWidget(bsLabel);
            right->addWidget(usdLabel);
            row->addLayout(right);
            list->addLayout(row);
            // Each row's record joins the name, the quantity line, the bolivars and the dollars
            // with " | ".
            m_itemTexts << item.nombre + QStringLiteral(" | ") + qty + QStringLiteral(" | ") + bs + QStringLiteral(" | ") + usd;
        }
        list->addStretch(1);
        scroll->setWidget(host);
        col->addWidget(scroll);
    }

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_reprint = dialogButton(QStringLiteral("Reimprimir Factura"), QStringLiteral("facturaReimprimir"), true);
    m_reprint->setIcon(Kit::glyphIcon(Icons::receiptLong, AppTheme::onPrimary, 18));
    actions->addWidget(m_reprint);
    col->addLayout(actions);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_reprint, &QPushButton::clicked, this, &InvoiceDialog::reprintRequested);
}

void InvoiceDialog::setHeldOpen(bool held)
{
    // Returns when nothing changes, so repeated calls do not hide and reshow the window.
    if (held == m_held)
        return;
    m_held = held;
    const QRect frame = geometry();
    // New flags hide the window; it comes back at the same place.
    setWindowFlags((held ? Qt::Dialog : Qt::Popup) | Qt::FramelessWindowHint);
    setGeometry(frame);
    show();
    // Activation is requested only when the window becomes a popup again; a held window is shown
    // without it.
    if (!held)
        activateWindow();
}
