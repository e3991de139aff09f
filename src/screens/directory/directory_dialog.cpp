/*
 * Base of the register dialog. The constructor builds the heading and the name and tax-id fields.
 * A subclass then adds its own fields with addField and calls finish to append the address box and
 * the Cancelar and save buttons. Until finish runs, addressField, saveButton and cancelButton
 * return null. Cancelar rejects the dialog. The save button only emits saveRequested, leaving
 * checking, saving and closing to the listener.
 */
#include "screens/directory/directory_dialog.h"

#include "theme/app_theme.h"
#include "widgets/dialogs.h"
#include "widgets/kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

DirectoryDialog::DirectoryDialog(QWidget* parent, const Texts& texts, bool edit, const QString& nombre, const QString& rif)
    : QDialog(parent), m_prefix(texts.name), m_isEdit(edit)
{
    const QString title = edit ? texts.editTitle : texts.newTitle;
    setObjectName(m_prefix + QStringLiteral("Dialog"));
    setWindowTitle(title);
    setMinimumWidth(texts.minimumWidth);
    setWindowModality(Qt::WindowModal);
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(24, 20, 24, 18);
    m_col->setSpacing(8);
    auto* head = new QHBoxLayout;
    // When editing, the heading always shows the edit mark; texts.glyph is used only for a new
    // record.
    head->addWidget(Kit::icon(edit ? Icons::edit : texts.glyph, 24, Tone::Primary));
    head->addWidget(Kit::label(title, AppTheme::titleLarge(), Tone::Title), 1);
    m_col->addLayout(head);

    m_name = addField(QStringLiteral("Nombre / Razón Social *"), QStringLiteral("Nombre"), nombre);
    m_rif = addField(texts.rifCaption, QStringLiteral("Rif"), rif);
    m_rif->setPlaceholderText(texts.rifHint);
    m_rif->setEnabled(!edit);
    // A disabled field takes no focus: the click would leave the keys going into the name.
    m_rif->installEventFilter(this);
    // The hook is textEdited, not textChanged, so the setText below does not fire this slot again.
    // Text that is already upper-case is left alone. The cursor is put back because setText moves
    // it to the end: typing "j" into "V-12" after the V gives "Vj-12" with the cursor at 2, which
    // becomes "VJ-12" with the cursor still at 2.
    connect(m_rif, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = m_rif->cursorPosition();
            m_rif->setText(upper);
            m_rif->setCursorPosition(pos);
        }
    });
}

QLineEdit* DirectoryDialog::addField(const QString& caption, const QString& key, const QString& value)
{
    // The caption and field are appended to the end of the column, so fields appear in the order
    // addField is called. The field has no parent until the layout reparents it to the dialog.
    auto* edit = new QLineEdit(value);
    edit->setObjectName(m_prefix + key + QStringLiteral("Field"));
    edit->setMinimumHeight(38);
    m_col->addWidget(Kit::label(caption, AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), Tone::Secondary));
    m_col->addWidget(edit);
    return edit;
}

void DirectoryDialog::finish(const QString& addressCaption, const QString& address)
{
    m_address = new QPlainTextEdit(address);
    m_address->setObjectName(m_prefix + QStringLiteral("DireccionField"));
    m_address->setFixedHeight(64);
    // With this set, Tab moves the focus to the next widget instead of typing a tab into the
    // address.
    m_address->setTabChangesFocus(true);
    m_col->addWidget(Kit::label(addressCaption, AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), Tone::Secondary));
    m_col->addWidget(m_address);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = dialogButton(QStringLiteral("Cancelar"), m_prefix + QStringLiteral("Cancelar"), false);
    m_save = dialogButton(m_isEdit ? QStringLiteral("Guardar Cambios") : QStringLiteral("Registrar"), m_prefix + QStringLiteral("Guardar"), true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    m_col->addSpacing(8);
    m_col->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &DirectoryDialog::saveRequested);
}

bool DirectoryDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only presses on the disabled tax-id field are handled. The current focus is cleared and the
    // dialog takes it, so keys typed after the click no longer reach the name field.
    if (watched == m_rif && event->type() == QEvent::MouseButtonPress && !m_rif->isEnabled()) {
        if (QWidget* focused = focusWidget())
            focused->clearFocus();
        setFocus(Qt::MouseFocusReason);
    }
    // The event is always passed on and never swallowed.
    return QDialog::eventFilter(watched, event);
}
