/*
 * Builds the receipt popup of one sale from the rows that DashboardFigures::receiptRows gives, and
 * reads those rows back as text. The constructor lays out a heading with a close button and a
 * divider. It then adds one label/value line per row, and every row marked boxed goes into one
 * shaded frame that is made at the first such row. rowTexts finds the labels and values by the
 * object names the constructor gave them.
 */
#include "screens/dashboard/receipt_dialog.h"

#include "screens/dashboard/dashboard_figures.h"
#include "widgets/kit.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

ReceiptDialog::ReceiptDialog(QWidget* anchor, const Venta& venta) : PopupDialog(anchor, QStringLiteral("receiptDialog"))
{
    // The dialog deletes itself once closed, so a pointer to it must not be used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(380);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 18, 24, 22);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(Kit::icon(Icons::receiptLong, 22, Tone::Primary));
    head->addWidget(Kit::label(QStringLiteral("Detalle de Recibo"), AppTheme::titleLarge(), Tone::Title), 1);
    QToolButton* close = Kit::iconButton(Icons::close, AppTheme::iconMuted, 20, QStringLiteral("receiptClose"), this);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    head->addWidget(close);
    col->addLayout(head);
    col->addWidget(Kit::divider(this));

    QFrame* box = nullptr;
    QVBoxLayout* boxCol = nullptr;
    // The box is made lazily and only once, at the place of the first boxed row, and every later
    // boxed row joins it. For example, rows plain1, boxed1, plain2, boxed2 show as plain1,
    // box{boxed1, boxed2}, plain2.
    for (const DashboardFigures::ReceiptRow& r : DashboardFigures::receiptRows(venta)) {
        QVBoxLayout* target = col;
        if (r.boxed) {
            if (!box) {
                box = Kit::frame(QStringLiteral("paymentBox"), "shaded", this);
                boxCol = new QVBoxLayout(box);
                boxCol->setContentsMargins(12, 10, 12, 10);
                boxCol->setSpacing(6);
                col->addWidget(box);
            }
            target = boxCol;
        }
        auto* row = new QHBoxLayout;
        const QFont labelFont = AppTheme::font(AppTheme::bodyMediumSize, r.bold ? QFont::Bold : QFont::Normal);
        QLabel* label = Kit::label(r.label, labelFont, Tone::Secondary);
        label->setObjectName(QStringLiteral("receiptLabel"));
        row->addWidget(label, 1);
        // A total row gets a larger extra-bold value in the primary tone. Other rows follow
        // r.bold, with demi-bold as the fallback.
        const QFont valueFont = r.total ? AppTheme::font(AppTheme::titleLargeSize + 2, QFont::ExtraBold)
                                        : AppTheme::font(AppTheme::bodyMediumSize, r.bold ? QFont::Bold : QFont::DemiBold);
        QLabel* value = Kit::label(r.value, valueFont, r.total ? Tone::Primary : Tone::Title);
        value->setObjectName(QStringLiteral("receiptValue"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value);
        target->addLayout(row);
    }
}

QList<QPair<QString, QString>> ReceiptDialog::rowTexts() const
{
    QList<QPair<QString, QString>> out;
    // The i-th label is paired with the i-th value in the order findChildren returns them, nested
    // ones included. Any surplus in the longer list is dropped.
    const auto labels = findChildren<QLabel*>(QStringLiteral("receiptLabel"));
    const auto values = findChildren<QLabel*>(QStringLiteral("receiptValue"));
    for (qsizetype i = 0; i < std::min(labels.size(), values.size()); ++i)
        out.append({labels[i]->text(), values[i]->text()});
    return out;
}
