/*
 * Builds the buyer card's widgets and keeps them in step with the SalesModel both ways: each edit
 * the user types goes to the model at once, and refresh copies the model's values back into the
 * fields. The phone row shows only when the payment method is the credit one. "Buscar" starts the
 * page's client search dialog and does not wait for it to finish.
 */
#include "screens/sales/sales_buyer_panel.h"

#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "widgets/kit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

SalesBuyerPanel::SalesBuyerPanel(SalesScreen& page, SalesModel& model) : m_model(model)
{
    setObjectName(QStringLiteral("buyerCard"));
    setProperty("variant", QStringLiteral("card"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    QLabel* title = Kit::label(QStringLiteral("Datos del Cliente / Facturación"), AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold), Tone::Title);
    title->setWordWrap(true);
    head->addWidget(title, 1);
    QPushButton* buscar = Kit::textButton(QStringLiteral("Buscar"));
    buscar->setObjectName(QStringLiteral("buscarCliente"));
    buscar->setIcon(Kit::glyphIcon(Icons::personSearch, AppTheme::primary, 16));
    // The returned task sits in a local only so it counts as used; the handler returns without
    // awaiting it. The page is captured by reference, so it must outlive this panel.
    QObject::connect(buscar, &QPushButton::clicked, this, [&page] { [[maybe_unused]] auto t = page.showSearchClientDialog(); });
    head->addWidget(buscar);
    col->addLayout(head);

    const QFont rowFont = AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold);
    // Builds one row with a caption over a line edit, appends it to the card's column in call
    // order and returns the edit; rowOut, when given, receives the whole row so refresh can hide
    // it.
    const auto field = [&](const QString& label, const QString& hint, const QString& name, QWidget** rowOut) {
        auto* row = new QWidget;
        auto* r = new QVBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(4);
        r->addWidget(Kit::label(label, rowFont, Tone::Secondary));
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        r->addWidget(edit);
        col->addWidget(row);
        if (rowOut)
            *rowOut = row;
        return edit;
    };
    m_name = field(QStringLiteral("Razón Social:"), SalesModel::kDefaultBuyerName, QStringLiteral("buyerName"), nullptr);
    m_rif = field(QStringLiteral("RIF / C.I.:"), SalesModel::kDefaultBuyerRif, QStringLiteral("buyerRif"), nullptr);
    m_phone = field(QStringLiteral("Teléfono:"), QStringLiteral("Ej. +584121234567"), QStringLiteral("buyerPhone"), &m_phoneRow);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // textEdited fires only when the user types, not on setText, so refresh writing model values
    // into the fields does not echo them back into the model.
    QObject::connect(m_name, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.setBuyerName(t); });
    QObject::connect(m_rif, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.setBuyerRif(t); });
    QObject::connect(m_phone, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.setBuyerPhone(t); });
}

void SalesBuyerPanel::refresh()
{
    Kit::syncText(m_name, m_model.buyerName());
    Kit::syncText(m_rif, m_model.buyerRif());
    Kit::syncText(m_phone, m_model.buyerPhone());
    // Hiding the row hides the caption with the edit; with any other method the phone text stays
    // in the model, only unseen.
    m_phoneRow->setVisible(m_model.metodoPago() == SalesModel::kFiado);
}
