#include "screens/suppliers/suppliers_panels.h"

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

namespace {

// A small grey pill with a 12-unit icon and the text.
QLabel* infoChip(char32_t glyph, const QString& name, QHBoxLayout* row)
{
    QFrame* frame = Kit::frame(name + QStringLiteral("Chip"), "chip");
    auto* inner = new QHBoxLayout(frame);
    inner->setContentsMargins(10, 4, 10, 4);
    inner->setSpacing(4);
    inner->addWidget(Kit::icon(glyph, 12, Tone::Secondary));
    QLabel* text = Kit::label(QString(), AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::Secondary);
    text->setObjectName(name);
    inner->addWidget(text);
    row->addWidget(frame);
    return text;
}

QLabel* line(const QString& name)
{
    QLabel* l = Kit::label(QString(), AppTheme::bodyMedium(), Tone::Secondary);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

}  // namespace

SupplierCardPanel::SupplierCardPanel(QWidget* parent) : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);

    QFrame* card = Kit::card(QStringLiteral("proveedorCard"));
    auto* ccol = new QVBoxLayout(card);
    ccol->setContentsMargins(20, 16, 20, 16);
    ccol->setSpacing(10);
    auto* top = new QHBoxLayout;
    m_name = Kit::elidedLabel(QString(), AppTheme::headlineMedium(), Tone::Title);
    m_name->setObjectName(QStringLiteral("proveedorNombre"));
    top->addWidget(m_name, 1);
    m_edit = Kit::iconButton(Icons::edit, AppTheme::primary, 22, QStringLiteral("proveedorEditar"));
    m_edit->setToolTip(QStringLiteral("Editar Datos"));
    m_delete = Kit::iconButton(Icons::deleteIcon, AppTheme::negative, 22, QStringLiteral("proveedorEliminar"));
    m_delete->setToolTip(QStringLiteral("Eliminar Proveedor"));
    top->addWidget(m_edit);
    top->addWidget(m_delete);
    ccol->addLayout(top);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_rif = infoChip(Icons::storefront, QStringLiteral("proveedorRif"), chips);
    m_phone = infoChip(Icons::phoneIphone, QStringLiteral("proveedorTelefono"), chips);
    chips->addStretch(1);
    ccol->addLayout(chips);
    m_contact = line(QStringLiteral("proveedorContacto"));
    m_email = line(QStringLiteral("proveedorCorreo"));
    ccol->addWidget(m_contact);
    ccol->addWidget(m_email);
    m_addressRow = new QWidget;
    auto* arow = new QHBoxLayout(m_addressRow);
    arow->setContentsMargins(0, 0, 0, 0);
    arow->addWidget(Kit::icon(Icons::storefront, 16, Tone::Muted));
    m_address = line(QStringLiteral("proveedorDireccion"));
    arow->addWidget(m_address, 1);
    ccol->addWidget(m_addressRow);
    col->addWidget(card);

    QFrame* notesCard = Kit::card(QStringLiteral("proveedorNotasCard"));
    auto* ncol = new QVBoxLayout(notesCard);
    ncol->setContentsMargins(20, 16, 20, 16);
    ncol->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(Kit::label(QStringLiteral("Notas y Acuerdos Comerciales"), AppTheme::titleMedium(), Tone::Title), 1);
    m_savingSpinner = new Spinner(AppTheme::color(AppTheme::primary), 16);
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
    m_notes->setTabChangesFocus(true);
    ncol->addWidget(m_notes, 1);
    col->addWidget(notesCard, 1);

    connect(m_edit, &QToolButton::clicked, this, &SupplierCardPanel::editRequested);
    connect(m_delete, &QToolButton::clicked, this, &SupplierCardPanel::deleteRequested);
    connect(m_saveNotes, &QPushButton::clicked, this, &SupplierCardPanel::saveNotesRequested);
}

void SupplierCardPanel::setSupplier(const Proveedor& supplier)
{
    static_cast<ElidedLabel*>(m_name)->setFullText(supplier.nombre);
    m_rif->setText(QStringLiteral("RIF: ") + supplier.rif);
    m_phone->setText(QStringLiteral("Tel: ") + supplier.telefono.value_or(QStringLiteral("N/A")));
    m_contact->setText(QStringLiteral("Vendedor / Contacto: ") + supplier.contactoNombre.value_or(QStringLiteral("No registrado")));
    m_email->setText(QStringLiteral("Correo: ") + supplier.email.value_or(QStringLiteral("No registrado")));
    m_address->setText(supplier.direccion.value_or(QString()));
    m_addressRow->setVisible(supplier.direccion.has_value());
    m_notes->setPlainText(supplier.notas.value_or(QString()));
}

void SupplierCardPanel::setSavingNotes(bool saving)
{
    m_saveNotes->setEnabled(!saving);
    m_saveNotes->setText(saving ? QStringLiteral("Guardando...") : QStringLiteral("Guardar Notas"));
    m_savingSpinner->setVisible(saving);
}

QString SupplierCardPanel::nameText() const { return static_cast<ElidedLabel*>(m_name)->fullText(); }
QString SupplierCardPanel::rifText() const { return m_rif->text(); }
QString SupplierCardPanel::phoneText() const { return m_phone->text(); }
QString SupplierCardPanel::contactText() const { return m_contact->text(); }
QString SupplierCardPanel::emailText() const { return m_email->text(); }
QString SupplierCardPanel::addressText() const { return m_addressRow->isHidden() ? QString() : m_address->text(); }
