#include "screens/suppliers/suppliers_dialogs.h"

#include "theme/app_theme.h"
#include "widgets/dialogs.h"
#include "widgets/kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* field(const QString& name, const QString& value)
{
    auto* edit = new QLineEdit(value);
    edit->setObjectName(name);
    edit->setMinimumHeight(38);
    return edit;
}

QLabel* caption(const QString& text) { return Kit::label(text, AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), Tone::Secondary); }

}  // namespace

SupplierDialog::SupplierDialog(QWidget* parent, const std::optional<Proveedor>& supplierToEdit) : QDialog(parent), m_edit(supplierToEdit)
{
    const QString title = isEdit() ? QStringLiteral("Editar Proveedor") : QStringLiteral("Registrar Proveedor");
    setObjectName(QStringLiteral("proveedorDialog"));
    setWindowTitle(title);
    setMinimumWidth(460);
    setWindowModality(Qt::WindowModal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 18);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(Kit::icon(isEdit() ? Icons::edit : Icons::localShipping, 24, Tone::Primary));
    head->addWidget(Kit::label(title, AppTheme::titleLarge(), Tone::Title), 1);
    col->addLayout(head);

    auto value = [this](auto member) { return isEdit() ? member(*m_edit) : QString(); };
    m_name = field(QStringLiteral("proveedorNombreField"), value([](const Proveedor& p) { return p.nombre; }));
    m_rif = field(QStringLiteral("proveedorRifField"), value([](const Proveedor& p) { return p.rif; }));
    m_rif->setPlaceholderText(QStringLiteral("J-12345678-9"));
    m_rif->setEnabled(!isEdit());
    m_contact = field(QStringLiteral("proveedorContactoField"), value([](const Proveedor& p) { return p.contactoNombre.value_or(QString()); }));
    m_phone = field(QStringLiteral("proveedorTelefonoField"), value([](const Proveedor& p) { return p.telefono.value_or(QString()); }));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = field(QStringLiteral("proveedorCorreoField"), value([](const Proveedor& p) { return p.email.value_or(QString()); }));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_address = new QPlainTextEdit(value([](const Proveedor& p) { return p.direccion.value_or(QString()); }));
    m_address->setObjectName(QStringLiteral("proveedorDireccionField"));
    m_address->setFixedHeight(64);
    m_address->setTabChangesFocus(true);
    col->addWidget(caption(QStringLiteral("Nombre / Razón Social *")));
    col->addWidget(m_name);
    col->addWidget(caption(QStringLiteral("RIF *")));
    col->addWidget(m_rif);
    col->addWidget(caption(QStringLiteral("Persona de Contacto / Vendedor")));
    col->addWidget(m_contact);
    col->addWidget(caption(QStringLiteral("Teléfono de contacto")));
    col->addWidget(m_phone);
    col->addWidget(caption(QStringLiteral("Correo Electrónico")));
    col->addWidget(m_email);
    col->addWidget(caption(QStringLiteral("Dirección Comercial")));
    col->addWidget(m_address);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = dialogButton(QStringLiteral("Cancelar"), QStringLiteral("proveedorCancelar"), false);
    m_save = dialogButton(isEdit() ? QStringLiteral("Guardar Cambios") : QStringLiteral("Registrar"), QStringLiteral("proveedorGuardar"), true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    col->addSpacing(8);
    col->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SupplierDialog::saveRequested);
    // The rif field upper-cases as it is typed.
    connect(m_rif, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = m_rif->cursorPosition();
            m_rif->setText(upper);
            m_rif->setCursorPosition(pos);
        }
    });
}

Suppliers::SupplierForm SupplierDialog::form() const
{
    return Suppliers::readForm(m_name->text(), m_rif->text(), m_contact->text(), m_phone->text(), m_email->text(), m_address->toPlainText());
}
