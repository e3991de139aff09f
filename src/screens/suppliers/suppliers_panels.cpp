/*
 * Builds and fills the detail panel of the suppliers page. It holds a directory card with tax id
 * and phone chips and contact and email lines, then a notes card whose header carries a hidden
 * spinner and the save button. setSupplier rewrites every label and the notes text from a record.
 * setSavingNotes switches the busy state that the screen sets around a save. The text getters read
 * the labels back with their prefixes included.
 */
#include "screens/suppliers/suppliers_panels.h"

#include "screens/directory/directory_card.h"
#include "theme/app_theme.h"
#include "widgets/info_widgets.h"
#include "widgets/kit.h"
#include "widgets/progress_indicators.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

SupplierCardPanel::SupplierCardPanel(QWidget* parent) : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);

    m_card = new DirectoryCard({QStringLiteral("proveedor"), QStringLiteral("Eliminar Proveedor"), Icons::storefront});
    m_rif = m_card->addChip(QStringLiteral("proveedorRif"), Icons::storefront);
    m_phone = m_card->addChip(QStringLiteral("proveedorTelefono"), Icons::phoneIphone);
    m_contact = m_card->addLine(QStringLiteral("proveedorContacto"));
    m_email = m_card->addLine(QStringLiteral("proveedorCorreo"));
    col->addWidget(m_card);

    QFrame* notesCard = Kit::card(QStringLiteral("proveedorNotasCard"));
    auto* ncol = new QVBoxLayout(notesCard);
    ncol->setContentsMargins(20, 16, 20, 16);
    ncol->setSpacing(10);
    auto* head = new QHBoxLayout;
    // Stretch factor 1 pushes the spinner and the button to the right edge of the header.
    head->addWidget(Kit::label(QStringLiteral("Notas y Acuerdos Comerciales"), AppTheme::titleMedium(), Tone::Title), 1);
    m_savingSpinner = new Spinner(AppTheme::color(AppTheme::primary), 16);
    // Stays hidden until setSavingNotes(true) shows it during a save.
    m_savingSpinner->hide();
    head->addWidget(m_savingSpinner);
    m_saveNotes = Kit::textButton(QStringLiteral("Guardar Notas"));
    m_saveNotes->setObjectName(QStringLiteral("proveedorGuardarNotas"));
    m_saveNotes->setIcon(Kit::glyphIcon(Icons::save, AppTheme::primary, 18));
    head->addWidget(m_saveNotes);
    ncol->addLayout(head);
    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("proveedorNotas"));
    m_notes->setPlaceholderText(QStringLiteral(
        "Escribe aquí información útil, acuerdos de pago, días de visita de venta, facturas pendientes, montos mínimos..."));
    // Tab moves focus out of the notes instead of inserting a tab character.
    m_notes->setTabChangesFocus(true);
    ncol->addWidget(m_notes, 1);
    // The notes card takes the panel's spare height, and the notes field inside it stretches to
    // fill that card.
    col->addWidget(notesCard, 1);

}

void SupplierCardPanel::setSupplier(const Proveedor& supplier)
{
    m_card->setName(supplier.nombre);
    m_rif->setText(QStringLiteral("RIF: ") + supplier.rif);
    // Unset fields show placeholder text, so a supplier with no phone reads "Tel: N/A". The
    // getters then return that text, not an empty string.
    m_phone->setText(QStringLiteral("Tel: ") + supplier.telefono.value_or(QStringLiteral("N/A")));
    m_contact->setText(QStringLiteral("Vendedor / Contacto: ") + supplier.contactoNombre.value_or(QStringLiteral("No registrado")));
    m_email->setText(QStringLiteral("Correo: ") + supplier.email.value_or(QStringLiteral("No registrado")));
    m_card->setAddress(supplier.direccion);
    // Replaces whatever was typed, so notes that were not saved are lost when another supplier is
    // shown.
    m_notes->setPlainText(supplier.notas.value_or(QString()));
}

void SupplierCardPanel::setSavingNotes(bool saving)
{
    m_saveNotes->setEnabled(!saving);
    m_saveNotes->setText(saving ? QStringLiteral("Guardando...") : QStringLiteral("Guardar Notas"));
    m_savingSpinner->setVisible(saving);
}

QString SupplierCardPanel::nameText() const { return m_card->nameText(); }
QString SupplierCardPanel::rifText() const { return m_rif->text(); }
QString SupplierCardPanel::phoneText() const { return m_phone->text(); }
QString SupplierCardPanel::contactText() const { return m_contact->text(); }
QString SupplierCardPanel::emailText() const { return m_email->text(); }
QString SupplierCardPanel::addressText() const { return m_card->addressText(); }
QToolButton* SupplierCardPanel::editButton() const { return m_card->editButton(); }
QToolButton* SupplierCardPanel::deleteButton() const { return m_card->deleteButton(); }
