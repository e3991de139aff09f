#include "screens/clients/clients_panels.h"

#include "screens/clients/clients_model.h"
#include "theme/app_theme.h"
#include "widgets/info_widgets.h"
#include "widgets/kit.h"
#include "widgets/progress_indicators.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* chip(const QString& name, QHBoxLayout* row)
{
    QFrame* frame = Kit::frame(name + QStringLiteral("Chip"), "chip");
    auto* inner = new QHBoxLayout(frame);
    inner->setContentsMargins(10, 4, 10, 4);
    QLabel* text = Kit::label(QString(), AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::Secondary);
    text->setObjectName(name);
    inner->addWidget(text);
    row->addWidget(frame);
    return text;
}

QWidget* centeredText(const QString& text, const QString& name)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    QLabel* l = Kit::label(text, AppTheme::bodyLarge(), Tone::Hint);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    col->addWidget(l);
    col->addStretch(1);
    return box;
}

}  // namespace

ClientCardPanel::ClientCardPanel(QWidget* parent) : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);

    QFrame* card = Kit::card(QStringLiteral("clienteCard"));
    auto* ccol = new QVBoxLayout(card);
    ccol->setContentsMargins(20, 16, 20, 16);
    ccol->setSpacing(10);
    auto* top = new QHBoxLayout;
    m_name = Kit::elidedLabel(QString(), AppTheme::headlineMedium(), Tone::Title);
    m_name->setObjectName(QStringLiteral("clienteNombre"));
    top->addWidget(m_name, 1);
    m_edit = Kit::iconButton(Icons::edit, AppTheme::primary, 22, QStringLiteral("clienteEditar"));
    m_edit->setToolTip(QStringLiteral("Editar Datos"));
    m_delete = Kit::iconButton(Icons::deleteIcon, AppTheme::negative, 22, QStringLiteral("clienteEliminar"));
    m_delete->setToolTip(QStringLiteral("Eliminar Cliente"));
    top->addWidget(m_edit);
    top->addWidget(m_delete);
    ccol->addLayout(top);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_rif = chip(QStringLiteral("clienteRif"), chips);
    m_phone = chip(QStringLiteral("clienteTelefono"), chips);
    chips->addStretch(1);
    ccol->addLayout(chips);
    m_addressRow = new QWidget;
    auto* arow = new QHBoxLayout(m_addressRow);
    arow->setContentsMargins(0, 0, 0, 0);
    arow->addWidget(Kit::icon(Icons::storefront, 16, Tone::Muted));
    m_address = Kit::label(QString(), AppTheme::bodyMedium(), Tone::Secondary);
    m_address->setObjectName(QStringLiteral("clienteDireccion"));
    m_address->setWordWrap(true);
    arow->addWidget(m_address, 1);
    ccol->addWidget(m_addressRow);
    col->addWidget(card);

    QFrame* historyCard = Kit::card(QStringLiteral("clienteHistorialCard"));
    auto* hcol = new QVBoxLayout(historyCard);
    hcol->setContentsMargins(20, 16, 20, 12);
    hcol->setSpacing(10);
    hcol->addWidget(Kit::label(QStringLiteral("Historial de Compras / Facturas"), AppTheme::titleMedium(), Tone::Title));
    m_history = new QStackedWidget;
    auto* spin = new QWidget;
    auto* scol = new QVBoxLayout(spin);
    scol->addWidget(new Spinner(AppTheme::color(AppTheme::primary), 32), 0, Qt::AlignCenter);
    m_history->addWidget(spin);
    m_history->addWidget(centeredText(QStringLiteral("Este cliente aún no registra facturas de compra."), QStringLiteral("clienteSinFacturas")));
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("clienteFacturas"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setProperty("variant", QStringLiteral("thinScroll"));
    m_entriesHost = new QWidget;
    m_entries = new QVBoxLayout(m_entriesHost);
    m_entries->setContentsMargins(0, 0, 4, 0);
    m_entries->setSpacing(8);
    scroll->setWidget(m_entriesHost);
    m_history->addWidget(scroll);
    hcol->addWidget(m_history, 1);
    col->addWidget(historyCard, 1);

    connect(m_edit, &QToolButton::clicked, this, &ClientCardPanel::editRequested);
    connect(m_delete, &QToolButton::clicked, this, &ClientCardPanel::deleteRequested);
}

void ClientCardPanel::setClient(const Cliente& client)
{
    static_cast<ElidedLabel*>(m_name)->setFullText(client.nombre);
    m_rif->setText(QStringLiteral("RIF/C.I: ") + client.cedulaRif);
    m_phone->setText(QStringLiteral("Tel: ") + client.telefono.value_or(QStringLiteral("N/A")));
    m_address->setText(client.direccion.value_or(QString()));
    m_addressRow->setVisible(client.direccion.has_value());
}

void ClientCardPanel::setInvoicesLoading(bool loading)
{
    if (loading)
        m_history->setCurrentIndex(0);
    else
        m_history->setCurrentIndex(m_entries->count() == 0 ? 1 : 2);
}

bool ClientCardPanel::isInvoicesLoading() const { return m_history->currentIndex() == 0; }

void ClientCardPanel::setInvoices(const std::vector<Venta>& ventas)
{
    Kit::clearLayout(m_entries);
    for (size_t i = 0; i < ventas.size(); ++i) {
        const Clients::HistoryEntry e = Clients::historyEntry(ventas[i]);
        QPushButton* entry = Kit::faceButton(QStringLiteral("clienteFactura"));
        entry->setProperty("variant", QStringLiteral("tile"));
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(14, 10, 14, 10);
        auto* left = new QVBoxLayout;
        left->setSpacing(3);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        QLabel* title = Kit::label(e.title, AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold), Tone::Title);
        title->setObjectName(QStringLiteral("facturaTitulo"));
        head->addWidget(title);
        head->addWidget(new StatusBadge(e.synced ? QStringLiteral("Sincronizado") : QStringLiteral("Pendiente"),
                                        e.synced ? StatusBadge::State::Positive : StatusBadge::State::Warning));
        head->addStretch(1);
        left->addLayout(head);
        left->addWidget(Kit::label(e.fecha, AppTheme::bodyMedium(), Tone::Secondary));
        left->addWidget(Kit::label(e.pago, AppTheme::bodyMedium(), Tone::Secondary));
        row->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->setSpacing(3);
        QLabel* bs = Kit::label(e.bs, AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold), Tone::Primary);
        bs->setObjectName(QStringLiteral("facturaBs"));
        bs->setAlignment(Qt::AlignRight);
        QLabel* usd = Kit::label(e.usd, AppTheme::bodyMedium(), Tone::Secondary);
        usd->setObjectName(QStringLiteral("facturaUsd"));
        usd->setAlignment(Qt::AlignRight);
        right->addWidget(bs);
        right->addWidget(usd);
        row->addLayout(right);
        Kit::letClicksThrough(entry);
        const int index = int(i);
        connect(entry, &QPushButton::clicked, this, [this, index] { Q_EMIT invoiceRequested(index); });
        m_entries->addWidget(entry);
    }
    m_entries->addStretch(1);
    if (ventas.empty())
        Kit::clearLayout(m_entries);
    setInvoicesLoading(false);
}

QString ClientCardPanel::nameText() const { return static_cast<ElidedLabel*>(m_name)->fullText(); }

QString ClientCardPanel::phoneText() const { return m_phone->text(); }

QStringList ClientCardPanel::entryTexts() const
{
    QStringList out;
    for (int i = 0; i < m_entries->count(); ++i) {
        QWidget* w = m_entries->itemAt(i)->widget();
        if (!w)
            continue;
        QStringList parts;
        for (const char* name : {"facturaTitulo", "facturaBs", "facturaUsd"})
            if (auto* l = w->findChild<QLabel*>(QString::fromLatin1(name)))
                parts << l->text();
        out << parts.join(QLatin1Char(' '));
    }
    return out;
}
