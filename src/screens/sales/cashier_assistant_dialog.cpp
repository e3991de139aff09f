/*
 * Builds the change assistant popup and keeps its figures current. The left column holds the sale
 * total with its bolívar equivalent, the dollar and bolívar payment fields with quick-add chips, a
 * result panel and two buttons; the right column holds a keypad calculator. The state lives in
 * four doubles and m_calc, and the widgets only show it. Every edit, chip click, clear or key
 * press ends in rebuild, which recomputes through CashierChange::of and CashierCalculator and
 * rewrites each label and style state. Field texts are read with CashierCalculator::readNumber.
 */
#include "screens/sales/cashier_assistant_dialog.h"

#include "core/log.h"
#include "core/money.h"
#include "theme/app_theme.h"
#include "widgets/kit.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Fixed pixel width of the calculator column.
constexpr int kCalcWidth = 260;
// buildChips reads exactly four entries from each of these arrays, so each must keep at least four
// amounts.
constexpr int kDollarChips[] = {1, 5, 10, 20};
constexpr int kBsChips[] = {50, 100, 200, 500};

// Empty or unreadable text counts as 0 rather than blocking the result: "", "." or "5.5." all give
// 0.
double fieldValue(const QLineEdit* field)
{
    return CashierCalculator::readNumber(field->text()).value_or(0.0);
}

QLabel* caption(const QString& text)
{
    return Kit::label(text, AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::DarkMuted);
}

// Builds one keypad button. NoFocus keeps the keyboard in the amount fields while keys are
// clicked, and the "state" property lets the stylesheet tell the operator and clear keys apart
// from the digits.
QPushButton* calcKey(const QString& key)
{
    auto* button = new QPushButton(key);
    button->setObjectName(QStringLiteral("calcKey_") + key);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setMinimumHeight(36);
    button->setProperty("variant", QStringLiteral("calcKey"));
    // "=" is grouped with the four operators for styling.
    if (key == u"+" || key == u"-" || key == u"×" || key == u"÷" || key == u"=")
        button->setProperty("state", QStringLiteral("operator"));
    else if (key == u"C" || key == u"⌫")
        button->setProperty("state", QStringLiteral("clear"));
    return button;
}
}  // namespace

// A total above 0 is written into the total field; a total of 0 or less leaves the field empty.
// The bolívar labels and the result stay blank until setTasa runs rebuild at the end.
CashierAssistantDialog::CashierAssistantDialog(QWidget* anchor, double totalDolar, double tasa)
    : PopupDialog(anchor, QStringLiteral("cashierAssistantDialog"), true), m_totalDolar(totalDolar)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 18, 20, 18);
    row->setSpacing(18);

    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    auto* title = new QHBoxLayout;
    title->addWidget(Kit::icon(Icons::calculate, 28, Tone::DarkText));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(Kit::label(QStringLiteral("Asistente de Vueltos"), AppTheme::titleLarge(), Tone::DarkText));
    titles->addWidget(Kit::label(QStringLiteral("Cálculo de cambio multi-moneda (USD/VES)"), AppTheme::font(AppTheme::bodySmallSize),
                                 Tone::DarkMuted));
    title->addLayout(titles, 1);
    left->addLayout(title);

    // One validator, parented to the dialog, is shared by all three fields. Its pattern allows
    // digits with at most one point and no minus sign, so "" and "." are accepted while typing and
    // read as 0.
    auto* validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), this);

    auto* totalRow = new QHBoxLayout;
    auto* totalCol = new QVBoxLayout;
    totalCol->addWidget(caption(QStringLiteral("Total de Venta ($ USD)")));
    m_total = new QLineEdit;
    m_total->setObjectName(QStringLiteral("assistantTotal"));
    m_total->setValidator(validator);
    if (m_totalDolar > 0)
        m_total->setText(formatMoney(m_totalDolar));
    totalCol->addWidget(m_total);
    totalRow->addLayout(totalCol, 1);
    QFrame* bsBox = Kit::frame(QStringLiteral("assistantTotalBsBox"), "darkCard");
    auto* bsCol = new QVBoxLayout(bsBox);
    bsCol->setContentsMargins(12, 6, 12, 6);
    bsCol->addWidget(caption(QStringLiteral("En Bolívares")));
    m_totalBs = Kit::label(QString(), AppTheme::font(AppTheme::titleMediumSize, QFont::Bold), Tone::DarkText);
    m_totalBs->setObjectName(QStringLiteral("assistantTotalBs"));
    bsCol->addWidget(m_totalBs);
    totalRow->addWidget(bsBox, 1);
    left->addLayout(totalRow);

    auto* paid = new QHBoxLayout;
    paid->setSpacing(12);
    auto* dollarCol = new QVBoxLayout;
    dollarCol->addWidget(caption(QStringLiteral("Pagó con ($ USD)")));
    m_pagoDolarField = new PrefixedLineEdit;
    m_pagoDolarField->setObjectName(QStringLiteral("assistantPagoDolar"));
    m_pagoDolarField->setPrefix(QStringLiteral("$ "));
    m_pagoDolarField->setValidator(validator);
    dollarCol->addWidget(m_pagoDolarField);
    // The true flag sends these chips to addQuickPaidDolar; the bolívar row passes false.
    dollarCol->addWidget(buildChips(QStringLiteral("assistantDollarChips"), QStringLiteral("+$"), kDollarChips, true));
    paid->addLayout(dollarCol, 1);
    auto* bsPaidCol = new QVBoxLayout;
    bsPaidCol->addWidget(caption(QStringLiteral("Pagó con (Bs. VES)")));
    m_pagoBsField = new PrefixedLineEdit;
    m_pagoBsField->setObjectName(QStringLiteral("assistantPagoBs"));
    m_pagoBsField->setPrefix(QStringLiteral("Bs. "));
    m_pagoBsField->setValidator(validator);
    bsPaidCol->addWidget(m_pagoBsField);
    bsPaidCol->addWidget(buildChips(QStringLiteral("assistantBsChips"), QStringLiteral("+Bs."), kBsChips, false));
    paid->addLayout(bsPaidCol, 1);
    left->addLayout(paid);

    left->addStretch(1);

    m_result = Kit::frame(QStringLiteral("assistantResult"), "changePanel");
    auto* resultCol = new QVBoxLayout(m_result);
    resultCol->setContentsMargins(16, 12, 16, 12);
    m_heading = Kit::label(QString(), AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), Tone::DarkText);
    m_heading->setObjectName(QStringLiteral("assistantHeading"));
    resultCol->addWidget(m_heading);
    auto* figures = new QHBoxLayout;
    auto* dCol = new QVBoxLayout;
    dCol->addWidget(caption(QStringLiteral("En Dólares")));
    m_dollars = Kit::label(QString(), AppTheme::font(AppTheme::headlineMediumSize, QFont::Bold), Tone::DarkText);
    m_dollars->setObjectName(QStringLiteral("assistantDollars"));
    dCol->addWidget(m_dollars);
    figures->addLayout(dCol, 1);
    auto* bCol = new QVBoxLayout;
    bCol->addWidget(caption(QStringLiteral("En Bolívares (Tasa BCV)")));
    m_bolivares = Kit::label(QString(), AppTheme::font(AppTheme::headlineMediumSize, QFont::Bold), Tone::DarkText);
    m_bolivares->setObjectName(QStringLiteral("assistantBolivares"));
    bCol->addWidget(m_bolivares);
    figures->addLayout(bCol, 1);
    resultCol->addLayout(figures);
    left->addWidget(m_result);

    auto* actions = new QHBoxLayout;
    QPushButton* clear = dialogButton(QStringLiteral("Limpiar importes"), QStringLiteral("assistantClear"), false);
    QPushButton* done = dialogButton(QStringLiteral("Listo (Cerrar)"), QStringLiteral("assistantDone"), true);
    clear->setAutoDefault(false);
    done->setAutoDefault(false);
    actions->addWidget(clear, 1);
    actions->addWidget(done, 1);
    left->addLayout(actions);
    row->addLayout(left, 1);

    auto* divider = new QFrame;
    divider->setFixedWidth(1);
    divider->setProperty("variant", QStringLiteral("darkDivider"));
    row->addWidget(divider);
    row->addWidget(buildCalculator());

    // textEdited fires only on typing, not on setText or clear, so the chip and clear handlers
    // update the stored values themselves.
    connect(m_total, &QLineEdit::textEdited, this, &CashierAssistantDialog::calculateChange);
    connect(m_pagoDolarField, &QLineEdit::textEdited, this, &CashierAssistantDialog::calculateChange);
    connect(m_pagoBsField, &QLineEdit::textEdited, this, &CashierAssistantDialog::calculateChange);
    connect(clear, &QPushButton::clicked, this, &CashierAssistantDialog::clearFields);
    // Closing with "Listo" only accepts; nothing typed is written anywhere.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);

    // This must come after buildCalculator: rebuild returns early while m_display is still null,
    // so an earlier call would leave every figure blank.
    setTasa(tasa);
    // Opens with the keyboard in the total, its text selected.
    Kit::focusSelectingAll(m_total);
}

// Builds a horizontally scrolling strip of four chips from amounts. Each chip captures its amount
// and currency flag by value, so a click adds that amount to the dollar or the bolívar field.
QWidget* CashierAssistantDialog::buildChips(const QString& name, const QString& label, const int* amounts, bool dollars)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // no stop of its own between the fields
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setProperty("variant", QStringLiteral("transparent"));
    auto* strip = new QWidget;
    strip->setProperty("variant", QStringLiteral("transparent"));
    auto* chips = new QHBoxLayout(strip);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    for (int i = 0; i < 4; ++i) {
        const int amount = amounts[i];
        auto* chip = new QPushButton(label + QString::number(amount));
        chip->setObjectName(name + QStringLiteral("_") + QString::number(amount));
        chip->setAutoDefault(false);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setProperty("variant", QStringLiteral("darkChip"));
        connect(chip, &QPushButton::clicked, this, [this, amount, dollars] {
            if (dollars)
                addQuickPaidDolar(amount);
            else
                addQuickPaidBs(amount);
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    scroll->setWidget(strip);
    // Wide enough for every chip, so the row scrolls only in a window too small for the dialog;
    // when it does, the bar has room of its own below the chips.
    scroll->setMinimumWidth(strip->sizeHint().width());
    // The height is the chips' height plus the scroll bar's extent plus 2, so a visible bar sits
    // below the chips instead of over them.
    scroll->setFixedHeight(strip->sizeHint().height() + scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll) + 2);
    return scroll;
}

// Builds the calculator column. The display is read-only and cannot take focus; only rebuild
// writes it, from m_calc.display().
QWidget* CashierAssistantDialog::buildCalculator()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("assistantCalculator"));
    column->setFixedWidth(kCalcWidth);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(Kit::label(QStringLiteral("Calculadora Rápida"), AppTheme::font(AppTheme::titleMediumSize, QFont::DemiBold),
                              Tone::DarkText));
    m_display = new QLineEdit;
    m_display->setObjectName(QStringLiteral("calcDisplay"));
    m_display->setReadOnly(true);
    m_display->setFocusPolicy(Qt::NoFocus);
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(26);
    m_display->setFont(mono);
    m_display->setProperty("variant", QStringLiteral("calcDisplay"));
    col->addWidget(m_display);

    // The first and last rows have three keys. Giving "0" a stretch of 2 below lets the last row
    // fill the same width as a four-key row.
    const QStringList rows[] = {
        {QStringLiteral("C"), QStringLiteral("⌫"), QStringLiteral("÷")},
        {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("×")},
        {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("-")},
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("+")},
        {QStringLiteral("0"), QStringLiteral("."), QStringLiteral("=")},
    };
    auto* pad = new QVBoxLayout;
    pad->setSpacing(6);
    for (const QStringList& keys : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        for (const QString& key : keys) {
            QPushButton* button = calcKey(key);
            // Each key captures its own text, which press interprets.
            connect(button, &QPushButton::clicked, this, [this, key] { pressCalcKey(key); });
            line->addWidget(button, key == u"0" ? 2 : 1);
        }
        pad->addLayout(line, 1);
    }
    col->addLayout(pad, 1);
    return column;
}

// The rate is stored even when it is unusable. In that case rebuild and CashierChange show every
// bolívar figure as 0 and count bolívares paid as nothing.
void CashierAssistantDialog::setTasa(double tasa)
{
    m_tasa = tasa;
    if (!CashierChange::isUsableRate(tasa))
        logLine(QStringLiteral("Asistente de vueltos: tasa no válida (") + QString::number(tasa) +
                QStringLiteral("); las cifras en bolívares se muestran en 0."));
    rebuild();
}

// Computed fresh from the stored doubles on each call, not from the field texts.
CashierChange CashierAssistantDialog::change() const { return CashierChange::of(m_totalDolar, m_pagoDolar, m_pagoBs, m_tasa); }

// Rereads all three fields, including the total, so an edited total replaces the one given to the
// constructor.
void CashierAssistantDialog::calculateChange()
{
    m_totalDolar = fieldValue(m_total);
    m_pagoDolar = fieldValue(m_pagoDolarField);
    m_pagoBs = fieldValue(m_pagoBsField);
    rebuild();
}

// Adds to whatever the field holds. With "12.5" typed, the $5 chip writes formatMoney(17.5) and
// then recomputes from the fields.
void CashierAssistantDialog::addQuickPaidDolar(double amount)
{
    m_pagoDolarField->setText(formatMoney(fieldValue(m_pagoDolarField) + amount));
    calculateChange();
}

void CashierAssistantDialog::addQuickPaidBs(double amount)
{
    m_pagoBsField->setText(formatMoney(fieldValue(m_pagoBsField) + amount));
    calculateChange();
}

// The total and the calculator are left as they are. The stored payments are zeroed here because
// clear() does not emit textEdited.
void CashierAssistantDialog::clearFields()
{
    m_pagoDolarField->clear();
    m_pagoBsField->clear();
    m_pagoDolar = 0;
    m_pagoBs = 0;
    rebuild();
}

void CashierAssistantDialog::pressCalcKey(const QString& key)
{
    m_calc.press(key);
    rebuild();
}

// Rewrites every figure and style state from the stored values and m_calc. Example: a total of 10
// and $9.995 paid gives a difference of -0.005. That is still covered, so the heading reads the
// change text and the panel is neutral.
void CashierAssistantDialog::rebuild()
{
    if (!m_display)
        return;  // still being built
    const bool usable = CashierChange::isUsableRate(m_tasa);
    // With an unusable rate, the total in bolívares shows 0.
    m_totalBs->setText(formatBs(usable ? m_totalDolar * m_tasa : 0.0));
    const CashierChange c = change();
    m_heading->setText(c.covered ? QStringLiteral("CAMBIO / VUELTO A ENTREGAR:") : QStringLiteral("FALTA POR PAGAR:"));
    Kit::setStyleProperty(m_heading, "variant", QStringLiteral("changeFigure"));
    Kit::setStyleProperty(m_heading, "state", c.covered ? QStringLiteral("positive") : QStringLiteral("negative"));
    m_dollars->setText(formatUsd(c.dollars));
    Kit::setStyleProperty(m_dollars, "variant", QStringLiteral("changeFigure"));
    Kit::setStyleProperty(m_dollars, "state", c.covered ? QStringLiteral("plain") : QStringLiteral("negative"));
    m_bolivares->setText(formatBs(c.bolivares));
    Kit::setStyleProperty(m_bolivares, "variant", QStringLiteral("changeFigure"));
    Kit::setStyleProperty(m_bolivares, "state", c.covered ? QStringLiteral("positive") : QStringLiteral("negative"));
    // The panel has three states, while the labels use only covered or not. A difference of at
    // most half a cent is covered but shows the neutral panel.
    const char* panel = c.panel == CashierChange::Panel::Positive   ? "positive"
                        : c.panel == CashierChange::Panel::Negative ? "negative"
                                                                    : "neutral";
    Kit::setStyleProperty(m_result, "state", QString::fromLatin1(panel));
    m_display->setText(m_calc.display());
    // Keeps the last digits of a long number in view.
    m_display->setCursorPosition(m_display->text().size());  // the end stays in view
}
