/*
 * Builds the two report dialogs as widget trees and wires them to the rules in the Closing and
 * Reports namespaces. The cash-closing dialog draws the summary it was given once, at
 * construction. It then lays out two counted-amount fields, and any text change in either
 * recomputes both differences through updateDifferences. Its confirm button only emits
 * confirmRequested; setBusy blocks both the buttons and reject while the listener stores and
 * prints. The range picker seeds a RangePick from the offer and feeds it clicked days inside the
 * allowed bounds, and showPick then redraws the heading, the calendar highlights and the Save
 * button's state.
 */
#include "screens/reports/reports_dialogs.h"

#include "core/money.h"
#include "theme/app_theme.h"
#include "widgets/dialogs.h"
#include "widgets/kit.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {

// Every summary row label shares this body font and secondary tone, so only the value column
// differs in weight.
QLabel* summaryLabel(const QString& text) { return Kit::label(text, AppTheme::bodyMedium(), Tone::Secondary); }

// An exact count shows in the success tone, a surplus in primary and a shortfall in danger;
// Negative breaks out to the final return, which also covers any value outside the three
// enumerators.
Tone differenceTone(Closing::Difference::Sign sign)
{
    switch (sign) {
    case Closing::Difference::Sign::Zero:
        return Tone::Success;
    case Closing::Difference::Sign::Positive:
        return Tone::Primary;
    case Closing::Difference::Sign::Negative:
        break;
    }
    return Tone::Danger;
}

// A counted-amount field with, at its right, a grey caption above its difference.
QWidget* countRow(const QString& label, const QString& prefix, const QString& caption, const QString& name, PrefixedLineEdit*& field,
                  QLabel*& difference)
{
    // The field and its difference label come back through reference parameters so the constructor
    // can keep them as members; the label's object name is the field's plus "Difference", e.g.
    // "efectivoRealFieldDifference".
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(Kit::label(label, AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::Secondary));
    field = new PrefixedLineEdit;
    field->setObjectName(name);
    field->setPrefix(prefix);
    // Starts at "0.00" so the first difference computed is against a zero count; the constructor
    // selects this text so typing replaces it.
    field->setText(QStringLiteral("0.00"));
    field->setMinimumHeight(40);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    left->addWidget(field);
    // The left column takes all spare width, while the right column keeps only what the caption
    // and the 120 px difference need.
    h->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    // The stretch pushes the caption and the difference to the bottom, level with the field rather
    // than with its label.
    right->addStretch(1);
    QLabel* c = Kit::label(caption, AppTheme::font(AppTheme::labelSmallSize), Tone::Hint);
    c->setAlignment(Qt::AlignRight);
    right->addWidget(c);
    // Left empty here; the constructor's first updateDifferences call fills the text and sets the
    // tone.
    difference = Kit::label(QString(), AppTheme::font(AppTheme::titleMediumSize, QFont::Bold), Tone::Success);
    difference->setObjectName(name + QStringLiteral("Difference"));
    difference->setAlignment(Qt::AlignRight);
    difference->setMinimumWidth(120);
    right->addWidget(difference);
    h->addLayout(right);
    return row;
}

}  // namespace

// ---------------------------------------------------------------- closing

CierreCajaDialog::CierreCajaDialog(QWidget* parent, Closing::Summary summary) : QDialog(parent), m_summary(std::move(summary))
{
    // m_summary is fixed before any widget is built and is never recomputed, so every difference
    // shown compares against the figures as they were when the dialog opened.
    setObjectName(QStringLiteral("cierreCajaDialog"));
    setWindowTitle(QStringLiteral("Cierre de Caja Diario"));
    setMinimumWidth(460);
    setWindowModality(Qt::WindowModal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 18);
    col->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(Kit::icon(Icons::pointOfSale, 26, Tone::Primary));
    head->addWidget(Kit::label(QStringLiteral("Cierre de Caja Diario"), AppTheme::titleLarge(), Tone::Title), 1);
    col->addLayout(head);

    col->addWidget(Kit::label(Closing::summaryHeading(m_summary), AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), Tone::Title));
    QFrame* box = Kit::frame(QStringLiteral("cierreResumen"), "panel");
    auto* boxCol = new QVBoxLayout(box);
    boxCol->setContentsMargins(14, 10, 14, 10);
    boxCol->setSpacing(6);
    // Any row whose label is empty becomes a divider, whatever its value holds; only the label is
    // tested.
    for (const Closing::SummaryRow& r : Closing::summaryRows(m_summary)) {
        if (r.label.isEmpty()) {
            boxCol->addWidget(Kit::divider());
            continue;
        }
        auto* line = new QHBoxLayout;
        line->addWidget(summaryLabel(r.label), 1);
        QLabel* value = Kit::label(r.value, AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), Tone::Title);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(value);
        boxCol->addLayout(line);
    }
    col->addWidget(box);

    col->addWidget(Kit::label(QStringLiteral("Conteo Físico Real:"), AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), Tone::Title));
    col->addWidget(countRow(QStringLiteral("Efectivo USD Físico"), QStringLiteral("$ "), QStringLiteral("Diferencia USD"),
                            QStringLiteral("efectivoRealField"), m_cash, m_cashDiff));
    col->addWidget(countRow(QStringLiteral("Pago Móvil Bs Real"), QStringLiteral("Bs. "), QStringLiteral("Diferencia Banco"),
                            QStringLiteral("pagoMovilRealField"), m_mobile, m_mobileDiff));

    col->addWidget(Kit::label(QStringLiteral("Observaciones / Novedades del Arqueo"), AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold),
                              Tone::Secondary));
    m_remarks = new QPlainTextEdit;
    m_remarks->setObjectName(QStringLiteral("observacionesField"));
    m_remarks->setTabChangesFocus(true);
    // The height fits exactly two text lines plus 20 px of frame and padding, whatever font the
    // theme supplies.
    m_remarks->setFixedHeight(2 * m_remarks->fontMetrics().lineSpacing() + 20);
    col->addWidget(m_remarks);

    m_error = Kit::label(QString(), AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::Danger);
    m_error->setObjectName(QStringLiteral("cierreError"));
    m_error->setWordWrap(true);
    m_error->hide();
    col->addWidget(m_error);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = dialogButton(QStringLiteral("Cancelar"), QStringLiteral("cierreCancelar"), false);
    m_confirm = dialogButton(QStringLiteral("Confirmar y Guardar Cierre Z"), QStringLiteral("cierreConfirmar"), true);
    m_confirm->setIcon(Kit::glyphIcon(Icons::print, AppTheme::onPrimary, 18));
    // With auto-default off, neither button becomes the default when it takes focus, so Enter
    // typed in a field does not press it.
    m_cancel->setAutoDefault(false);
    m_confirm->setAutoDefault(false);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    col->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, &CierreCajaDialog::reject);
    // Tests m_busy as well as relying on the disabled state, so no second confirmRequested is
    // emitted while a store is running.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            Q_EMIT confirmRequested();
    });
    // A change in either field recomputes both differences; this is cheap, and it keeps the two
    // labels in the same state.
    connect(m_cash, &QLineEdit::textChanged, this, &CierreCajaDialog::updateDifferences);
    connect(m_mobile, &QLineEdit::textChanged, this, &CierreCajaDialog::updateDifferences);
    // Fills the labels before the dialog shows; e.g. with efectivoUsd 12.50 the cash label starts
    // at "$-12.50" in the danger tone.
    updateDifferences();
    // The count typed replaces the "0.00".
    Kit::focusSelectingAll(m_cash);
}

CierreCaja CierreCajaDialog::cierre(const Timestamp& now) const
{
    // Passes the raw texts; turning them into amounts, with unreadable text read as 0, happens
    // inside makeCierre.
    return Closing::makeCierre(m_summary, m_cash->text(), m_mobile->text(), m_remarks->toPlainText(), now);
}

Closing::Difference CierreCajaDialog::cashDifference() const
{
    // Cash is compared in dollars against the summary's efectivoUsd, and mobile payments in
    // bolívars against pagoMovilBs.
    return Closing::usdDifference(readAmount(m_cash->text()), m_summary.efectivoUsd);
}

Closing::Difference CierreCajaDialog::mobileDifference() const
{
    return Closing::bsDifference(readAmount(m_mobile->text()), m_summary.pagoMovilBs);
}

void CierreCajaDialog::updateDifferences()
{
    const Closing::Difference cash = cashDifference();
    m_cashDiff->setText(cash.text);
    Kit::setTone(m_cashDiff, differenceTone(cash.sign));
    const Closing::Difference mobile = mobileDifference();
    m_mobileDiff->setText(mobile.text);
    Kit::setTone(m_mobileDiff, differenceTone(mobile.sign));
}

// Both buttons are disabled, and reject below also checks m_busy, so neither Escape nor closing
// the window dismisses the dialog mid-save.
void CierreCajaDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_confirm->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
}

void CierreCajaDialog::showError(const QString& text)
{
    m_error->setText(text);
    // Empty text hides the label, and errorText then returns empty rather than the last message.
    m_error->setVisible(!text.isEmpty());
}

QString CierreCajaDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

void CierreCajaDialog::reject()
{
    // QDialog routes Escape and its close event through reject, so this one check covers every way
    // of dismissing the dialog.
    if (!m_busy)
        QDialog::reject();
}

// ---------------------------------------------------------------- range picker

DateRangeDialog::DateRangeDialog(QWidget* parent, const Reports::PickerOffer& offer) : QDialog(parent), m_offer(offer)
{
    setObjectName(QStringLiteral("dateRangeDialog"));
    setWindowTitle(QStringLiteral("Select range"));
    setWindowModality(Qt::WindowModal);
    // English is set on the dialog and copied to the calendar at construction, so month names and
    // the heading match the English button texts.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The pick starts as the offer's range; the calendar shows the offer's start as its selected
    // day.
    m_pick.start = offer.start;
    m_pick.end = offer.end;

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 16);
    col->setSpacing(10);
    col->addWidget(Kit::label(QStringLiteral("Select range"), AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::Secondary));
    m_heading = Kit::label(QString(), AppTheme::titleLarge(), Tone::Primary);
    m_heading->setObjectName(QStringLiteral("rangeHeading"));
    col->addWidget(m_heading);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("rangeCalendar"));
    m_calendar->setLocale(locale());
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    // The calendar refuses navigation outside the allowed days.
    m_calendar->setDateRange(offer.firstAllowed, offer.lastAllowed);
    m_calendar->setSelectedDate(offer.start);
    col->addWidget(m_calendar);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel = Kit::textButton(QStringLiteral("Cancel"), Tone::Primary);
    cancel->setObjectName(QStringLiteral("rangeCancel"));
    m_save = Kit::textButton(QStringLiteral("Save"), Tone::Primary);
    m_save->setObjectName(QStringLiteral("rangeSave"));
    actions->addWidget(cancel);
    actions->addWidget(m_save);
    col->addLayout(actions);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    // Only clicks feed the pick; moving the calendar's selection with the keyboard does not.
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateRangeDialog::pickDay);
    showPick();
}

void DateRangeDialog::pickDay(const QDate& day)
{
    // Bounds are checked again here because pickDay is public and may be called without a click.
    if (!day.isValid() || day < m_offer.firstAllowed || day > m_offer.lastAllowed)
        return;
    m_pick.click(day);
    showPick();
}

void DateRangeDialog::showPick()
{
    const QLocale english = locale();
    // An invalid date reads "End Date", e.g. "Dec 3 – End Date" after the first click of a new
    // range.
    const auto text = [&english](const QDate& d) { return d.isValid() ? english.toString(d, QStringLiteral("MMM d")) : QStringLiteral("End Date"); };
    m_heading->setText(text(m_pick.start) + QStringLiteral(" – ") + text(m_pick.end));
    // A null date clears every per-day format, so the previous range's highlights do not stay
    // behind.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat inRange;
    inRange.setBackground(AppTheme::color(AppTheme::selectedItemBackground));
    inRange.setForeground(AppTheme::color(AppTheme::primary));
    QTextCharFormat ends = inRange;
    ends.setBackground(AppTheme::color(AppTheme::primary));
    ends.setForeground(AppTheme::color(AppTheme::onPrimary));
    // The two end days get the solid primary fill, and the days between get the lighter tint.
    for (QDate d = m_pick.start; d.isValid() && d <= m_pick.last(); d = d.addDays(1))
        m_calendar->setDateTextFormat(d, d == m_pick.start || d == m_pick.last() ? ends : inRange);
    // Save needs only a valid start.
    m_save->setEnabled(m_pick.start.isValid());
}
