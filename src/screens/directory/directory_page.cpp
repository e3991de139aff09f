/*
 * Holds the flow that a directory page shares around its DirectoryShell: signal wiring, loading,
 * saving from a DirectoryDialog, confirming a deletion and showing snacks. The page-specific work
 * comes in as callbacks: what to read and show, how to save, how to spot a duplicate, and how to
 * remove and forget. These methods fix only the order of the steps, the feedback and the error
 * handling. A std::exception thrown by a callback becomes a red snack that starts with the
 * matching message.
 */
#include "screens/directory/directory_page.h"

#include "screens/directory/directory_card.h"
#include "core/errors.h"
#include "screens/directory/directory_dialog.h"
#include "theme/app_theme.h"
#include "widgets/dialogs.h"
#include "widgets/snack_bar.h"

#include <QPointer>
#include <QVBoxLayout>
#include <exception>

DirectoryPage::DirectoryPage(const QString& objectName, const DirectoryShell::Texts& texts, const Messages& messages, QWidget* detail,
                             QWidget* parent)
    : QWidget(parent), m_messages(messages), m_detail(detail)
{
    setObjectName(objectName);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_shell = new DirectoryShell(texts, detail);
    col->addWidget(m_shell);
}

void DirectoryPage::wire(DirectoryCard* card, ValueNotifier<int>* activeIndexNotifier, int pageIndex)
{
    connect(m_shell, &DirectoryShell::queryChanged, this, [this](const QString& query) { applyQuery(query); });
    connect(m_shell, &DirectoryShell::newRequested, this, [this] { openNew(); });
    connect(m_shell, &DirectoryShell::rowActivated, this, [this](int row) { selectRow(row); });
    connect(card, &DirectoryCard::editRequested, this, [this] { editSelected(); });
    connect(card, &DirectoryCard::deleteRequested, this, [this] {
        // Runs on; the task ends by itself.
        [[maybe_unused]] auto task = deleteSelected();
    });
    // With no notifier, the page never reloads on its own when it becomes active.
    if (activeIndexNotifier)
        activeIndexNotifier->listen(this, [this, activeIndexNotifier, pageIndex] {
            // Reloads only when the notifier reports this page's index and ignores every other
            // index.
            if (activeIndexNotifier->value() == pageIndex)
                load();
        });
}

void DirectoryPage::runLoad(const std::function<void()>& read, const std::function<void()>& show)
{
    // Counted before the read, so a failed load counts too.
    ++m_loads;
    m_shell->setLoading(true);
    try {
        read();
    } catch (const std::exception& e) {
        m_shell->setLoading(false);
        showError(m_messages.loadError, e);
        return;
    }
    show();
    m_shell->setLoading(false);
}

void DirectoryPage::saveFrom(DirectoryDialog* dialog, bool complete, const std::function<void()>& saveEdited, const std::function<bool()>& known,
                             const std::function<void()>& saveNew)
{
    // The order is: required fields first, then the duplicate test for a new record, then the
    // save. Only a save that throws nothing accepts the dialog and reloads. After a warning, a
    // duplicate or an error the dialog stays open with its input.
    if (!complete) {
        showToast(QStringLiteral("Por favor llene los campos obligatorios (*)"), AppTheme::color(AppTheme::warning));
        return;
    }
    try {
        if (dialog->isEdit()) {
            saveEdited();
            showToast(m_messages.updated, AppTheme::color(AppTheme::success));
        } else {
            // known is asked only for new records; an edit is saved without a duplicate test.
            if (known()) {
                showToast(m_messages.duplicate, AppTheme::color(AppTheme::errorAccent));
                return;
            }
            saveNew();
            showToast(m_messages.created, AppTheme::color(AppTheme::success));
        }
    } catch (const std::exception& e) {
        showError(m_messages.saveError, e);
        return;
    }
    dialog->accept();
    load();
}

QCoro::Task<void> DirectoryPage::deleteAsked(std::optional<qint64> storeId, QString nombre, std::function<void(qint64)> remove,
                                             std::function<void()> forget)
{
    // The page may be destroyed while the confirmation is awaited. The QPointer is then null and
    // the coroutine ends without touching any member.
    QPointer<DirectoryPage> self(this);
    // With no stored id nothing is asked, but deleteFinished is still emitted.
    if (!storeId) {
        Q_EMIT deleteFinished();
        co_return;
    }
    Confirmation question;
    question.name = m_messages.deleteDialog;
    question.title = m_messages.deleteTitle;
    question.message = QStringLiteral("¿Está seguro de eliminar a ") + nombre + QStringLiteral("? Esta acción no se puede deshacer.");
    question.actionText = QStringLiteral("Eliminar");
    question.glyph = Icons::warning;
    question.destructive = true;
    QCoro::Task<bool> asking = confirm(this, question);
    const bool yes = co_await std::move(asking);
    if (!self)
        co_return;
    // A refusal still reaches deleteFinished; only a destroyed page skips it.
    if (yes) {
        try {
            // remove runs first. If it throws, forget, hiding the detail and the reload are all
            // skipped.
            remove(*storeId);
            showToast(m_messages.deleted, AppTheme::color(AppTheme::success));
            forget();
            m_shell->setDetailShown(false);
            load();
        } catch (const std::exception& e) {
            showError(m_messages.deleteError, e);
        }
    }
    Q_EMIT deleteFinished();
}

void DirectoryPage::showToast(const QString& text, const QColor& background)
{
    SnackMessage message;
    message.text = text;
    message.background = background;
    // Each snack of this page lasts kToastMs with bold text; only the text and the colour vary.
    message.durationMs = kToastMs;
    message.boldText = true;
    SnackBar::of(this).show(message);
}

// The prefix and shownError's text are joined directly, so any separator must come from one of
// them.
void DirectoryPage::showError(const QString& prefix, const std::exception& e) { showToast(prefix + shownError(e), AppTheme::color(AppTheme::errorAccent)); }
