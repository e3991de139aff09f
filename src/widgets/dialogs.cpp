/*
 * Builds the program's dialogs and gives Enter a fixed meaning inside them. An application-wide
 * event filter makes every push button non-auto-default and lets a focused button answer Enter.
 * Other helpers provide a frameless popup sized to its window, a factory for window-modal dialogs,
 * and a coroutine wait on a dialog's result. confirm combines makeModalDialog and dialogButton,
 * opens the dialog and suspends on awaitDialog, which resumes through DialogWaiter once, on
 * whichever of finished or destruction comes first.
 */
#include "widgets/dialogs.h"

#include "core/log.h"
#include "widgets/kit.h"

#include <QApplication>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace {

// Resumes a waiting coroutine once: with the dialog's result, or -1 when the dialog goes away first.
class DialogWaiter : public QObject {
    Q_OBJECT
public:
    explicit DialogWaiter(QDialog* dialog)
    {
        // finished carries the dialog's result code, such as QDialog::Accepted.
        connect(dialog, &QDialog::finished, this, &DialogWaiter::finish);
        // A dialog deleted without finishing, for example with its parent, answers -1.
        connect(dialog, &QObject::destroyed, this, [this] { finish(-1); });
    }

Q_SIGNALS:
    void done(int result);

private:
    void finish(int result)
    {
        // A dialog that finishes and is then destroyed emits done only for the first of the two.
        if (m_done)
            return;
        m_done = true;
        Q_EMIT done(result);
    }
    bool m_done = false;
};

// Enter in a dialog: a focused push or tool button presses itself; from anywhere else the dialog
// presses the default its code chose, if any. No push button is auto-default, so Qt neither
// picks a default when the dialog shows nor makes a focused button the default.
class DialogEnterRule : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on qApp, so it sees the events of every object in the application.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Each push button loses auto-default when it is polished, before it is first shown; false
        // lets polishing go on.
        if (event->type() == QEvent::Polish) {
            if (auto* button = qobject_cast<QPushButton*>(watched))
                button->setAutoDefault(false);
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter with Ctrl, Shift or Alt passes through untouched; only the keypad flag is allowed.
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // Anything other than a focused push or tool button in a dialog window falls through to
        // QDialog, which presses its default button, if any.
        if (!button || (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button)) || !button->hasFocus() ||
            !qobject_cast<QDialog*>(button->window()))
            return false;
        // A held key presses once.
        if (key->isAutoRepeat() || !button->isEnabled())
            return true;
        // An exception from a click handler is logged, and the key is still consumed.
        try {
            button->click();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error al pulsar un botón: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            logLine(QStringLiteral("Error al pulsar un botón"));
        }
        return true;
    }
};

}  // namespace

void installDialogEnterRule()
{
    // A static guard, so repeated calls install one filter; the rule is owned by qApp and goes
    // with it.
    static QPointer<DialogEnterRule> rule;
    if (!rule && qApp) {
        rule = new DialogEnterRule(qApp);
        qApp->installEventFilter(rule);
    }
}

// Page keys are meant to act only while this is true.
bool noDialogOpen() { return !QApplication::activePopupWidget() && !QApplication::activeModalWidget(); }

// Qt::Popup closes the dialog on a click outside it.
PopupDialog::PopupDialog(QWidget* anchor, const QString& name, bool dark) : QDialog(anchor, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(name);
    setAttribute(Qt::WA_StyledBackground);
    setProperty("variant", dark ? QStringLiteral("popupDark") : QStringLiteral("popup"));
}

void PopupDialog::openCentered(QWidget* anchor)
{
    const QRect area = anchor->window()->geometry();
    // Never larger than the window: what does not fit scrolls inside the dialog.
    const QSize limit = (area.size() - QSize(2 * kWindowMargin, 2 * kWindowMargin)).expandedTo(minimumSize());
    // Keeps any tighter maximum the dialog already had.
    setMaximumSize(limit.boundedTo(maximumSize()));
    adjustSize();
    // adjustSize may exceed the maximum, so the size is bounded again before centring.
    resize(size().boundedTo(maximumSize()));
    move(area.center() - QPoint(width() / 2, height() / 2));
    show();
    // Activation sends keys to the popup rather than the window under it.
    activateWindow();
}

QDialog* makeModalDialog(QWidget* parent, const QString& name, const QString& title, int minimumWidth)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(minimumWidth);
    // Window modality blocks only the parent's window, not the whole application.
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

QCoro::Task<int> awaitDialog(QDialog* dialog)
{
    // The waiter lives in the coroutine frame and connects before the first suspension, so no
    // result is missed.
    DialogWaiter waiter(dialog);
    co_return co_await qCoro(&waiter, &DialogWaiter::done);
}

QPushButton* dialogButton(const QString& text, const QString& name, bool primary)
{
    // Made without a parent; adding it to a layout gives it one.
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("dialog", true);
    if (!primary)
        button->setProperty("variant", QStringLiteral("outlined"));
    return button;
}

QCoro::Task<bool> confirm(QWidget* parent, Confirmation question)
{
    // A QPointer, because the dialog can be destroyed while the coroutine is suspended.
    QPointer<QDialog> dialog = makeModalDialog(parent, question.name, question.title);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 20, 24, 18);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    if (question.glyph)
        head->addWidget(Kit::icon(question.glyph, 26, question.destructive ? Tone::Danger : Tone::Primary));
    head->addWidget(Kit::label(question.title, AppTheme::titleLarge(), Tone::Title), 1);
    col->addLayout(head);
    QLabel* message = Kit::label(question.message, AppTheme::bodyLarge(), Tone::Body);
    message->setObjectName(QStringLiteral("confirmMessage"));
    message->setWordWrap(true);
    col->addWidget(message);
    if (question.detail)
        col->addWidget(question.detail);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* no = dialogButton(question.cancelText, QStringLiteral("confirmNo"), false);
    QPushButton* yes = dialogButton(question.actionText, QStringLiteral("confirmYes"), true);
    if (question.destructive)
        yes->setProperty("variant", QStringLiteral("danger"));
    // A destructive action is never the default: "Cancelar" is, and has the focus; the action
    // takes a click, or Space or Enter once the person moved the focus to it.
    QPushButton* answersEnter = question.destructive ? no : yes;
    QPushButton* other = question.destructive ? yes : no;
    // other is kept from being chosen as the default by Qt's auto-default handling.
    other->setAutoDefault(false);
    answersEnter->setDefault(true);
    actions->addWidget(no);
    actions->addWidget(yes);
    col->addLayout(actions);
    QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    // open() returns at once; the answer comes through the await below.
    dialog->open();
    // Focus is set after opening so it lands on the button that answers Enter.
    answersEnter->setFocus(Qt::OtherFocusReason);
    // Rejected and the -1 of a deleted dialog both answer false.
    const int result = co_await awaitDialog(dialog);
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

#include "dialogs.moc"
