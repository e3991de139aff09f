/*
 * Builds and refreshes the payment column of the sales screen: a fixed heading and total card, a
 * scrolled middle (breakdown, method tiles, multicurrency calculator, buyer panel, note), and
 * fixed sale buttons and rate footer below. Widgets only forward edits and clicks to SalesModel
 * setters; refresh() then reads every figure and text back from the model and writes it into the
 * widgets, rebuilding the quick-cash chips and extra Pago Móvil rows only when their set changes.
 * A focus change, or a resize of the scrolled content or its viewport, schedules revealFocus() for
 * the next event-loop turn, once layout has settled, so the focused field stays in view.
 */
#include "screens/sales/sales_payment_panel.h"

#include "screens/sales/sales_buyer_panel.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "widgets/flow_layout.h"
#include "widgets/kit.h"

#include <QApplication>
#include <QGridLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Horizontal padding and border of a segment button in the style sheet.
constexpr int kSegmentPadding = 2 * 12 + 4;

// Blends each RGB channel linearly from a (t = 0) to b (t = 1); at t = 0.5 a red of 0.2 and one of
// 0.6 give 0.4. Alpha is not blended, so the result takes fromRgbF's default of fully opaque.
QColor mixColor(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// The tiles' look moves between two colours over time, which a style property cannot do: the
// tile carries its own sheet, built from the theme's colours, while it lacks the keyboard focus.
// The focused look is the theme sheet's, by the tile's variant and "selected".
void setTileLook(QPushButton* tile, const QColor& background, const QColor& border, int width)
{
    // The "#name" selector confines the sheet to this one tile, and ":!focus" lets the theme sheet
    // take over while it has focus; hover only recolours the border to primary. The width argument
    // is the border thickness in pixels.
    tile->setStyleSheet(QStringLiteral("#%1:!focus { background: %2; border: %3px solid %4; border-radius: 10px; text-align: left; }"
                                       "#%1:hover:!focus { border-color: %5; }")
                            .arg(tile->objectName(), AppTheme::css(background.rgb()))
                            .arg(width)
                            .arg(AppTheme::css(border.rgb()), AppTheme::css(AppTheme::primary)));
}

// Moves a payment tile to its selected or plain look over the given time.
void animateTileLook(QPushButton* tile, bool selected, int durationMs)
{
    // Both ends of the transition are fixed theme colours. The border width switches to its final
    // value at the start instead of being animated.
    const QColor plainBackground(AppTheme::surface), plainBorder(AppTheme::outline);
    const QColor selectedBackground(AppTheme::selectedItemBackground), selectedBorder(AppTheme::primary);
    const QColor toBackground = selected ? selectedBackground : plainBackground;
    const QColor toBorder = selected ? selectedBorder : plainBorder;
    const int width = selected ? 2 : 1;
    // An animation left from an earlier change is found by its object name and deleted before
    // anything else, so two animations never write the tile's sheet at once. The new one starts
    // from the full opposite look, not from wherever the old one had reached.
    if (auto* running = tile->findChild<QVariantAnimation*>(QStringLiteral("tileLook")))
        delete running;
    // A duration of zero or less sets the final look at once; refreshTiles passes 0 on a tile's
    // first styling.
    if (durationMs <= 0) {
        setTileLook(tile, toBackground, toBorder, width);
        return;
    }
    const QColor fromBackground = selected ? plainBackground : selectedBackground;
    const QColor fromBorder = selected ? plainBorder : selectedBorder;
    // Parented to the tile so it goes with the tile; DeleteWhenStopped frees it when it ends,
    // after which findChild no longer finds it.
    auto* animation = new QVariantAnimation(tile);
    animation->setObjectName(QStringLiteral("tileLook"));
    animation->setDuration(durationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The animation emits its eased progress between 0 and 1, and both colours are mixed at that
    // point; at t = 0.5 the background is halfway between plain and selected.
    QObject::connect(animation, &QVariantAnimation::valueChanged, tile, [=](const QVariant& value) {
        const double t = value.toDouble();
        setTileLook(tile, mixColor(fromBackground, toBackground, t), mixColor(fromBorder, toBorder, t), width);
    });
    // The starting look is written before the animation starts, so nothing shows between the old
    // sheet and the first value it emits.
    setTileLook(tile, fromBackground, fromBorder, width);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Amount fields share a minimum width of 60 so the number stays readable in a narrow column; the
// extra Pago Móvil rows lower it to 0. The object name is what the style sheet and lookups by name
// match.
PrefixedLineEdit* amountField(const QString& name, QWidget* parent = nullptr)
{
    auto* field = new PrefixedLineEdit(parent);
    field->setObjectName(name);
    field->setMinimumWidth(60);
    return field;
}

}  // namespace

// Builds the column top to bottom. page and services are captured by reference in the Asistente
// handler, so both have to outlive the panel; startCheckout is moved into the "Finalizar venta"
// connection.
SalesPaymentPanel::SalesPaymentPanel(SalesScreen& page, SalesModel& model, SalesScreenServices& services,
                                     std::function<void()> startCheckout)
    : m_model(model)
{
    setObjectName(QStringLiteral("paymentPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(kSpacing);

    // Fixed at the top: the heading and the total card.
    auto* head = new QHBoxLayout;
    head->addWidget(Kit::label(QStringLiteral("Resumen de pago"), AppTheme::titleMedium(), Tone::Title), 1);
    auto* asistente = new QPushButton(QStringLiteral("Asistente F6"));
    asistente->setObjectName(QStringLiteral("asistenteButton"));
    asistente->setProperty("variant", QStringLiteral("outlined"));
    asistente->setProperty("compact", true);
    asistente->setIcon(Kit::glyphIcon(Icons::calculate, AppTheme::primary, 16));
    // The till's buttons take Tab (Space presses them), never a click: the focus stays in the field.
    asistente->setFocusPolicy(Qt::TabFocus);
    asistente->setCursor(Qt::PointingHandCursor);
    // The total is read when the button is clicked, so the assistant always starts from the
    // current cart.
    QObject::connect(asistente, &QPushButton::clicked, this,
                     [this, &page, &services] { services.openCashierAssistant(page, m_model.totalUsd()); });
    head->addWidget(asistente);
    outer->addLayout(head);
    buildTotalCard(outer);

    // Scrolled in between.
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("paymentColumn"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("paymentContent"));
    content->setProperty("variant", QStringLiteral("transparent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 6, 0);
    col->setSpacing(kSpacing);

    buildBreakdown(col);

    col->addWidget(Kit::label(QStringLiteral("Método de pago"), AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold), Tone::Title));
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    // Five methods laid out two per row by i / 2 and i % 2: Pago Móvil (0,0), Efectivo (0,1),
    // Tarjeta (1,0), Transferencia (1,1), Fiado (2,0). Each tile keeps its method text, which
    // refreshTiles compares with the model's metodoPago().
    const std::pair<const QString*, char32_t> methods[] = {{&SalesModel::kPagoMovil, Icons::smartphone},
                                                           {&SalesModel::kEfectivo, Icons::payments},
                                                           {&SalesModel::kTarjeta, Icons::creditCard},
                                                           {&SalesModel::kTransferencia, Icons::accountBalance},
                                                           {&SalesModel::kFiado, Icons::handshake}};
    int i = 0;
    for (const auto& [metodo, glyph] : methods) {
        grid->addWidget(buildMethodTile(*metodo, glyph), i / 2, i % 2);
        ++i;
    }
    col->addLayout(grid);

    m_calculator = buildCalculator();
    col->addWidget(m_calculator);
    m_buyer = new SalesBuyerPanel(page, model);
    col->addWidget(m_buyer);

    m_notaLink = Kit::textButton(QStringLiteral("Agregar nota a la venta"));
    m_notaLink->setObjectName(QStringLiteral("notaLink"));
    m_notaLink->setIcon(Kit::glyphIcon(Icons::editNote, AppTheme::primary, 16));
    m_notaLink->setFocusPolicy(Qt::TabFocus);  // a stop between the buyer and "Finalizar venta"
    // Only the model's flag changes here; refresh() turns it into the link hiding and the note box
    // showing, and the note field then takes the keyboard.
    QObject::connect(m_notaLink, &QPushButton::clicked, this, [this] {
        m_model.setShowNota(true);
        m_nota->setFocus();
    });
    col->addWidget(m_notaLink, 0, Qt::AlignLeft);
    m_notaBox = new QWidget;
    auto* notaCol = new QVBoxLayout(m_notaBox);
    notaCol->setContentsMargins(0, 0, 0, 0);
    notaCol->setSpacing(4);
    notaCol->addWidget(Kit::label(QStringLiteral("Notas (opcional)"), AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::Secondary));
    m_nota = new QLineEdit;
    m_nota->setObjectName(QStringLiteral("notaField"));
    m_nota->setPlaceholderText(QStringLiteral("Agregar nota a la venta..."));
    // textEdited fires only on user input, not when refresh() writes the text back, so writing a
    // field never feeds the model a second time; every field in this file is wired this way.
    QObject::connect(m_nota, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.setNotaText(t); });
    notaCol->addWidget(m_nota);
    col->addWidget(m_notaBox);
    col->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);

    // Fixed at the bottom: the two sale buttons and the rate footer.
    auto* finalizar = m_finalizar = new QPushButton(QStringLiteral("Finalizar venta"));
    finalizar->setObjectName(QStringLiteral("finalizarVenta"));
    finalizar->setProperty("variant", QStringLiteral("success"));
    finalizar->setIcon(Kit::glyphIcon(Icons::check, AppTheme::onPrimary, 18));
    finalizar->setFocusPolicy(Qt::TabFocus);
    finalizar->setCursor(Qt::PointingHandCursor);
    finalizar->setMinimumHeight(46);
    // startCheckout is called on each click with no check here; whether the sale may go ahead is
    // left to that callback.
    QObject::connect(finalizar, &QPushButton::clicked, this, std::move(startCheckout));
    outer->addWidget(finalizar);

    auto* cancelar = new QPushButton(QStringLiteral("Cancelar venta"));
    cancelar->setObjectName(QStringLiteral("cancelarVenta"));
    cancelar->setProperty("variant", QStringLiteral("dangerOutlined"));
    cancelar->setFocusPolicy(Qt::TabFocus);
    cancelar->setCursor(Qt::PointingHandCursor);
    cancelar->setMinimumHeight(40);
    QObject::connect(cancelar, &QPushButton::clicked, this, [this] { m_model.cancelSale(); });
    outer->addWidget(cancelar);

    m_footer = Kit::label(QString(), AppTheme::font(AppTheme::labelSmallSize), Tone::Hint);
    m_footer->setObjectName(QStringLiteral("tasaFooter"));
    m_footer->setAlignment(Qt::AlignCenter);
    m_footer->setWordWrap(true);
    outer->addWidget(m_footer);

    // The handle is kept so the destructor can drop it. Every focus change in the application
    // passes through here; revealFocusLater ignores any widget outside the scrolled content.
    m_focusConnection = QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { revealFocusLater(now); });
    // The content grows and shrinks (chips, a taller change box, extra lines), and so does the
    // room for it: keep the focused field where it can be seen.
    content->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
}

SalesPaymentPanel::~SalesPaymentPanel()
{
    // Deleting the children moves the focus, when the scroll area the handler reads is gone.
    QObject::disconnect(m_focusConnection);
}

// Only Resize events of the scrolled content or its viewport matter here; the event is never
// consumed and goes on to the base filter.
bool SalesPaymentPanel::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_scroll->widget() || watched == m_scroll->viewport()) && event->type() == QEvent::Resize)
        revealFocusLater(QApplication::focusWidget());
    return QWidget::eventFilter(watched, event);
}

void SalesPaymentPanel::revealFocusLater(QWidget* focus)
{
    // After the layout has taken in what changed with it (F10 shows the chips, a typed amount
    // the change line in dollars).
    if (focus && m_scroll->widget()->isAncestorOf(focus))
        QTimer::singleShot(0, this, [this, field = QPointer<QWidget>(focus)] {
            // QPointer turns null if the field is deleted before the timer fires, as happens to
            // chips and extra rows on a rebuild; the hasFocus check skips the scroll when the
            // focus has moved on in the meantime.
            if (field && field->hasFocus())
                revealFocus(field);
        });
}

// Works in the content's coordinates: it takes the focused widget's rectangle and, for a field
// inside the calculator card, widens it to include the change box, so typing an amount also shows
// the resulting change or shortfall. If that union is taller than the viewport minus two margins,
// only the field itself is shown. Say the room is 376: a field at y 100 (height 30) and the box at
// y 300 (height 90) unite to y 100 to 390, height 290, which fits.
void SalesPaymentPanel::revealFocus(QWidget* focus)
{
    QWidget* content = m_scroll->widget();
    if (!focus || !content || !content->isAncestorOf(focus))
        return;
    // The field, and with it the change box under the amount fields when it fits ("Finalizar
    // venta" is always in view).
    QWidget* upTo = m_calculator->isAncestorOf(focus) ? m_changeBox : nullptr;
    const QRect field(focus->mapTo(content, QPoint(0, 0)), focus->size());
    QRect wanted = field;
    if (upTo)
        wanted = wanted.united(QRect(upTo->mapTo(content, QPoint(0, 0)), upTo->size()));
    const int room = m_scroll->viewport()->height() - 2 * kRevealMargin;
    if (wanted.height() > room)
        wanted = field;
    const QPoint centre = wanted.center();
    // ensureVisible scrolls as little as it can to bring the point into view with the given
    // margins, here half the rectangle plus kRevealMargin vertically, so the whole rectangle ends
    // up visible.
    m_scroll->ensureVisible(centre.x(), centre.y(), wanted.width() / 2, wanted.height() / 2 + kRevealMargin);
}

// The two amount labels stay empty until the first refresh() fills them from totalsDisplay().
void SalesPaymentPanel::buildTotalCard(QVBoxLayout* col)
{
    QFrame* total = Kit::frame(QStringLiteral("totalCard"), "hero");
    auto* totalCol = new QVBoxLayout(total);
    totalCol->setContentsMargins(16, 10, 16, 10);
    totalCol->setSpacing(2);
    totalCol->addWidget(Kit::label(QStringLiteral("TOTAL A COBRAR"), AppTheme::font(AppTheme::labelSmallSize, QFont::Bold), Tone::OnPrimarySoft));
    m_totalBs = Kit::label(QString(), AppTheme::font(28, QFont::ExtraBold), Tone::OnPrimary);
    m_totalBs->setObjectName(QStringLiteral("totalBs"));
    totalCol->addWidget(m_totalBs);
    m_totalUsd = Kit::label(QString(), AppTheme::font(AppTheme::bodyMediumSize, QFont::Medium), Tone::OnPrimarySoft);
    m_totalUsd->setObjectName(QStringLiteral("totalUsd"));
    totalCol->addWidget(m_totalUsd);
    col->addWidget(total);
}

// The lambda adds a row of label, stretch and value label to the given column and returns the
// value label so refresh() can fill it. Plain rows show their label in Secondary tone and their
// value in the given tone; the bold row uses that tone for both.
void SalesPaymentPanel::buildBreakdown(QVBoxLayout* col)
{
    QVBoxLayout* rows = col;
    const auto breakdownRow = [&](const QString& label, const QString& name, int size, bool bold, Tone tone) {
        auto* row = new QHBoxLayout;
        row->addWidget(Kit::label(label, AppTheme::font(size, bold ? QFont::Bold : QFont::Normal), bold ? tone : Tone::Secondary));
        row->addStretch(1);
        QLabel* value = Kit::label(QString(), AppTheme::font(size, QFont::Bold), tone);
        value->setObjectName(name);
        row->addWidget(value);
        rows->addLayout(row);
        return value;
    };
    m_subtotal = breakdownRow(QStringLiteral("Subtotal"), QStringLiteral("subtotalValue"), 12, false, Tone::Title);
    m_iva = breakdownRow(QStringLiteral("IVA (16%)"), QStringLiteral("ivaValue"), 12, false, Tone::Title);
    rows->addWidget(Kit::divider());
    m_totalRow = breakdownRow(QStringLiteral("Total a cobrar"), QStringLiteral("totalRowValue"), 14, true, Tone::Primary);
}

// Object names run metodo_0 to metodo_4 in the order of the constructor's table. They have to stay
// unique, because setTileLook scopes each tile's sheet with "#" and its name; the check icon is
// named so refreshTiles can find it.
QPushButton* SalesPaymentPanel::buildMethodTile(const QString& metodo, char32_t glyph)
{
    QPushButton* tile = Kit::faceButton(QStringLiteral("metodo_%1").arg(m_methodTiles.size()));
    tile->setProperty("variant", QStringLiteral("methodTile"));
    tile->setFocusPolicy(Qt::TabFocus);
    tile->setProperty("metodo", metodo);
    tile->setMinimumHeight(44);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(Kit::icon(glyph, 20, Tone::Primary));
    row->addWidget(Kit::elidedLabel(metodo, AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), Tone::Title), 1);
    QLabel* check = Kit::icon(Icons::checkCircle, 16, Tone::Primary);
    check->setObjectName(QStringLiteral("check"));
    row->addWidget(check, 0, Qt::AlignTop | Qt::AlignRight);
    Kit::letClicksThrough(tile);
    QObject::connect(tile, &QPushButton::clicked, this, [this, metodo] { m_model.selectMetodo(metodo); });
    m_methodTiles.emplace_back(metodo, tile);
    return tile;
}

// Row order sets the default Tab order: cash currency toggle, cash field, chips, Pago Móvil, extra
// rows, add button. The chips row and extra-lines box start empty and are filled by refresh().
QWidget* SalesPaymentPanel::buildCalculator()
{
    QFrame* card = Kit::card(QStringLiteral("calculatorCard"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);
    col->addWidget(Kit::label(QStringLiteral("Calculadora Multimoneda"), AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold), Tone::Title));
    const QFont rowFont = AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold);

    auto* cashRow = new QHBoxLayout;
    cashRow->setSpacing(8);
    QLabel* cashLabel = Kit::label(QStringLiteral("Efectivo:"), rowFont, Tone::Body);
    cashLabel->setMinimumWidth(60);
    cashRow->addWidget(cashLabel);
    QFrame* toggle = Kit::frame(QStringLiteral("currencyToggle"), "segmented");
    auto* toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(2, 2, 2, 2);
    toggleRow->setSpacing(2);
    m_usdButton = new QPushButton(SalesModel::kUsd);
    m_usdButton->setObjectName(QStringLiteral("currencyUsd"));
    m_bsButton = new QPushButton(SalesModel::kBs);
    m_bsButton->setObjectName(QStringLiteral("currencyBs"));
    for (QPushButton* b : {m_usdButton, m_bsButton}) {
        b->setProperty("variant", QStringLiteral("segment"));
        b->setFocusPolicy(Qt::TabFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(30);
        // As wide as the text and the sheet's padding, not the style's wider button minimum, so
        // the row fits a narrow column.
        b->ensurePolished();
        // ensurePolished comes first so the font metrics reflect the style sheet's font. A text 24
        // pixels wide gives a minimum width of 24 + 28 = 52, with kSegmentPadding = 2 * 12 + 4.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + kSegmentPadding);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        toggleRow->addWidget(b);
    }
    QObject::connect(m_usdButton, &QPushButton::clicked, this, [this] { m_model.selectCurrency(SalesModel::kUsd); });
    QObject::connect(m_bsButton, &QPushButton::clicked, this, [this] { m_model.selectCurrency(SalesModel::kBs); });
    cashRow->addWidget(toggle);
    m_efectivo = amountField(QStringLiteral("efectivoField"));
    QObject::connect(m_efectivo, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.setEfectivoText(t); });
    cashRow->addWidget(m_efectivo, 1);
    col->addLayout(cashRow);

    m_chipsRow = new QWidget;
    m_chipsRow->setObjectName(QStringLiteral("quickCashChips"));
    m_chipsLayout = new FlowLayout(m_chipsRow, 4);
    col->addWidget(m_chipsRow);

    auto* pmRow = new QHBoxLayout;
    pmRow->setSpacing(8);
    pmRow->addWidget(Kit::label(QStringLiteral("Pago Móvil (Bs):"), rowFont, Tone::Body));
    m_pagoMovil = amountField(QStringLiteral("pagoMovilField"));
    m_pagoMovil->setPrefix(QStringLiteral("Bs "));
    QObject::connect(m_pagoMovil, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.setPagoMovilText(t); });
    pmRow->addWidget(m_pagoMovil, 1);
    col->addLayout(pmRow);

    m_extraLinesBox = new QWidget;
    m_extraLinesLayout = new QVBoxLayout(m_extraLinesBox);
    m_extraLinesLayout->setContentsMargins(0, 0, 0, 0);
    m_extraLinesLayout->setSpacing(8);
    col->addWidget(m_extraLinesBox);

    m_addExtra = Kit::textButton(QStringLiteral("Agregar Banco/Pago Móvil"));
    m_addExtra->setObjectName(QStringLiteral("addExtraLine"));
    m_addExtra->setIcon(Kit::glyphIcon(Icons::addCircleOutline, AppTheme::primary, 16));
    m_addExtra->setFocusPolicy(Qt::TabFocus);
    QObject::connect(m_addExtra, &QPushButton::clicked, this, [this] {
        // The new line takes the keyboard, its "0.00" selected.
        if (m_model.addExtraLine() && !m_extraFields.empty())
            Kit::focusSelectingAll(m_extraFields.back());
    });
    col->addWidget(m_addExtra, 0, Qt::AlignLeft);

    auto* tasaRow = new QHBoxLayout;
    tasaRow->addWidget(Kit::label(QStringLiteral("Tasa BCV Usada:"), rowFont, Tone::Secondary));
    tasaRow->addStretch(1);
    m_tasaUsada = Kit::label(QString(), AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), Tone::Title);
    m_tasaUsada->setObjectName(QStringLiteral("tasaUsada"));
    tasaRow->addWidget(m_tasaUsada);
    col->addLayout(tasaRow);

    m_changeBox = Kit::frame(QStringLiteral("changeBox"), "panel");
    auto* changeCol = new QVBoxLayout(m_changeBox);
    changeCol->setContentsMargins(12, 10, 12, 10);
    changeCol->setSpacing(2);
    m_changeLabel = Kit::label(QString(), AppTheme::font(AppTheme::labelSmallSize, QFont::Bold), Tone::Muted);
    m_changeLabel->setObjectName(QStringLiteral("changeLabel"));
    m_changeUsd = Kit::label(QString(), AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::Success);
    m_changeUsd->setObjectName(QStringLiteral("changeUsd"));
    m_changeAmount = Kit::label(QString(), AppTheme::headlineMedium(), Tone::Muted);
    m_changeAmount->setObjectName(QStringLiteral("changeAmount"));
    changeCol->addWidget(m_changeLabel);
    changeCol->addWidget(m_changeUsd);
    changeCol->addWidget(m_changeAmount);
    col->addWidget(m_changeBox);
    return card;
}

// A single pass rewrites every widget from the model, so it can run after any change, in any
// state; the order within it does not depend on one step's output feeding another.
void SalesPaymentPanel::refresh()
{
    const TotalsDisplay t = m_model.totalsDisplay();
    m_totalBs->setText(t.totalBs);
    m_totalUsd->setText(t.equivalent);
    m_subtotal->setText(t.subtotal);
    m_iva->setText(t.iva);
    m_totalRow->setText(t.totalRow);
    refreshTiles();
    refreshCash();
    refreshExtraLines();
    m_addExtra->setVisible(m_model.canAddExtraLine());
    m_tasaUsada->setText(m_model.tasaUsadaText());
    refreshChange();
    m_buyer->refresh();
    m_notaLink->setVisible(!m_model.showNota());
    m_notaBox->setVisible(m_model.showNota());
    Kit::syncText(m_nota, m_model.notaText());
}

void SalesPaymentPanel::refreshFooter() { m_footer->setText(m_model.footerText()); }

// A tile whose own sheet is still empty has never been styled: the first pass gives it its look
// with no animation. Later, only tiles whose "selected" property differs from the model change;
// switching from Efectivo to Tarjeta animates those two over kTileLookMs and skips the other
// three. When the method matches no tile, every tile takes the plain look.
void SalesPaymentPanel::refreshTiles()
{
    for (auto& [metodo, tile] : m_methodTiles) {
        const bool selected = metodo == m_model.metodoPago();
        const bool first = tile->styleSheet().isEmpty();
        if (tile->property("selected").toBool() == selected && !first)
            continue;
        Kit::setStyleProperty(tile, "selected", selected);
        animateTileLook(tile, selected, first ? 0 : kTileLookMs);
        if (auto* check = tile->findChild<QLabel*>(QStringLiteral("check")))
            check->setVisible(selected);
    }
}

void SalesPaymentPanel::refreshCash()
{
    // Any currency other than kUsd is shown as bolívars, both on the toggle and in the field's
    // prefix.
    const bool usd = m_model.efectivoCurrency() == SalesModel::kUsd;
    Kit::setStyleProperty(m_usdButton, "selected", usd);
    Kit::setStyleProperty(m_bsButton, "selected", !usd);
    m_efectivo->setPrefix(usd ? QStringLiteral("$ ") : QStringLiteral("Bs "));
    Kit::syncText(m_efectivo, m_model.efectivoText());
    Kit::syncText(m_pagoMovil, m_model.pagoMovilText());

    const std::vector<QuickCashChip> chips = m_model.quickCashChips();
    // The labels joined with '|' act as the key of the chip set; "$5" and "$10" give "$5|$10|".
    // The buttons are rebuilt only when that key changes, so a refresh that leaves the same labels
    // keeps the existing chips and any focus on them.
    QString signature;
    for (const QuickCashChip& c : chips)
        signature += c.label + QLatin1Char('|');
    if (signature != m_chipsSignature) {
        m_chipsSignature = signature;
        Kit::clearLayout(m_chipsLayout);
        QWidget* previous = m_efectivo;
        for (const QuickCashChip& c : chips) {
            auto* chip = new QPushButton(c.label);
            chip->setObjectName(QStringLiteral("quickCash"));
            chip->setProperty("variant", QStringLiteral("chip"));
            chip->setFocusPolicy(Qt::TabFocus);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            const double amount = c.amount;
            QObject::connect(chip, &QPushButton::clicked, this, [this, amount] { m_model.applyQuickCash(amount); });
            m_chipsLayout->addWidget(chip);
            // Made after the fields: Tab reaches them between the cash field and Pago Móvil.
            QWidget::setTabOrder(previous, chip);
            previous = chip;
        }
    }
    // The row is hidden whenever the model offers no chips, which happens whenever the method is
    // not Efectivo.
    m_chipsRow->setVisible(!chips.empty());
}

void SalesPaymentPanel::refreshExtraLines()
{
    const QStringList& texts = m_model.extraPagoMovilTexts();
    if (int(m_extraFields.size()) != texts.size()) {
        Kit::clearLayout(m_extraLinesLayout);
        m_extraFields.clear();
        QWidget* previous = m_pagoMovil;
        for (int i = 0; i < texts.size(); ++i) {
            auto* row = new QWidget;
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            h->addWidget(Kit::label(SalesModel::extraLineLabel(i), AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), Tone::Body));
            PrefixedLineEdit* field = amountField(QStringLiteral("extraPagoMovil%1").arg(i));
            field->setMinimumWidth(0);
            field->setPrefix(QStringLiteral("Bs "));
            QObject::connect(field, &QLineEdit::textEdited, this, [this, i](const QString& t) { m_model.setExtraLineText(i, t); });
            h->addWidget(field, 1);
            QToolButton* remove = Kit::iconButton(Icons::deleteOutline, AppTheme::negative, 20, QStringLiteral("extraDelete%1").arg(i));
            QObject::connect(remove, &QToolButton::clicked, this, [this, i] { m_model.removeExtraLine(i); });
            h->addWidget(remove);
            m_extraLinesLayout->addWidget(row);
            m_extraFields.push_back(field);
            // The extra fields are chained after the Pago Móvil field, so Tab visits them in order
            // before the add button.
            QWidget::setTabOrder(previous, field);
            previous = field;
        }
    }
    for (int i = 0; i < texts.size(); ++i)
        Kit::syncText(m_extraFields[size_t(i)], texts[i]);
    m_extraLinesBox->setVisible(!texts.isEmpty());
}

// Maps the model's look to the box's "state" style property and to the tones of its three labels;
// the dollar line is hidden whenever the model leaves it empty. The look is also stored as an int
// property on the box.
void SalesPaymentPanel::refreshChange()
{
    const ChangeBox box = m_model.changeBox();
    m_changeLabel->setText(box.label);
    m_changeUsd->setText(box.usdLine);
    m_changeUsd->setVisible(!box.usdLine.isEmpty());
    m_changeAmount->setText(box.amount);
    m_changeBox->setProperty("look", int(box.look));
    switch (box.look) {
    case ChangeBox::Look::Change:
        Kit::setStyleProperty(m_changeBox, "state", QStringLiteral("positive"));
        Kit::setTone(m_changeUsd, Tone::Success);
        Kit::setTone(m_changeLabel, Tone::Muted);
        Kit::setTone(m_changeAmount, Tone::Success);
        break;
    case ChangeBox::Look::Missing:
        Kit::setStyleProperty(m_changeBox, "state", QStringLiteral("negative"));
        Kit::setTone(m_changeUsd, Tone::Danger);
        Kit::setTone(m_changeLabel, Tone::Danger);
        Kit::setTone(m_changeAmount, Tone::Danger);
        break;
    case ChangeBox::Look::Nothing:
        Kit::setStyleProperty(m_changeBox, "state", QString());
        Kit::setTone(m_changeLabel, Tone::Muted);
        Kit::setTone(m_changeAmount, Tone::Muted);
        break;
    }
}

// The two amount fields get focus with their text selected, so typing replaces the amount; the
// buyer's name only takes the focus, with Qt::OtherFocusReason.
void SalesPaymentPanel::focusField(SalesFocus field)
{
    QLineEdit* edit = field == SalesFocus::Efectivo    ? static_cast<QLineEdit*>(m_efectivo)
                      : field == SalesFocus::PagoMovil ? static_cast<QLineEdit*>(m_pagoMovil)
                                                       : m_buyer->nameField();
    if (field == SalesFocus::BuyerName)
        edit->setFocus(Qt::OtherFocusReason);
    else
        Kit::focusSelectingAll(edit);
}
