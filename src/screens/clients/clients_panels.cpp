/*
 * Builds the clients page's right panel from a DirectoryCard with two chips for the tax id and
 * phone, and a history card whose stacked widget holds a spinner (page 0), an empty message (page
 * 1) and a scroll area of entries (page 2). setClient fills the card. setInvoices rebuilds one
 * clickable entry per sale from Clients::historyEntry, then leaves the loading state, which picks
 * page 1 or 2 by whether the entries layout holds anything. A click on an entry emits
 * invoiceRequested with that sale's position in the list last passed to setInvoices.
 */
#include "screens/clients/clients_panels.h"

#include "screens/clients/clients_model.h"
#include "screens/directory/directory_card.h"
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

// A word-wrapped hint label held in the vertical middle of its box by a stretch above and below
// it; the object name lets the label be found by name.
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

    m_card = new DirectoryCard({QStringLiteral("cliente"), QStringLiteral("Eliminar Cliente"), Icons::locationOn});
    // The chip labels are kept so setClient can replace their texts on each selection.
    m_rif = m_card->addChip(QStringLiteral("clienteRif"));
    m_phone = m_card->addChip(QStringLiteral("clienteTelefono"));
    col->addWidget(m_card);

    QFrame* historyCard = Kit::card(QStringLiteral("clienteHistorialCard"));
    auto* hcol = new QVBoxLayout(historyCard);
    hcol->setContentsMargins(20, 16, 20, 12);
    hcol->setSpacing(10);
    hcol->addWidget(Kit::label(QStringLiteral("Historial de Compras / Facturas"), AppTheme::titleMedium(), Tone::Title));
    // The pages must be added in this order, because setInvoicesLoading and isInvoicesLoading
    // address them by index: 0 spinner, 1 empty message, 2 entries.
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

}

void ClientCardPanel::setClient(const Cliente& client)
{
    m_card->setName(client.nombre);
    m_rif->setText(QStringLiteral("RIF/C.I: ") + client.cedulaRif);
    // A client without a phone shows "Tel: N/A".
    m_phone->setText(QStringLiteral("Tel: ") + client.telefono.value_or(QStringLiteral("N/A")));
    m_card->setAddress(client.direccion);
}

void ClientCardPanel::setInvoicesLoading(bool loading)
{
    // Outside loading, an empty entries layout means no sales. setInvoices clears even its
    // trailing stretch for an empty list, so the count is 0 here; any sale leaves the entries plus
    // the stretch, which gives page 2.
    if (loading)
        m_history->setCurrentIndex(0);
    else
        m_history->setCurrentIndex(m_entries->count() == 0 ? 1 : 2);
}

bool ClientCardPanel::isInvoicesLoading() const { return m_history->currentIndex() == 0; }

void ClientCardPanel::setInvoices(const std::vector<Venta>& ventas)
{
    // The previous client's entries go first, so each call rebuilds the list from scratch.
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
        // The index is the sale's position in ventas. The screen looks it up in its own copy of
        // the same list, so both must keep the same order.
        const int index = int(i);
        connect(entry, &QPushButton::clicked, this, [this, index] { Q_EMIT invoiceRequested(index); });
        m_entries->addWidget(entry);
    }
    // The trailing stretch keeps the entries packed at the top of the scroll area. With no sales
    // it is removed again, so the layout count is 0 and the empty page shows.
    m_entries->addStretch(1);
    if (ventas.empty())
        Kit::clearLayout(m_entries);
    setInvoicesLoading(false);
}

QString ClientCardPanel::nameText() const { return m_card->nameText(); }

QString ClientCardPanel::phoneText() const { return m_phone->text(); }

QStringList ClientCardPanel::entryTexts() const
{
    QStringList out;
    for (int i = 0; i < m_entries->count(); ++i) {
        // The trailing stretch has no widget and is skipped.
        QWidget* w = m_entries->itemAt(i)->widget();
        if (!w)
            continue;
        QStringList parts;
        // Only the labels named in setInvoices are read, and a missing one just leaves its part
        // out. Each line is the title, then "Bs. " with its amount, then the dollar text such as
        // "$12.00 USD", joined by spaces.
        for (const char* name : {"facturaTitulo", "facturaBs", "facturaUsd"})
            if (auto* l = w->findChild<QLabel*>(QString::fromLatin1(name)))
                parts << l->text();
        out << parts.join(QLatin1Char(' '));
    }
    return out;
}

QString ClientCardPanel::addressText() const { return m_card->addressText(); }

QToolButton* ClientCardPanel::editButton() const { return m_card->editButton(); }

QToolButton* ClientCardPanel::deleteButton() const { return m_card->deleteButton(); }
