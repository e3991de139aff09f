/*
 * Builds the two modal dark dialogs of the shell, the manual exchange-rate entry and the admin
 * password prompt, on shared helpers: darkFrame sets up the window and heading and hands back the
 * column, fieldLabel makes a caption and addButtons appends the cancel and confirm row. Neither
 * dialog accepts itself; confirm only emits a signal with the field's content, and cancel rejects.
 */
#include "screens/shell/shell_dialogs.h"

#include "core/money.h"
#include "widgets/kit.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The dark dialog frame shared by the two shell dialogs.
QVBoxLayout* darkFrame(QDialog* dialog, const QString& title)
{
    dialog->setObjectName(QStringLiteral("shellDialog"));
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(500);
    dialog->setProperty("variant", QStringLiteral("dark"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(AppTheme::titleLarge());
    column->addWidget(heading);
    return column;
}

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTheme::font(AppTheme::bodySmallSize, QFont::Medium));
    return label;
}

// Both buttons lose default and auto-default status, so no button is the dialog's default and
// Enter reaches confirm only through each field's returnPressed connection.
void addButtons(QVBoxLayout* column, QDialog* dialog, QPushButton* cancel, QPushButton* confirm)
{
    cancel->setProperty("variant", QStringLiteral("text"));
    cancel->setAutoDefault(false);
    confirm->setAutoDefault(false);
    confirm->setDefault(false);
    // Only cancel is wired to close; confirm is left to whoever handles its signal.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(confirm);
    column->addSpacing(6);
    column->addLayout(row);
}
}  // namespace

std::optional<double> ManualTasaDialog::readRate(const QString& text)
{
    const double value = readAmount(text);
    // Anything read as 0 or below, such as a negative amount, gives no rate.
    if (value > 0)
        return value;
    return std::nullopt;
}

ManualTasaDialog::ManualTasaDialog(double currentRate, QWidget* parent) : QDialog(parent)
{
    QVBoxLayout* column = darkFrame(this, QStringLiteral("Actualizar Tasa BCV Manual"));
    auto* text = new QLabel(QStringLiteral("Ingrese la tasa de cambio oficial de referencia en Bolívares (Bs./$):"), this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(AppTheme::bodyMedium());
    column->addWidget(text);
    column->addWidget(fieldLabel(QStringLiteral("Tasa BCV (Bs.)"), this));
    // The current rate is shown formatted as money and selected, so typing replaces it rather than
    // adding to it.
    m_field = new QLineEdit(formatMoney(currentRate), this);
    m_field->setAccessibleName(QStringLiteral("Tasa BCV (Bs.)"));
    Kit::selectAllOnFocus(m_field);
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->selectAll();
    column->addWidget(m_field);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_save = new QPushButton(QStringLiteral("Guardar"), this);
    addButtons(column, this, m_cancel, m_save);
    // An unreadable or non-positive rate is dropped with no message, and the dialog stays open.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (const auto rate = readRate(m_field->text()))
            Q_EMIT saveRequested(*rate);
    });
    // Enter in the field goes through the same click and check as the button.
    connect(m_field, &QLineEdit::returnPressed, m_save, &QPushButton::click);
}

AdminPasswordDialog::AdminPasswordDialog(QWidget* parent) : QDialog(parent)
{
    QVBoxLayout* column = darkFrame(this, QStringLiteral("Acceso de Desarrollador / Admin"));
    column->addWidget(fieldLabel(QStringLiteral("Contraseña Maestra"), this));
    m_field = new QLineEdit(this);
    m_field->setAccessibleName(QStringLiteral("Contraseña Maestra"));
    m_field->setEchoMode(QLineEdit::Password);
    column->addWidget(m_field);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_activate = new QPushButton(QStringLiteral("Activar"), this);
    addButtons(column, this, m_cancel, m_activate);
    // The text is passed on unchecked, empty included; judging it is the receiver's job.
    connect(m_activate, &QPushButton::clicked, this, [this] { Q_EMIT activateRequested(m_field->text()); });
    connect(m_field, &QLineEdit::returnPressed, m_activate, &QPushButton::click);
}
