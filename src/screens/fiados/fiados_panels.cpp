/*
 * Builds the page's three display widgets: the figure cards, the search and status bar, and the
 * client list. The cards and the list each sit on a QStackedWidget that swaps between a spinner
 * page and content, and the list also has an empty page. The screen pushes data in: the filter bar
 * only emits changed and is then read back, and each list row hands its profile index to the
 * onOpen callback. The cards leave their spinner only through setLoading(false), while the list
 * leaves its spinner only through setProfiles.
 */
#include "screens/fiados/fiados_panels.h"

#include "core/money.h"
#include "widgets/info_widgets.h"
#include "widgets/kit.h"
#include "widgets/progress_indicators.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A minimum height keeps the area from shrinking while the spinner replaces the content.
QWidget* spinnerBox(int height)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    col->addWidget(new Spinner(AppTheme::color(AppTheme::primary), 32), 0, Qt::AlignCenter);
    col->addStretch(1);
    box->setMinimumHeight(height);
    return box;
}

// When the card has a child label named kpiValue, that label is tinted with the card's tone.
// Otherwise the card is returned as built.
KpiCard* figureCard(const QString& name, char32_t glyph, const QString& caption, Tone tone)
{
    auto* card = new KpiCard(name, glyph, caption, tone);
    if (auto* value = card->findChild<QLabel*>(QStringLiteral("kpiValue")))
        Kit::setTone(value, tone);
    return card;
}

}  // namespace

FiadosSummaryCards::FiadosSummaryCards(QWidget* parent) : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    col->addWidget(m_stack);
    auto* cards = new QWidget;
    auto* row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    m_deuda = figureCard(QStringLiteral("deudaPendienteCard"), Icons::warning, QStringLiteral("Deuda Pendiente Total"), Tone::Danger);
    m_deudores = figureCard(QStringLiteral("clientesDeudoresCard"), Icons::people, QStringLiteral("Clientes Deudores"), Tone::Warning);
    m_recuperado = figureCard(QStringLiteral("totalRecuperadoCard"), Icons::checkCircle, QStringLiteral("Total Cobrado/Recuperado"),
                              Tone::Success);
    // Each card gets stretch 1, so the three cards share the row width equally.
    for (KpiCard* c : {m_deuda, m_deudores, m_recuperado})
        row->addWidget(c, 1);
    // Page 0 is the spinner and page 1 the cards. The cards show until setLoading(true) is called.
    m_stack->addWidget(spinnerBox(110));
    m_stack->addWidget(cards);
    m_stack->setCurrentIndex(1);
}

// This only swaps pages; the figures themselves change only through setSummary.
void FiadosSummaryCards::setLoading(bool loading) { m_stack->setCurrentIndex(loading ? 0 : 1); }

void FiadosSummaryCards::setSummary(const Fiados::FiadosSummary& summary, double tasa)
{
    m_deuda->setValue(QStringLiteral("$") + formatMoney(summary.totalDeudaUsd) + QStringLiteral(" USD"));
    // The bolivar figure is the USD total times the rate passed in. For example, 120 USD at 36.5
    // is 4380 Bs before formatting.
    m_deuda->setDetail(QStringLiteral("Equiv: Bs. ") + formatMoney(summary.totalDeudaUsd * tasa));
    m_deudores->setValue(QString::number(summary.clientesDeudores));
    m_deudores->setDetail(QStringLiteral("Con saldo pendiente activo"));
    m_recuperado->setValue(QStringLiteral("$") + formatMoney(summary.totalRecuperadoUsd) + QStringLiteral(" USD"));
    m_recuperado->setDetail(QStringLiteral("Equiv: Bs. ") + formatMoney(summary.totalRecuperadoUsd * tasa));
}

FiadosFilterBar::FiadosFilterBar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("fiadosSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar cliente por nombre o teléfono..."));
    m_search->addAction(Kit::glyphIcon(Icons::search, AppTheme::textHint, 18), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(40);
    row->addWidget(m_search, 1);
    m_status = new QComboBox;
    m_status->setObjectName(QStringLiteral("fiadosStatus"));
    // The item data strings are the ones statusFilter reads back, and they match
    // statusFilterValue.
    m_status->addItem(QStringLiteral("Todos los Historiales"), QStringLiteral("all"));
    m_status->addItem(QStringLiteral("Solo con Deuda"), QStringLiteral("active"));
    m_status->addItem(QStringLiteral("Solo Saldados"), QStringLiteral("settled"));
    m_status->setMinimumHeight(40);
    m_status->setMinimumWidth(220);
    row->addWidget(m_status);
    // Each keystroke and each status change emits changed with no arguments. Listeners read
    // searchText and statusFilter back.
    connect(m_search, &QLineEdit::textChanged, this, &FiadosFilterBar::changed);
    connect(m_status, &QComboBox::currentIndexChanged, this, &FiadosFilterBar::changed);
}

QString FiadosFilterBar::searchText() const { return m_search->text(); }

Fiados::StatusFilter FiadosFilterBar::statusFilter() const
{
    const QString value = m_status->currentData().toString();
    if (value == QLatin1String("active"))
        return Fiados::StatusFilter::Active;
    if (value == QLatin1String("settled"))
        return Fiados::StatusFilter::Settled;
    // Any other item data falls back to All.
    return Fiados::StatusFilter::All;
}

FiadosProfileList::FiadosProfileList(std::function<void(size_t)> onOpen, QWidget* parent) : QWidget(parent), m_onOpen(std::move(onOpen))
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    col->addWidget(m_stack);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("fiadosList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setProperty("variant", QStringLiteral("thinScroll"));

    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("fiadosEmpty"));
    auto* emptyCol = new QVBoxLayout(empty);
    emptyCol->addStretch(1);
    emptyCol->addWidget(Kit::icon(Icons::receiptLong, 56, Tone::Outline), 0, Qt::AlignCenter);
    emptyCol->addWidget(Kit::label(QStringLiteral("No se encontraron registros de fiados."), AppTheme::bodyLarge(), Tone::Hint), 0,
                        Qt::AlignCenter);
    emptyCol->addStretch(1);

    // The pages are 0 for the spinner, 1 for the scrolling rows and 2 for the empty message. The
    // list starts on the empty page until the first setProfiles.
    m_stack->addWidget(spinnerBox(200));
    m_stack->addWidget(m_scroll);
    m_stack->addWidget(empty);
    m_stack->setCurrentIndex(2);
}

// This only enters the loading page. Leaving it is left to setProfiles, which picks either the
// rows or the empty page.
void FiadosProfileList::setLoading(bool loading)
{
    if (loading)
        m_stack->setCurrentIndex(0);
}

void FiadosProfileList::setProfiles(const std::vector<Fiados::ClientDebtProfile>& profiles, const std::vector<size_t>& shown, double tasa)
{
    // Every call builds a fresh host with all rows instead of updating the old ones.
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("fiadosRows"));
    host->setProperty("variant", QStringLiteral("bar"));
    auto* col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 8, 0);
    col->setSpacing(0);
    for (size_t n = 0; n < shown.size(); ++n) {
        // shown holds indexes into profiles, so the row hands i to onOpen, not its position n.
        const size_t i = shown[n];
        const Fiados::ClientDebtProfile& p = profiles[i];
        const bool debtor = p.isDebtor();
        // Dividers go between rows only, with none before the first.
        if (n > 0)
            col->addWidget(Kit::divider());
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("fiadoRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 12, 12, 12);
        line->setSpacing(14);

        // An empty name shows "C"; otherwise the label shows the first character upper-cased.
        const QString first = p.nombre.isEmpty() ? QStringLiteral("C") : p.nombre.left(1).toUpper();
        QLabel* initial = Kit::label(first, AppTheme::font(AppTheme::titleMediumSize, QFont::Bold), Tone::Body);
        initial->setObjectName(QStringLiteral("fiadoInitial"));
        initial->setAlignment(Qt::AlignCenter);
        initial->setFixedSize(40, 40);
        // The tone property is reset to an empty value. The variant and state properties are what
        // the label carries for styling: state is "negative" for debtors and "positive" otherwise.
        initial->setProperty("tone", QVariant());
        initial->setProperty("variant", QStringLiteral("initial"));
        initial->setProperty("state", debtor ? QStringLiteral("negative") : QStringLiteral("positive"));
        line->addWidget(initial);

        auto* who = new QVBoxLayout;
        who->setSpacing(2);
        auto* nameRow = new QHBoxLayout;
        nameRow->setSpacing(8);
        QLabel* name = Kit::label(p.nombre, AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold), Tone::Title);
        name->setObjectName(QStringLiteral("fiadoNombre"));
        nameRow->addWidget(name);
        auto* badge = new StatusBadge(debtor ? QStringLiteral("PENDIENTE") : QStringLiteral("AL DÍA"),
                                      debtor ? StatusBadge::State::Negative : StatusBadge::State::Positive);
        badge->setObjectName(QStringLiteral("fiadoEstado"));
        nameRow->addWidget(badge);
        nameRow->addStretch(1);
        who->addLayout(nameRow);
        QLabel* phone = Kit::label(QStringLiteral("Tlf: ") + p.telefono, AppTheme::bodyMedium(), Tone::Secondary);
        phone->setObjectName(QStringLiteral("fiadoTelefono"));
        who->addWidget(phone);
        line->addLayout(who, 1);

        auto* amounts = new QVBoxLayout;
        amounts->setSpacing(2);
        // The debt figure is shown for every client, including non-debtors whose remainder is half
        // a cent or less.
        QLabel* usd = Kit::label(QStringLiteral("$") + formatMoney(p.deudaUsd) + QStringLiteral(" USD"),
                                 AppTheme::font(AppTheme::titleMediumSize, QFont::Bold), debtor ? Tone::Danger : Tone::Title);
        usd->setObjectName(QStringLiteral("fiadoDeuda"));
        usd->setAlignment(Qt::AlignRight);
        amounts->addWidget(usd);
        QLabel* bs = Kit::label(QStringLiteral("Bs. ") + formatMoney(p.deudaUsd * tasa), AppTheme::font(AppTheme::bodySmallSize), Tone::Hint);
        bs->setObjectName(QStringLiteral("fiadoDeudaBs"));
        bs->setAlignment(Qt::AlignRight);
        amounts->addWidget(bs);
        line->addLayout(amounts);

        // Debtors get the collect label with the default look; others get a details label with the
        // neutral variant.
        auto* open = new QPushButton(debtor ? QStringLiteral("Cobrar / Ver") : QStringLiteral("Ver Detalles"));
        open->setObjectName(QStringLiteral("fiadoAbrir"));
        open->setCursor(Qt::PointingHandCursor);
        open->setMinimumWidth(130);
        if (!debtor)
            open->setProperty("variant", QStringLiteral("neutral"));
        // The empty-function check lets the list work without a callback. The row index is
        // captured by value.
        connect(open, &QPushButton::clicked, this, [this, i] {
            if (m_onOpen)
                m_onOpen(i);
        });
        line->addWidget(open);
        col->addWidget(row);
    }
    col->addStretch(1);
    // The old host is detached from the scroll area before the new one is set. It is then deleted
    // through the event loop rather than at once.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(host);
    if (old)
        old->deleteLater();
    m_rowsHost = host;
    // When no rows are shown, the list goes to the empty page, whatever the spinner state was.
    m_stack->setCurrentIndex(shown.empty() ? 2 : 1);
}
