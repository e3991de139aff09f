/*
 * Builds the session information popup and opens it centred on anchor. The popup has a header with
 * a close button, an avatar, a name and a role, three detail rows on dark panels, and a confirm
 * button. The close button rejects the dialog and "Entendido" accepts it. The dialog deletes
 * itself when closed, so the returned pointer is only valid while it is open. Only the
 * connectivity row takes the caller's status tones.
 */
#include "widgets/session_info_dialog.h"

#include "widgets/dialogs.h"
#include "widgets/info_widgets.h"
#include "widgets/kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QDialog* showSessionInfo(QWidget* anchor, SessionStatusColors status)
{
    auto* dialog = new PopupDialog(anchor, QStringLiteral("sesionDialog"), true);
    // Deleted on close, so a caller that keeps the returned pointer must drop it once the dialog
    // closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(380);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(22, 18, 22, 20);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(Kit::label(QStringLiteral("Información de Sesión"), AppTheme::titleLarge(), Tone::DarkText), 1);
    QToolButton* closeButton = Kit::iconButton(Icons::close, AppTheme::darkTextMuted, 20, QStringLiteral("sesionClose"));
    closeButton->setProperty("onDark", true);
    // Closing with the header button counts as a rejection, while "Entendido" accepts; either way
    // the dialog closes.
    QObject::connect(closeButton, &QToolButton::clicked, dialog, &QDialog::reject);
    head->addWidget(closeButton);
    col->addLayout(head);
    auto* avatar = new Avatar(72, 22);
    avatar->setInitials(QStringLiteral("AD"));
    col->addWidget(avatar, 0, Qt::AlignHCenter);
    QLabel* name = Kit::label(QStringLiteral("Administrador"), AppTheme::titleMedium(), Tone::DarkText);
    name->setAlignment(Qt::AlignCenter);
    col->addWidget(name);
    QLabel* role = Kit::label(QStringLiteral("Rol: Administrador de Bodega"), AppTheme::bodyMedium(), Tone::DarkMuted);
    role->setAlignment(Qt::AlignCenter);
    col->addWidget(role);
    // The lambda captures the column and the status tones by value and appends one dark-panel row
    // per call. A status row adds a dot and uses status.value for its value text, and both get
    // object names so they can be found later.
    const auto detailRow = [col, status](char32_t glyph, const QString& label, const QString& value, bool isStatus) {
        QFrame* frame = Kit::frame(QStringLiteral("detailRow"), "darkPanel");
        auto* h = new QHBoxLayout(frame);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(10);
        h->addWidget(Kit::icon(glyph, 18, Tone::DarkMuted));
        h->addWidget(Kit::label(label, AppTheme::bodyMedium(), Tone::DarkMuted), 1);
        if (isStatus) {
            QLabel* dot = Kit::icon(Icons::circle, 10, status.dot);
            dot->setObjectName(QStringLiteral("sesionStatusDot"));
            h->addWidget(dot);
        }
        // The value is bold at the body-medium size, so it stands out from the muted row label
        // beside it.
        QLabel* text = Kit::label(value, AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), isStatus ? status.value : Tone::DarkText);
        if (isStatus)
            text->setObjectName(QStringLiteral("sesionStatusValue"));
        h->addWidget(text);
        col->addWidget(frame);
    };
    detailRow(Icons::storefront, QStringLiteral("Sucursal"), QStringLiteral("Bodega Principal"), false);
    detailRow(Icons::receiptLong, QStringLiteral("Caja Activa"), QStringLiteral("Caja 01"), false);
    detailRow(Icons::wifi, QStringLiteral("Conectividad"), QStringLiteral("En Línea / Sincronizado"), true);
    // The button has no parent until addWidget on the dialog's layout reparents it to the dialog.
    auto* entendido = new QPushButton(QStringLiteral("Entendido"));
    entendido->setObjectName(QStringLiteral("sesionEntendido"));
    QObject::connect(entendido, &QPushButton::clicked, dialog, &QDialog::accept);
    col->addSpacing(4);
    col->addWidget(entendido);
    dialog->openCentered(anchor);
    return dialog;
}
